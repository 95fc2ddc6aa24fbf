/* The floors for zelta's benchmark workloads: the same job, with the same output bytes, done with
 * the least work.
 *
 * With -T it is the true floor: the least work the job allows with zelta's durability. It takes
 * the run's lock on the directory and lists the directory once (the stale-file clean-up); it opens
 * every name as given and searches the directory for it in any case where that name is missing
 * (an output's name too, which may stand in another case); ZELTA.CFG and ZELTA.CTL are each read
 * once, at their first use, and every look-up works on those bytes; APPLY DIFF checks the
 * nodediff's first line against the old list's, takes next year's nodediff at the year's end,
 * computes the CRC of the new list's lines over the blocks it writes, eight bytes at a time, and
 * checks it against the one its first line states (and then leaves out old lines no command
 * consumed); INCLUDE into the list the build made knows where that list ends without reading it
 * and does what zelta does there: an end mark in place of the list's last line feed, the lines
 * behind it, the line feed put back; into any other list it finds the first end mark by reading
 * the list, writes the lines behind an end mark and puts their first byte over it once the rest is
 * written; the small list is staged as the new nodelist is, and replaces an existing one by a
 * rename. Lines are found with memchr; every input is read in blocks of 64 KB, every output is
 * collected and written in pieces of 64 KB, and it syncs what -S names, in zelta's order.
 *
 * With -P it is the contract's floor: the same, but ZELTA.CFG is opened and read afresh by every
 * step that looks at it and ZELTA.CTL at every region and host line, and an include always reads
 * the whole list for its first end mark, as the contract words the steps; the include's syncs come
 * after its lines, and with the letter i twice also after the first byte.
 *
 * Without either it is the floor of the calls zelta's channel rules made before its channels
 * collected what they read and write, kept for comparison with earlier figures:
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
 * Usage: floor [-P | -T] [-s | -S nzid] NODELIST.123   (run in the directory that holds the files)
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 128, kLargeBlock = 65536, kMaxLine = 255, kEndMark = 0x1A };

typedef struct {
  int fd; /* -1: the input is a settings file's bytes, read once (-T) */
  int count; /* bytes in the block, end mark included */
  int next;
  int after_lf_piece;
  const unsigned char *memory;
  size_t memory_size, memory_at;
  unsigned char block[kLargeBlock + 1];
} Input;

/* A file written by the run. The physical floor collects its bytes and writes them in large
 * pieces; with hold_first the first byte put is kept back (an include's first byte). */
typedef struct {
  int fd;
  int used;
  int hold_first;
  int first;
  long long written; /* bytes handed to the file so far */
  int crc_on;        /* the new list's CRC is taken of what is written from crc_from on */
  int crc_from;
  unsigned crc;
  unsigned char buffer[kLargeBlock];
} Output;

typedef struct {
  int length;
  unsigned char bytes[kMaxLine];
} Line;

static const char *synced = ""; /* the letters of -S; -s is all of them */
static int physical;            /* -P or -T */
static int true_floor;          /* -T */
static int block_size = kBlock;

static int Syncs(char what) { return strchr(synced, what) != NULL; }

/* How often -S names a letter: ii syncs an include's nodelist after its first byte as well. */
static int SyncCount(char what) {
  int count = 0;
  for (const char *c = synced; *c; c++) count += *c == what;
  return count;
}

static void Fail(const char *what, const char *name) {
  fprintf(stderr, "floor: %s %s\n", what, name);
  exit(2);
}

static void Fill(Input *in) {
  ssize_t got;
  if (in->memory) {
    size_t left = in->memory_size - in->memory_at;
    got = (ssize_t)(left < (size_t)block_size ? left : (size_t)block_size);
    memcpy(in->block, in->memory + in->memory_at, (size_t)got);
    in->memory_at += (size_t)got;
  } else {
    got = read(in->fd, in->block, (size_t)block_size);
  }
  if (got < 0) Fail("cannot read", "input");
  in->count = (int)got;
  if (got < block_size) in->block[in->count++] = kEndMark;
  in->next = 0;
}

