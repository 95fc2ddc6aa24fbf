/* The floor for zelta's benchmark workloads: the same job, done with exactly the file calls that
 * zelta's channel rules ask for and nothing else.
 *
 *   - every input file is read in blocks of 128 bytes, one read() per block, the first block at
 *     open time; a short block ends the data;
 *   - every line written is one write() for its text (none for an empty text) and one write() for
 *     its CR LF; nothing is buffered;
 *   - ZELTA.CFG is opened and read afresh by every step that looks at it (the nodediff step, the
 *     include scan, the net-only check, the list flags, every zone line, the after-steps), and
 *     ZELTA.CTL at every region and host line;
 *   - the new nodelist of APPLY DIFF is built as an unnamed file and named once it is complete;
 *   - an INCLUDE file's lines take the place of the nodelist's trailing end marks, and one end mark
 *     follows them;
 *   - with -s, every file written is synced before it is closed or named, and the directory after
 *     every name the run makes: what it costs to have the results on the disk at the end. -S
 *     with some of the letters n (the new nodelist), z (the small list), i (the nodelist an
 *     include file was appended to) and d (the directory) syncs only those, to sync what the
 *     zelta under measurement syncs.
 *
 * It acts on the directives APPLY DIFF, INCLUDE, MYNET, KEEPHOST, NOCOMMENTS and EXCLUDE n by
 * the same rules as zelta, so its output files hold the same bytes (bar the date and time in the
 * small list's header). A region's first host line after a KEEPHOST region head is looked up and
 * decided like every other host line, as zelta does. What it leaves out: the screen, the error
 * trap, name resolution in any case and the after-steps' actions.
 *
 * Usage: floor [-s | -S nzid] NODELIST.123   (run in the directory that holds the files)
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 128, kMaxLine = 255, kEndMark = 0x1A };

typedef struct {
  int fd;
  int count; /* bytes in the block, end mark included */
  int next;
  int after_lf_piece;
  unsigned char block[kBlock + 1];
} Input;

typedef struct {
  int length;
  unsigned char bytes[kMaxLine];
} Line;

static const char *synced = ""; /* the letters of -S; -s is all of them */

static int Syncs(char what) { return strchr(synced, what) != NULL; }

static void Fail(const char *what, const char *name) {
  fprintf(stderr, "floor: %s %s\n", what, name);
  exit(2);
}

static void Fill(Input *in) {
  ssize_t got = read(in->fd, in->block, kBlock);
  if (got < 0) Fail("cannot read", "input");
  in->count = (int)got;
  if (got < kBlock) in->block[in->count++] = kEndMark;
  in->next = 0;
}

static void OpenInput(Input *in, const char *name) {
  in->fd = open(name, O_RDONLY);
  if (in->fd < 0) Fail("cannot open", name);
  in->after_lf_piece = 0;
  Fill(in);
}

static void SyncDirectory(void) {
  if (!Syncs('d')) return;
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) Fail("cannot sync", ".");
  close(dir);
}

/* Closes a file written by the run, synced first when `what` is to be synced. */
static void CloseOutput(int fd, char what) {
  if (Syncs(what) && fsync(fd) != 0) Fail("cannot sync", "output");
  if (close(fd) != 0) Fail("cannot close", "output");
}

static int CreateOutput(const char *name) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) Fail("cannot create", name);
  SyncDirectory();
  return fd;
}

static int CreateUnnamed(void) {
  int fd = open(".", O_TMPFILE | O_WRONLY, 0666);
  if (fd < 0) Fail("cannot create an unnamed file in", ".");
  return fd;
}

static void NameAndClose(int fd, const char *name) {
  char self[64];
  if (Syncs('n') && fsync(fd) != 0) Fail("cannot sync", name);
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0) Fail("cannot name", name);
  if (close(fd) != 0) Fail("cannot close", name);
  SyncDirectory();
}

static int Peek(Input *in) {
  if (in->next >= in->count) Fill(in);
  return in->block[in->next];
}

static int AtEnd(Input *in) { return Peek(in) == kEndMark; }

/* A line ends at CR (the LFs after it are skipped); a CR right after an LF is data. A line is cut
 * after 255 bytes, and the rest comes as the next piece. */
