/* The least a launcher can do: start /bin/true and wait only until its exec
   has succeeded, as posix_spawn does, then exit. The start-up row is read
   against it: what is left above it is the program's own cost. */
#include <spawn.h>
#include <sys/types.h>

extern char **environ;

int main(void) {
  char *argv[] = {"/bin/true", 0};
  pid_t pid;
  return posix_spawn(&pid, argv[0], 0, 0, argv, environ) == 0 ? 0 : 1;
}