static int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

/* The directory's entry that is `name` in any case, into found; whether there is one. One
 * listing of the directory per call. */
static int SearchDirectory(const char *name, char *found, size_t size) {
  DIR *dir = opendir(".");
  if (!dir) Fail("cannot list", ".");
  int hit = 0;
  struct dirent *entry;
  while (!hit && (entry = readdir(dir)) != NULL) {
    if (strcasecmp(entry->d_name, name) == 0) {
      snprintf(found, size, "%s", entry->d_name);
      hit = 1;
    }
  }
  closedir(dir);
  return hit;
}

/* Names found in another case, kept for the run: the settings files are read afresh at every
 * look-up, but their directory is searched once per name. */
enum { kKnownNames = 8 };
static struct {
  char name[300];
  char found[300];
} known[kKnownNames];
static int known_count;

/* Opens an input by its name as given or, where that is missing, as the directory has it in
 * another case; -1 when there is none. */
static int OpenByName(const char *name) {
  int fd = open(name, O_RDONLY);
  if (fd >= 0 || !physical) return fd;
  for (int i = 0; i < known_count; i++) {
    if (strcmp(known[i].name, name) == 0) return open(known[i].found, O_RDONLY);
  }
  char found[300];
  if (!SearchDirectory(name, found, sizeof found)) return -1;
  if (known_count < kKnownNames) {
    snprintf(known[known_count].name, sizeof known[0].name, "%s", name);
    snprintf(known[known_count].found, sizeof known[0].found, "%s", found);
    known_count++;
  }
  return open(found, O_RDONLY);
}

static void OpenInput(Input *in, const char *name) {
  in->fd = OpenByName(name);
  if (in->fd < 0) Fail("cannot open", name);
  in->memory = NULL;
  in->after_lf_piece = 0;
  Fill(in);
}

/* A settings file as the true floor holds it: read once, at its first use, in 64 KB reads. */
typedef struct {
  const char *name;
  unsigned char *bytes;
  size_t size;
} Settings;

static Settings settings_files[] = {{"ZELTA.CFG", NULL, 0}, {"ZELTA.CTL", NULL, 0}};

static void ReadWhole(Settings *file) {
  int fd = OpenByName(file->name);
  if (fd < 0) Fail("cannot open", file->name);
  size_t room = kLargeBlock;
  file->bytes = malloc(room);
  for (;;) {
    if (!file->bytes) Fail("out of memory for", file->name);
    ssize_t got = read(fd, file->bytes + file->size, room - file->size);
    if (got < 0) Fail("cannot read", file->name);
    file->size += (size_t)got;
    if (file->size < room) break;
    room *= 2;
    file->bytes = realloc(file->bytes, room);
  }
  close(fd);
}

/* Opens a settings file: afresh at every look-up, as the contract has it, or, in the true floor,
 * the bytes its first opening read. */
static void OpenSettings(Input *in, const char *name) {
  if (!true_floor) return OpenInput(in, name);
  Settings *file = strcmp(name, "ZELTA.CFG") == 0 ? &settings_files[0] : &settings_files[1];
  if (!file->bytes) ReadWhole(file);
  in->fd = -1;
  in->memory = file->bytes;
  in->memory_size = file->size;
  in->memory_at = 0;
  in->after_lf_piece = 0;
  Fill(in);
}

static void CloseInput(Input *in) {
  if (in->fd >= 0) close(in->fd);
}

static void SyncDirectory(void) {
  if (!Syncs('d')) return;
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) Fail("cannot sync", ".");
  close(dir);
}

/* The CRC of the nodelist's lines, each with its CR LF: CRC-16 with polynomial 0x1021 and start
 * value 0, worked out over whole blocks eight bytes at a time, as zelta does. */
static unsigned short crc_tables[8][256];

