/* Runs one command of the benchmark and says what it cost: wall time, CPU time, peak RSS.
 *
 * The benchmark's driver is a Python process of some 16 MB; a child it started itself would count
 * that memory in its peak resident set, which the kernel keeps across exec. This launcher is small,
 * so the peak it reports is the command's own, and its clock stops as soon as the command ends.
 *
 * Usage: launch OUTPUT COMMAND [ARGUMENT...]
 * The command's standard output and standard error go to OUTPUT, its standard input is /dev/null.
 * Prints "wall_ns user_us system_us maxrss_kb exit_status" on one line.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

static long long Nanoseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static long long Microseconds(struct timeval t) {
  return (long long)t.tv_sec * 1000000LL + t.tv_usec;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: launch OUTPUT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  pid_t child;
  long long start = Nanoseconds();
  if (posix_spawn(&child, argv[2], &actions, NULL, argv + 2, environ) != 0) {
    perror(argv[2]);
    return 2;
  }
  int status;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("wait4");
    return 2;
  }
  long long wall = Nanoseconds() - start;
  int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%lld %lld %lld %ld %d\n", wall, Microseconds(usage.ru_utime),
         Microseconds(usage.ru_stime), usage.ru_maxrss, exit_status);
  return 0;
}
