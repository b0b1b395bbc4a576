// Another user's attack on a tool writing into a directory they can write
// to: watches DIR and replaces every new file whose name begins with "." (a
// tool's new output, before it is renamed into place) by a symbolic link to
// TARGET, until it is ended. Each swap is logged as a line of LOG; "ready"
// is its first line, once the watch is in place. Linux only (inotify).
#include <cstdio>
#include <cstring>
#include <string>

#ifdef __linux__
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: link_swapper DIR TARGET LOG\n");
    return 2;
  }
#ifdef __linux__
  const int watch = inotify_init1(IN_CLOEXEC);
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (watch < 0 || dir < 0 || inotify_add_watch(watch, argv[1], IN_CREATE) < 0) {
    std::perror("link_swapper");
    return 1;
  }
  std::FILE *log = std::fopen(argv[3], "w");
  if (log == nullptr) return 1;
  std::fprintf(log, "ready\n");
  std::fflush(log);
  alignas(inotify_event) char events[1 << 16];
  for (unsigned n = 0;;) {
    const ssize_t got = read(watch, events, sizeof events);
    if (got <= 0) return 1;
    for (const char *at = events; at < events + got;) {
      const auto *e = reinterpret_cast<const inotify_event *>(at);
      at += sizeof(inotify_event) + e->len;
      if (e->len == 0 || e->name[0] != '.' || std::strncmp(e->name, ".swap.", 6) == 0) continue;
      const std::string link = ".swap." + std::to_string(n++);
      if (symlinkat(argv[2], dir, link.c_str()) == 0 &&
          renameat(dir, link.c_str(), dir, e->name) == 0) {
        std::fprintf(log, "%s\n", e->name);
        std::fflush(log);
      } else {
        unlinkat(dir, link.c_str(), 0);
      }
    }
  }
#else
  (void)argv;
  return 1;
#endif
}