static void MakeCrcTable(void) {
  for (int i = 0; i < 256; i++) {
    unsigned crc = (unsigned)i << 8;
    for (int bit = 0; bit < 8; bit++) crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
    crc_tables[0][i] = (unsigned short)crc;
  }
  for (int k = 1; k < 8; k++) {
    for (int i = 0; i < 256; i++) {
      unsigned before = crc_tables[k - 1][i];
      crc_tables[k][i] = (unsigned short)((before << 8) ^ crc_tables[0][before >> 8]);
    }
  }
}

static unsigned Crc(unsigned crc, const unsigned char *b, size_t size) {
  for (; size >= 8; size -= 8, b += 8) {
    crc = crc_tables[7][(crc >> 8) ^ b[0]] ^ crc_tables[6][(crc & 0xFF) ^ b[1]] ^
          crc_tables[5][b[2]] ^ crc_tables[4][b[3]] ^ crc_tables[3][b[4]] ^ crc_tables[2][b[5]] ^
          crc_tables[1][b[6]] ^ crc_tables[0][b[7]];
  }
  for (; size > 0; size--, b++) crc = (crc << 8 & 0xFFFF) ^ crc_tables[0][(crc >> 8 ^ *b) & 0xFF];
  return crc;
}

static void WriteAll(int fd, const void *bytes, size_t size) {
  if (size > 0 && write(fd, bytes, size) != (ssize_t)size) Fail("cannot write", "output");
}

static void Flush(Output *out) {
  if (out->crc_on)
    out->crc = Crc(out->crc, out->buffer + out->crc_from, (size_t)(out->used - out->crc_from));
  out->crc_from = 0;
  WriteAll(out->fd, out->buffer, (size_t)out->used);
  out->written += out->used;
  out->used = 0;
}

static void Put(Output *out, const void *bytes, size_t size) {
  if (size == 0) return;
  if (out->hold_first) {
    out->first = *(const unsigned char *)bytes;
    out->hold_first = 0;
    bytes = (const unsigned char *)bytes + 1;
    if (--size == 0) return;
  }
  if (!physical) {
    WriteAll(out->fd, bytes, size);
    out->written += (long long)size;
    return;
  }
  if ((size_t)out->used + size > sizeof out->buffer) Flush(out);
  if (size > sizeof out->buffer) {
    if (out->crc_on) out->crc = Crc(out->crc, bytes, size);
    WriteAll(out->fd, bytes, size);
    out->written += (long long)size;
    return;
  }
  memcpy(out->buffer + out->used, bytes, size);
  out->used += (int)size;
}

static void SyncOutput(Output *out, char what, const char *name) {
  Flush(out);
  if (Syncs(what) && fsync(out->fd) != 0) Fail("cannot sync", name);
}

static void StartOutput(Output *out, int fd) {
  out->fd = fd;
  out->used = 0;
  out->hold_first = 0;
  out->written = 0;
  out->crc_on = 0;
  out->crc_from = 0;
  out->crc = 0;
}

/* Closes a file written by the run, synced first when `what` is to be synced. */
static void CloseOutput(Output *out, char what) {
  SyncOutput(out, what, "output");
  if (close(out->fd) != 0) Fail("cannot close", "output");
}

static void CreateOutput(Output *out, const char *name) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) Fail("cannot create", name);
  SyncDirectory();
  StartOutput(out, fd);
}

static void CreateUnnamed(Output *out) {
  int fd = open(".", O_TMPFILE | O_WRONLY, 0666);
  if (fd < 0) Fail("cannot create an unnamed file in", ".");
  StartOutput(out, fd);
}

/* The name an output takes: the file that stands there in another case, where one does. */
static void OutputName(const char *name, char *taken, size_t size) {
  struct stat st;
  snprintf(taken, size, "%s", name);
  if (physical && stat(name, &st) != 0) SearchDirectory(name, taken, size);
}

/* Names a complete unnamed file. The physical floor replaces a file that has the name (last
 * week's small list) by a rename, so the name never stands empty. */
