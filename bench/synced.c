/* Runs a command that writes a file, then syncs that file and, with -d, the directory it stands
 * in: the syncs zelta makes for a new nodelist, added to a program that makes none of its own, so
 * that both pay for the disk alike.
 *
 * Usage: synced [-d] FILE COMMAND [ARGUMENT...]
 * The exit status is the command's; 2 when the command cannot be started or the sync fails.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static int Sync(const char *name, int flags) {
  int fd = open(name, flags);
  if (fd < 0) return -1;
  int result = fsync(fd);
  close(fd);
  return result;
}

int main(int argc, char **argv) {
  int directory_too = argc > 1 && strcmp(argv[1], "-d") == 0;
  argc -= directory_too;
  argv += directory_too;
  if (argc < 3) {
    fprintf(stderr, "usage: synced [-d] FILE COMMAND [ARGUMENT...]\n");
    return 2;
  }
  pid_t child;
  if (posix_spawn(&child, argv[2], NULL, NULL, argv + 2, environ) != 0) {
    perror(argv[2]);
    return 2;
  }
  int status;
  if (waitpid(child, &status, 0) != child) {
    perror("waitpid");
    return 2;
  }
  if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
  if (WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
  char directory[4096];
  snprintf(directory, sizeof directory, "%s", argv[1]);
  if (Sync(argv[1], O_RDONLY) != 0 ||
      (directory_too && Sync(dirname(directory), O_RDONLY | O_DIRECTORY) != 0)) {
    perror(argv[1]);
    return 2;
  }
  return 0;
}