static void ReadLine(Input *in, Line *line) {
  int after_lf = in->after_lf_piece;
  in->after_lf_piece = 0;
  line->length = 0;
  for (;;) {
    if (in->next >= in->count) Fill(in);
    const unsigned char *from = in->block + in->next;
    int room = kMaxLine - line->length;
    int have = in->count - in->next;
    const unsigned char *stop = from + (have < room ? have : room);
    const unsigned char *at = from;
    while (at < stop && *at != '\r' && *at != kEndMark) at++;
    int taken = (int)(at - from);
    if (taken > 0) {
      memcpy(line->bytes + line->length, from, (size_t)taken);
      line->length += taken;
      in->next += taken;
      after_lf = at[-1] == '\n';
    }
    if (at < stop) {
      if (*at == kEndMark) {
        if (line->length == 0) Fail("input past end", "");
        return;
      }
      in->next++;
      if (!after_lf) break;
      line->bytes[line->length++] = '\r';
      after_lf = 0;
    }
    if (line->length == kMaxLine) {
      int following = Peek(in);
      if (following != '\r' || after_lf) {
        in->after_lf_piece = after_lf;
        return;
      }
      in->next++;
      break;
    }
  }
  while (Peek(in) == '\n') in->next++;
}

static void Put(int fd, const void *bytes, size_t size) {
  if (size == 0) return;
  if (write(fd, bytes, size) != (ssize_t)size) Fail("cannot write", "output");
}

static void WriteLine(int fd, const Line *line) {
  Put(fd, line->bytes, (size_t)line->length);
  Put(fd, "\r\n", 2);
}

static int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

/* The first n bytes of the line (the whole line when shorter), upper-cased, equal the text,
 * upper-cased as well when fold_text is set. */
static int StartsAs(const Line *line, int n, const unsigned char *text, int length, int fold_text) {
  int have = line->length < n ? line->length : n;
  if (have != length) return 0;
  for (int i = 0; i < have; i++) {
    int t = fold_text ? Upper(text[i]) : text[i];
    if (Upper(line->bytes[i]) != t) return 0;
  }
  return 1;
}

static int Is(const Line *line, const char *word) {
  size_t n = strlen(word);
  return (size_t)line->length >= n && memcmp(line->bytes, word, n) == 0;
}

static int LineIs(const Line *line, const char *text) {
  return StartsAs(line, kMaxLine, (const unsigned char *)text, (int)strlen(text), 0);
}

static void LineName(const Line *line, char *name, size_t size) {
  snprintf(name, size, "%.*s", line->length, (const char *)line->bytes);
  for (char *c = name; *c; c++) *c = (char)Upper(*c);
}

/* Reads ZELTA.CFG from its first line up to the first line that is `stop` (any case); with
 * `operand`, the line after it is kept there. Returns whether the line was found. */
static int ScanConfig(const char *stop, Line *operand) {
  Input cfg;
  Line line;
  int found = 0;
  OpenInput(&cfg, "ZELTA.CFG");
  while (!AtEnd(&cfg)) {
    ReadLine(&cfg, &line);
    if (stop && LineIs(&line, stop)) {
      found = 1;
      if (operand) ReadLine(&cfg, operand);
      break;
    }
  }
  close(cfg.fd);
  return found;
}

/* Run-wide flags of the pass. */
static int section_state; /* 0 excluded, 1 region listed, 2 zone open */
static int net_listed;
static int keep_host;
static int no_comments;

static void ReadListFlags(void) {
  Input cfg;
  Line line;
  OpenInput(&cfg, "ZELTA.CFG");
  while (!AtEnd(&cfg)) {
    ReadLine(&cfg, &line);
    if (LineIs(&line, "KEEPHOST")) {
      keep_host = 1;
      break;
    }
    if (LineIs(&line, "NOCOMMENTS")) no_comments = 1;
  }
  close(cfg.fd);
}

static void CheckZone(const Line *zone) {
  static const char kDigits[] = "12345789";
  Input cfg;
  Line line;
  OpenInput(&cfg, "ZELTA.CFG");
  while (!AtEnd(&cfg)) {
    ReadLine(&cfg, &line);
    if (line.length == 9 && StartsAs(&line, 8, (const unsigned char *)"EXCLUDE ", 8, 0) &&
        strchr(kDigits, line.bytes[8]) && zone->length >= 6 && zone->bytes[5] == line.bytes[8]) {
      section_state = 0;
      close(cfg.fd);
      return;
    }
  }
  section_state = 2;
  close(cfg.fd);
}