static void NameAndClose(Output *out, const char *name, char what) {
  char self[64], taken[300];
  struct stat st;
  SyncOutput(out, what, name);
  OutputName(name, taken, sizeof taken);
  snprintf(self, sizeof self, "/proc/self/fd/%d", out->fd);
  if (physical && lstat(taken, &st) == 0) {
    char hidden[310];
    snprintf(hidden, sizeof hidden, ".%s.floor", taken);
    if (linkat(AT_FDCWD, self, AT_FDCWD, hidden, AT_SYMLINK_FOLLOW) != 0 ||
        rename(hidden, taken) != 0)
      Fail("cannot name", taken);
  } else if (linkat(AT_FDCWD, self, AT_FDCWD, taken, AT_SYMLINK_FOLLOW) != 0) {
    Fail("cannot name", taken);
  }
  if (close(out->fd) != 0) Fail("cannot close", name);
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
    if (physical) {
      /* The line's end and the data's, each found by memchr. */
      const unsigned char *cr = memchr(from, '\r', (size_t)(stop - from));
      const unsigned char *end = cr ? cr : stop;
      const unsigned char *mark = memchr(from, kEndMark, (size_t)(end - from));
      at = mark ? mark : end;
    } else {
      while (at < stop && *at != '\r' && *at != kEndMark) at++;
    }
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

static void WriteLine(Output *out, const Line *line) {
  Put(out, line->bytes, (size_t)line->length);
  Put(out, "\r\n", 2);
}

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
  OpenSettings(&cfg, "ZELTA.CFG");
  while (!AtEnd(&cfg)) {
    ReadLine(&cfg, &line);
    if (stop && LineIs(&line, stop)) {
      found = 1;
      if (operand) ReadLine(&cfg, operand);
      break;
    }
  }
  CloseInput(&cfg);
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
  OpenSettings(&cfg, "ZELTA.CFG");
  while (!AtEnd(&cfg)) {
    ReadLine(&cfg, &line);
    if (LineIs(&line, "KEEPHOST")) {
      keep_host = 1;
      break;
    }
    if (LineIs(&line, "NOCOMMENTS")) no_comments = 1;
  }
  CloseInput(&cfg);
}

static void CheckZone(const Line *zone) {
  static const char kDigits[] = "12345789";
  Input cfg;
  Line line;
  OpenSettings(&cfg, "ZELTA.CFG");
  while (!AtEnd(&cfg)) {
    ReadLine(&cfg, &line);
    if (line.length == 9 && StartsAs(&line, 8, (const unsigned char *)"EXCLUDE ", 8, 0) &&
        strchr(kDigits, line.bytes[8]) && zone->length >= 6 && zone->bytes[5] == line.bytes[8]) {
      section_state = 0;
      CloseInput(&cfg);
      return;
    }
  }
  section_state = 2;
  CloseInput(&cfg);
}

/* Region look-up (fixed width 9) or net look-up (the entry's own width) in ZELTA.CTL. */
static void Lookup(const Line *current, int region) {
  Input ctl;
  Line entry;
  OpenSettings(&ctl, "ZELTA.CTL");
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
  CloseInput(&ctl);
}

/* A host line is looked up; with KEEPHOST it is written alone when neither its region nor its
 * own entry selects it. */
static void TakeHostLine(const Line *line, Output *out) {
  if (!Is(line, "Host")) return;
  Lookup(line, 0);
  if (keep_host && section_state == 0 && !net_listed) WriteLine(out, line);
}

static void Pass(Input *list, Output *out) {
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

/* The new list as APPLY DIFF writes it: the first line is kept, to learn the CRC it states, and
 * the CRC of every line after it is computed. */
typedef struct {
  Output out;
  long lines;
  int stated; /* -1: the first line states none */
} NewList;

/* The CRC a first line states: a colon, blanks and one to five digits at its end. */
static int StatedCrc(const Line *line) {
  int end = line->length, digits = 0, value = 0, scale = 1;
  while (end > 0 && digits < 5 && line->bytes[end - 1] >= '0' && line->bytes[end - 1] <= '9') {
    value += (line->bytes[--end] - '0') * scale;
    scale *= 10;
    digits++;
  }
  while (end > 0 && line->bytes[end - 1] == ' ') end--;
  return digits > 0 && end > 0 && line->bytes[end - 1] == ':' ? value : -1;
}

/* The CRC is taken of the output's blocks as they go to the file, from the byte after the first
 * line on. */
static void WriteNewLine(NewList *list, const Line *line) {
  WriteLine(&list->out, line);
  if (!physical || list->lines++ > 0) return;
  list->stated = StatedCrc(line);
  list->out.crc_on = 1;
  list->out.crc_from = list->out.used;
}

static int SameLine(const Line *a, const Line *b) {
  return a->length == b->length && memcmp(a->bytes, b->bytes, (size_t)a->length) == 0;
}

/* Opens the nodediff for the old list and checks that its first line is the old list's, which
 * has been read into `first`. At the year's end, where no file has the nodediff's name, next
 * year's nodediffs of the same week are tried, the first that fits taken; `day` becomes its day. */
static void OpenNodediff(Input *diff, const char *prefix, unsigned *day, const Line *first) {
  unsigned days[3] = {*day, *day - 366, *day - 365};
  int tries = *day > 365 ? 3 : 1;
  for (int i = 0; i < tries; i++) {
    char diff_name[320];
    Line line;
    snprintf(diff_name, sizeof diff_name, "%sDIFF.%03u", prefix, days[i]);
    diff->fd = OpenByName(diff_name);
    if (diff->fd < 0) {
      if (i + 1 < tries) continue;
      Fail("cannot open", diff_name);
    }
    diff->after_lf_piece = 0;
    Fill(diff);
    ReadLine(diff, &line);
    if (!physical || SameLine(&line, first)) {
      *day = days[i];
      return;
    }
    close(diff->fd);
    if (i + 1 == tries || i == 0) Fail("the nodediff does not fit", diff_name);
  }
}

/* The length of the list APPLY DIFF built, every line ended by CR LF and no end mark: what the
 * true floor's include knows without reading the list; -1 without one. */
static long long built_length = -1;

/* Builds the next nodelist from `name` and its nodediff; `name` becomes the new one's. */
static void ApplyDiff(char *name) {
  size_t length = strlen(name);
  if (length < 8) Fail("name too short:", name);
  unsigned day = (unsigned)(atoi(name + length - 3) + 7) % 1000u;
  char old_name[300], prefix[300];
  snprintf(old_name, sizeof old_name, "%s", name);
  snprintf(prefix, sizeof prefix, "%.*s", (int)(length - 8), name);

  static Input diff, old;
  static NewList list;
  Line line, first;
  OpenInput(&old, old_name);
  ReadLine(&old, &first);
  OpenNodediff(&diff, prefix, &day, &first);
  snprintf(name + length - 3, 4, "%03u", day);
  CreateUnnamed(&list.out);
  list.lines = 0;
  list.stated = -1;
  int old_line_taken = 0; /* the old list's first line, read for the check, is its line 1 */
  while (!AtEnd(&diff)) {
    ReadLine(&diff, &line);
    int n = Count(&line);
    switch (line.length ? line.bytes[0] : 0) {
      case ';':
        WriteNewLine(&list, &line);
        break;
      case 'D':
        while (n-- > 0) {
          if (old_line_taken++) ReadLine(&old, &line);
        }
        break;
      case 'A':
        while (n-- > 0) {
          ReadLine(&diff, &line);
          WriteNewLine(&list, &line);
        }
        break;
      case 'C':
        while (n-- > 0) {
          if (old_line_taken++) {
            ReadLine(&old, &line);
            WriteNewLine(&list, &line);
          } else {
            WriteNewLine(&list, &first);
          }
        }
        break;
    }
  }
  close(diff.fd);
  /* With a stated CRC that holds, old lines no command consumed are not the list's. */
  if (!physical || list.stated < 0) {
    if (!old_line_taken++) WriteNewLine(&list, &first);
    while (!AtEnd(&old)) {
      ReadLine(&old, &line);
      WriteNewLine(&list, &line);
    }
  }
  close(old.fd);
  Flush(&list.out);
  if (list.stated >= 0 && list.out.crc != (unsigned)list.stated) Fail("the CRC does not hold:", name);
  built_length = list.out.written;
  NameAndClose(&list.out, name, 'n');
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

/* Where the nodelist's readable data ends: its first end mark (-1 for none), found by reading the
 * whole list from its start; `last` is the byte before it (-1 for an empty list). */
static off_t FirstEndMark(const char *name, int *last) {
  static unsigned char block[kLargeBlock];
  int fd = OpenByName(name);
  if (fd < 0) Fail("cannot open", name);
  off_t at = 0;
  *last = -1;
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0) Fail("cannot read", name);
    if (got == 0) break;
    unsigned char *mark = memchr(block, kEndMark, (size_t)got);
    if (mark) {
      if (mark > block) *last = mark[-1];
      close(fd);
      return at + (mark - block);
    }
    *last = block[got - 1];
    at += got;
  }
  close(fd);
  return -1;
}