/* Region look-up (fixed width 9) or net look-up (the entry's own width) in ZELTA.CTL. */
static void Lookup(const Line *current, int region) {
  Input ctl;
  Line entry;
  OpenInput(&ctl, "ZELTA.CTL");
  while (!AtEnd(&ctl)) {
    ReadLine(&ctl, &entry);
    if (entry.length == 0) break;
    int width = region ? 9 : entry.length;
    int match = StartsAs(current, width, entry.bytes, entry.length, 1);
    if (region) {
      section_state = match ? 1 : 0;
    } else {
      net_listed = match;
    }
    if (match) break;
  }
  close(ctl.fd);
}

/* A host line is looked up; with KEEPHOST it is written alone when neither its region nor its
 * own entry selects it. */
static void TakeHostLine(const Line *line, int out) {
  if (!Is(line, "Host")) return;
  Lookup(line, 0);
  if (keep_host && section_state == 0 && !net_listed) WriteLine(out, line);
}

static void Pass(Input *list, int out) {
  Line line;
  while (!AtEnd(list)) {
    ReadLine(list, &line);
    if (line.length >= 5 && line.bytes[0] == ';' && !no_comments) WriteLine(out, &line);
    if (StartsAs(&line, 4, (const unsigned char *)"ZONE", 4, 0)) {
      CheckZone(&line);
      if (section_state != 0) {
        while (!Is(&line, "Region")) {
          WriteLine(out, &line);
          ReadLine(list, &line);
        }
      }
    }
    if (Is(&line, "Region")) Lookup(&line, 1);
    TakeHostLine(&line, out);
    if (keep_host && Is(&line, "Region")) {
      while (!Is(&line, "Host")) {
        WriteLine(out, &line);
        ReadLine(list, &line);
      }
      TakeHostLine(&line, out);
    }
    if (section_state == 1 || (net_listed && !Is(&line, "Region"))) WriteLine(out, &line);
  }
}

static int Count(const Line *line) {
  int n = 0, i = 1;
  while (i < line->length && (line->bytes[i] == ' ' || line->bytes[i] == '\t')) i++;
  while (i < line->length && line->bytes[i] >= '0' && line->bytes[i] <= '9')
    n = n * 10 + (line->bytes[i++] - '0');
  return n > 32767 ? 32767 : n;
}

/* Builds the next nodelist from `name` and its nodediff; `name` becomes the new one's. */
static void ApplyDiff(char *name) {
  size_t length = strlen(name);
  if (length < 8) Fail("name too short:", name);
  unsigned day = (unsigned)(atoi(name + length - 3) + 7) % 1000u;
  char diff_name[300], old_name[300];
  snprintf(old_name, sizeof old_name, "%s", name);
  snprintf(diff_name, sizeof diff_name, "%.*sDIFF.%03u", (int)(length - 8), name, day);
  snprintf(name + length - 3, 4, "%03u", day);

  Input diff, old;
  Line line;
  OpenInput(&diff, diff_name);
  OpenInput(&old, old_name);
  int out = CreateUnnamed();
  ReadLine(&diff, &line);
  while (!AtEnd(&diff)) {
    ReadLine(&diff, &line);
    int n = Count(&line);
    switch (line.length ? line.bytes[0] : 0) {
      case ';':
        WriteLine(out, &line);
        break;
      case 'D':
        while (n-- > 0) ReadLine(&old, &line);
        break;
      case 'A':
        while (n-- > 0) {
          ReadLine(&diff, &line);
          WriteLine(out, &line);
        }
        break;
      case 'C':
        while (n-- > 0) {
          ReadLine(&old, &line);
          WriteLine(out, &line);
        }
        break;
    }
  }
  close(diff.fd);
  while (!AtEnd(&old)) {
    ReadLine(&old, &line);
    WriteLine(out, &line);
  }
  close(old.fd);
  NameAndClose(out, name);
}

/* The nodelist's length without the end marks it ends with, from one read of its last block. */
static off_t LengthBeforeEndMarks(const char *name, off_t length) {
  unsigned char tail[kBlock];
  off_t from = length > kBlock ? length - kBlock : 0;
  int fd = open(name, O_RDONLY);
  if (fd < 0) Fail("cannot open", name);
  ssize_t got = pread(fd, tail, (size_t)(length - from), from);
  if (got != length - from) Fail("cannot read", name);
  close(fd);
  while (got > 0 && tail[got - 1] == kEndMark) got--;
  return from + got;
}