/* Appends the include file's lines where the nodelist's data ends, behind an end mark until they
 * are all written (and synced, where zelta syncs); then their first byte takes the mark's place. */
static void IncludePhysical(Input *in, const char *name) {
  static Output out;
  char taken[300];
  OutputName(name, taken, sizeof taken);
  name = taken;
  int fd = open(name, O_WRONLY | O_APPEND);
  if (fd < 0) Fail("cannot append to", name);
  StartOutput(&out, fd);
  off_t length = lseek(fd, 0, SEEK_END);
  int last;
  off_t mark = FirstEndMark(name, &last);
  off_t data_end = mark >= 0 ? mark : length;
  if (mark >= 0 && length > mark + 1 && ftruncate(fd, mark + 1) != 0) Fail("cannot cut", name);
  if (mark < 0) Put(&out, "\x1a", 1);
  out.hold_first = 1;
  if (last >= 0 && last != '\n' && last != '\r') Put(&out, "\r\n", 2);
  Line line;
  while (!AtEnd(in)) {
    ReadLine(in, &line);
    WriteLine(&out, &line);
  }
  if (mark >= 0) Put(&out, "\x1a", 1);
  SyncOutput(&out, 'i', name);
  int at = open(name, O_WRONLY);
  unsigned char first = (unsigned char)out.first;
  if (at < 0 || pwrite(at, &first, 1, data_end) != 1) Fail("cannot write", name);
  if (SyncCount('i') > 1 && fsync(at) != 0) Fail("cannot sync", name);
  if (close(at) != 0 || close(fd) != 0) Fail("cannot close", name);
}

/* The true floor's include into the list its own build made: where the data ends is known
 * without reading the list, and, as zelta does, an end mark takes the place of the list's last line
 * feed (synced, where zelta syncs twice), the lines are written behind it and synced, and the line
 * feed is put back. */
static void IncludeIntoBuilt(Input *in, const char *name) {
  static Output out;
  int fd = open(name, O_WRONLY | O_APPEND);
  int at = open(name, O_WRONLY);
  if (fd < 0 || at < 0) Fail("cannot append to", name);
  StartOutput(&out, fd);
  off_t mark_at = (off_t)built_length - 1;
  if (pwrite(at, "\x1a", 1, mark_at) != 1) Fail("cannot write", name);
  if (SyncCount('i') > 1 && fsync(fd) != 0) Fail("cannot sync", name);
  Line line;
  while (!AtEnd(in)) {
    ReadLine(in, &line);
    WriteLine(&out, &line);
  }
  SyncOutput(&out, 'i', name);
  if (pwrite(at, "\n", 1, mark_at) != 1) Fail("cannot write", name);
  if (close(at) != 0 || close(fd) != 0) Fail("cannot close", name);
  built_length += out.written;
}