/* Appends the include file's lines to the nodelist in place of its trailing end marks. */
static void Include(const Line *include_line, const char *name) {
  char include_name[300];
  LineName(include_line, include_name, sizeof include_name);
  Input in;
  OpenInput(&in, include_name);
  int out = open(name, O_WRONLY | O_APPEND);
  if (out < 0) Fail("cannot append to", name);
  off_t length = lseek(out, 0, SEEK_END);
  Line line;
  if (!AtEnd(&in)) {
    off_t kept = length > 0 ? LengthBeforeEndMarks(name, length) : 0;
    if (kept != length && ftruncate(out, kept) != 0) Fail("cannot cut", name);
    while (!AtEnd(&in)) {
      ReadLine(&in, &line);
      WriteLine(out, &line);
    }
    if (kept != length) Put(out, "\x1a", 1);
  }
  CloseOutput(out, 'i');
  close(in.fd);
}

/* The include scan reads the whole file and includes the file named after every INCLUDE line. */
static void IncludeScan(const char *name) {
  Input cfg;
  Line line;
  OpenInput(&cfg, "ZELTA.CFG");
  while (!AtEnd(&cfg)) {
    ReadLine(&cfg, &line);
    if (!LineIs(&line, "INCLUDE")) continue;
    ReadLine(&cfg, &line);
    if (line.length > 0) Include(&line, name);
  }
  close(cfg.fd);
}

static void WriteHeader(int out, const char *name) {
  char date[16], clock[16];
  time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  strftime(date, sizeof date, "%m-%d-%Y", &local);
  strftime(clock, sizeof clock, "%H:%M:%S", &local);
  const char *pieces[] = {
      ";A ", name, " ", date, " ", clock, " Do NOT Update this list!", " Compiled by ZELTA."};
  for (int i = 0; i < 8; i++) Put(out, pieces[i], strlen(pieces[i]));
  Put(out, "\r\n", 2);
}

static void MyNet(Input *list, int out, const Line *net) {
  unsigned char key[300];
  Line line;
  memcpy(key, "HOST,", 5);
  memcpy(key + 5, net->bytes, (size_t)net->length);
  int key_length = 5 + net->length;
  int found = 0;
  while (!found && !AtEnd(list)) {
    ReadLine(list, &line);
    found = StartsAs(&line, key_length, key, key_length, 0);
  }
  if (!found) return;
  WriteLine(out, &line);
  while (!AtEnd(list)) {
    ReadLine(list, &line);
    if (StartsAs(&line, 4, (const unsigned char *)"HOST", 4, 0) ||
        StartsAs(&line, 4, (const unsigned char *)"ZONE", 4, 0) ||
        StartsAs(&line, 4, (const unsigned char *)"REGI", 4, 0))
      return;
    WriteLine(out, &line);
  }
}

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "-s") == 0) {
    synced = "nzid";
    argv++;
    argc--;
  } else if (argc == 4 && strcmp(argv[1], "-S") == 0) {
    synced = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: floor [-s | -S nzid] NODELIST.123\n");
    return 2;
  }
  char name[300];
  snprintf(name, sizeof name, "%s", argv[1]);
  for (char *c = name; *c; c++) *c = (char)Upper(*c);

  if (ScanConfig("APPLY DIFF", NULL)) ApplyDiff(name);
  IncludeScan(name);

  Input list;
  OpenInput(&list, name);
  char small_name[310];
  snprintf(small_name, sizeof small_name, "%.*sZLT", (int)strlen(name) - 3, name);
  int out = CreateOutput(small_name);
  WriteHeader(out, name);
  Line line;
  ReadLine(&list, &line);
  WriteLine(out, &line);

  Line net;
  if (ScanConfig("MYNET", &net)) {
    MyNet(&list, out, &net);
    close(list.fd);
    CloseOutput(out, 'z');
    return 0;
  }

  ReadListFlags();
  Pass(&list, out);
  close(list.fd);
  CloseOutput(out, 'z');
  ScanConfig(NULL, NULL); /* the after-steps read the whole file */
  return 0;
}