/* Appends the include file's lines to the nodelist in place of its trailing end marks. */
static void Include(const Line *include_line, const char *name) {
  char include_name[300];
  LineName(include_line, include_name, sizeof include_name);
  static Input in;
  OpenInput(&in, include_name);
  if (physical) {
    if (AtEnd(&in)) {
    } else if (true_floor && built_length > 1) {
      IncludeIntoBuilt(&in, name);
    } else {
      IncludePhysical(&in, name);
    }
    close(in.fd);
    return;
  }
  static Output out;
  int fd = open(name, O_WRONLY | O_APPEND);
  if (fd < 0) Fail("cannot append to", name);
  StartOutput(&out, fd);
  off_t length = lseek(fd, 0, SEEK_END);
  Line line;
  if (!AtEnd(&in)) {
    off_t kept = length > 0 ? LengthBeforeEndMarks(name, length) : 0;
    if (kept != length && ftruncate(fd, kept) != 0) Fail("cannot cut", name);
    while (!AtEnd(&in)) {
      ReadLine(&in, &line);
      WriteLine(&out, &line);
    }
    if (kept != length) Put(&out, "\x1a", 1);
  }
  CloseOutput(&out, 'i');
  close(in.fd);
}

/* The include scan reads the whole file and includes the file named after every INCLUDE line. */
static void IncludeScan(const char *name) {
  Input cfg;
  Line line;
  OpenSettings(&cfg, "ZELTA.CFG");
  while (!AtEnd(&cfg)) {
    ReadLine(&cfg, &line);
    if (!LineIs(&line, "INCLUDE")) continue;
    ReadLine(&cfg, &line);
    if (line.length > 0) Include(&line, name);
  }
  CloseInput(&cfg);
}

static void WriteHeader(Output *out, const char *name) {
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

static void MyNet(Input *list, Output *out, const Line *net) {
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

/* The run's lock on the directory, held to the end, and the stale-file clean-up's one listing
 * of the directory (nothing of the floor's own is ever left there to remove). */
static void StartRun(void) {
  int dir = open(".", O_RDONLY | O_DIRECTORY);
  if (dir < 0 || flock(dir, LOCK_EX | LOCK_NB) != 0) Fail("cannot lock", ".");
  char none[8];
  SearchDirectory(".zelta-stale", none, sizeof none);
}

/* The small list is staged and named when complete in the physical floor, written under its
 * name in the other. */
static void FinishSmallList(Output *out, const char *name) {
  if (physical) {
    NameAndClose(out, name, 'z');
  } else {
    CloseOutput(out, 'z');
  }
}

int main(int argc, char **argv) {
  if (argc >= 2 && (strcmp(argv[1], "-P") == 0 || strcmp(argv[1], "-T") == 0)) {
    physical = 1;
    true_floor = argv[1][1] == 'T';
    block_size = kLargeBlock;
    argv++;
    argc--;
  }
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
    fprintf(stderr, "usage: floor [-P | -T] [-s | -S nzid] NODELIST.123\n");
    return 2;
  }
  char name[300];
  snprintf(name, sizeof name, "%s", argv[1]);
  for (char *c = name; *c; c++) *c = (char)Upper(*c);
  MakeCrcTable();
  if (physical) StartRun();

  if (ScanConfig("APPLY DIFF", NULL)) ApplyDiff(name);
  IncludeScan(name);

  static Input list;
  static Output out;
  OpenInput(&list, name);
  char small_name[310];
  snprintf(small_name, sizeof small_name, "%.*sZLT", (int)strlen(name) - 3, name);
  if (physical) {
    CreateUnnamed(&out);
  } else {
    CreateOutput(&out, small_name);
  }
  WriteHeader(&out, name);
  Line line;
  ReadLine(&list, &line);
  WriteLine(&out, &line);

  Line net;
  if (ScanConfig("MYNET", &net)) {
    MyNet(&list, &out, &net);
    close(list.fd);
    FinishSmallList(&out, small_name);
    return 0;
  }

  ReadListFlags();
  Pass(&list, &out);
  close(list.fd);
  FinishSmallList(&out, small_name);
  ScanConfig(NULL, NULL); /* the after-steps read the whole file */
  return 0;
}
