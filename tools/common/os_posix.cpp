// POSIX implementation of os.h.
#include <fcntl.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/os.h"
#include "zacc/temporary/temporary_directory.h"

namespace zacc::tools::os {

namespace {

file_identity identity_of(const struct stat &st) {
  file_identity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.regular = S_ISREG(st.st_mode);
  id.directory = S_ISDIR(st.st_mode);
  return id;
}

std::string cause(int err) { return std::strerror(err); }

// Fixed storage: the signal handlers read it, so nothing here may allocate
// or move once a path is in place. A slot's path is complete before the
// slot is marked in use.
constexpr std::size_t max_tracked = 32;
constexpr std::size_t max_tracked_path = 4096;
struct tracked_slot {
  std::atomic<bool> in_use{false};
  int directory = -1;           // the file is `name` in it
  bool made_directory = false;  // a directory this process made, not a file
  std::array<char, max_tracked_path> name;
};
static_assert(std::atomic<bool>::is_always_lock_free, "read by signal handlers");
std::array<tracked_slot, max_tracked> tracked;

std::array<char, 1024> bus_error_text;
std::size_t bus_error_length = 0;
int bus_error_exit = 1;

// The signals that end a process by default and that may come while a
// temporary file exists.
constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// Files first, then the directories made for them, innermost (made last)
// first: a directory still holding something stays.
void remove_all_tracked() {
  for (tracked_slot &s : tracked)
    if (s.in_use.load(std::memory_order_acquire) && !s.made_directory)
      unlinkat(s.directory, s.name.data(), 0);
  for (auto s = tracked.rbegin(); s != tracked.rend(); ++s)
    if (s->in_use.load(std::memory_order_acquire) && s->made_directory)
      unlinkat(s->directory, s->name.data(), AT_REMOVEDIR);
}

// False when the descriptor takes nothing more (a write of 0 bytes would
// otherwise repeat forever), with errno set.
bool write_all(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) {
      errno = EIO;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// kvdms looks at the accounting file's size before it reads on, and
// reports a cut as damage; what it cannot close is the time between two
// looks, nor the records the library holds past a cut, whose pages fault.
// This handler is the last resort for those.
extern "C" void on_bus_error(int) {
  write_all(STDERR_FILENO, bus_error_text.data(), bus_error_length);
  remove_all_tracked();
  _exit(bus_error_exit);
}

// The signal stays blocked while its handler runs: raised again with the
// default action, it ends the process as soon as the handler returns.
extern "C" void on_termination(int sig) {
  remove_all_tracked();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install(int sig, void (*handler)(int), bool unless_ignored) {
  struct sigaction old {};
  if (unless_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void install_termination_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : termination_signals) install(sig, on_termination, true);
}

// Holds the termination signals back, so that a file is never created
// without being tracked, nor a slot read while it is being filled.
class termination_signals_held {
 public:
  termination_signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : termination_signals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~termination_signals_held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  termination_signals_held(const termination_signals_held &) = delete;
  termination_signals_held &operator=(const termination_signals_held &) = delete;

 private:
  sigset_t old_;
};

void untrack(int directory, const std::string &name, bool made_directory = false) {
  for (tracked_slot &s : tracked)
    if (s.in_use.load(std::memory_order_relaxed) && s.directory == directory &&
        s.made_directory == made_directory && name == s.name.data())
      s.in_use.store(false, std::memory_order_release);
}

// Takes a free slot for `name` in `directory`; false when none is left or
// the name is too long. Termination signals must be held.
bool track(int directory, const std::string &name, bool made_directory) {
  if (name.size() >= max_tracked_path) return false;
  const auto slot = std::find_if(tracked.begin(), tracked.end(), [](const tracked_slot &s) {
    return !s.in_use.load(std::memory_order_relaxed);
  });
  if (slot == tracked.end()) return false;
  slot->directory = directory;
  slot->made_directory = made_directory;
  std::memcpy(slot->name.data(), name.c_str(), name.size() + 1);
  slot->in_use.store(true, std::memory_order_release);
  return true;
}

}  // namespace

std::optional<file_identity> identify(const std::string &path, std::string &error, bool &missing) {
  struct stat st {};
  missing = false;
  if (stat(path.c_str(), &st) != 0) {
    missing = errno == ENOENT;
    error = cause(errno);
    return std::nullopt;
  }
  return identity_of(st);
}

std::optional<file_identity> identify_stdout() {
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0) return std::nullopt;
  return identity_of(st);
}

std::string read_problem(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return cause(errno);
  if (S_ISDIR(st.st_mode)) return cause(EISDIR);
  if (!S_ISREG(st.st_mode)) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cause(errno);
  close(fd);
  return {};
}

void file_handle::reset() {
  if (f_ != no_file) close(static_cast<int>(f_));
  f_ = no_file;
}

namespace {

int fd_of(const file_handle &f) { return static_cast<int>(f.get()); }

// Links followed on the way to one directory, as the system allows.
constexpr int max_links_followed = 40;

// The text of the link `name` in `directory` when it belongs to the user
// running the tool or to root; nullopt otherwise, `error` set. On Linux the
// link is opened first, so that its owner and its text are of one link.
std::optional<std::string> trusted_link_text(int directory, const std::string &name,
                                             std::string &error) {
  struct stat st {};
  std::array<char, 4096> text;
  ssize_t n;
#ifdef O_PATH
  const int link = openat(directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) {
    error = cause(errno);
    return std::nullopt;
  }
  if (fstat(link, &st) == 0 && S_ISLNK(st.st_mode))
    n = readlinkat(link, "", text.data(), text.size());
  else
    n = -1;
  const int err = errno;
  close(link);
  errno = err;
#else
  if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    error = cause(errno);
    return std::nullopt;
  }
  n = S_ISLNK(st.st_mode) ? readlinkat(directory, name.c_str(), text.data(), text.size()) : -1;
#endif
  if (!S_ISLNK(st.st_mode)) {
    error = cause(ENOTDIR);
    return std::nullopt;
  }
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    error = "a symbolic link of another user; not followed";
    return std::nullopt;
  }
  if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
    error = cause(n < 0 ? errno : ENAMETOOLONG);
    return std::nullopt;
  }
  return std::string(text.data(), static_cast<std::size_t>(n));
}

// The components of `path`, in order, onto the front of `rest`.
void push_components(const std::string &path, std::vector<std::string> &rest) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  // `rest` is a stack: its last element is the next component.
  rest.insert(rest.end(), parts.rbegin(), parts.rend());
}

int open_root(const std::string &path) {
  return open(path.starts_with('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

file_handle open_directory(const std::string &path, std::vector<made_directory> *made,
                           std::string &error) {
  file_handle dir(open_root(path), path);
  if (!dir.valid()) {
    error = cause(errno);
    return {};
  }
  std::vector<std::string> rest;
  push_components(path, rest);
  int links = 0;
  std::string shown = path.starts_with('/') ? "/" : "";  // the path walked, for messages
  while (!rest.empty()) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    if (name == ".") continue;
    const std::string here = shown + (shown.empty() || shown.back() == '/' ? "" : "/") + name;
    int fd = openat(fd_of(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && made != nullptr) {
      // Tracked at once, so that a run ended by a signal leaves none of
      // the directories it made.
      install_termination_handlers();
      const termination_signals_held held;
      if (mkdirat(fd_of(dir), name.c_str(), 0777) == 0) {
        made->push_back({file_handle(dup(fd_of(dir))), name});
        track(fd_of(made->back().parent), name, true);
      } else if (errno != EEXIST) {
        error = cause(errno);
        return {};
      }
      fd = openat(fd_of(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
      const auto text = trusted_link_text(fd_of(dir), name, error);
      if (!text) {
        // Only a link refused is named: the caller names the path.
        if (error != cause(ENOTDIR)) error = here + ": " + error;
        return {};
      }
      if (++links > max_links_followed) {
        error = here + ": " + cause(ELOOP);
        return {};
      }
      push_components(*text, rest);
      if (text->starts_with('/')) {
        dir = file_handle(open_root("/"), path);
        if (!dir.valid()) {
          error = cause(errno);
          return {};
        }
      }
      shown = here;
      continue;
    }
    if (fd < 0) {
      error = cause(errno);
      return {};
    }
    dir = file_handle(fd, path);
    shown = here;
  }
  return dir;
}

void remove_made_directories(std::vector<made_directory> &made) {
  const termination_signals_held held;
  for (auto d = made.rbegin(); d != made.rend(); ++d) {
    if (!d->parent.valid()) continue;
    unlinkat(fd_of(d->parent), d->name.c_str(), AT_REMOVEDIR);
    untrack(fd_of(d->parent), d->name, true);
  }
  made.clear();
}

void keep_made_directories(std::vector<made_directory> &made) {
  const termination_signals_held held;
  for (const made_directory &d : made)
    if (d.parent.valid()) untrack(fd_of(d.parent), d.name, true);
  made.clear();
}

std::optional<entry> look_at(const file_handle &directory, const std::string &name,
                             std::string &error) {
  struct stat st {};
  entry e;
  if (fstatat(fd_of(directory), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return e;
    error = cause(errno);
    return std::nullopt;
  }
  e.type = S_ISREG(st.st_mode)   ? entry_type::regular
           : S_ISLNK(st.st_mode) ? entry_type::link
           : S_ISDIR(st.st_mode) ? entry_type::directory
                                 : entry_type::other;
  e.mode = static_cast<unsigned>(st.st_mode & 0777);
  return e;
}

create_result create_file(const file_handle &directory, const std::string &name, file_handle &file,
                          std::string &error) {
  if (name.size() >= max_tracked_path) {
    error = cause(ENAMETOOLONG);
    return create_result::failed;
  }
  install_termination_handlers();
  const termination_signals_held held;
  const bool slot_free = std::any_of(tracked.begin(), tracked.end(), [](const tracked_slot &s) {
    return !s.in_use.load(std::memory_order_relaxed);
  });
  if (!slot_free) {
    error = "too many temporary files";
    return create_result::failed;
  }
  // Whatever allocates comes before the file exists: a file made and then
  // not kept (no memory for its name) would be left behind.
  std::string kept_name = name;
  const int fd = openat(fd_of(directory), name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return create_result::exists;
    error = cause(errno);
    return create_result::failed;
  }
  file = file_handle(fd, std::move(kept_name));
  track(fd_of(directory), name, false);
  return create_result::created;
}

file_handle open_device(const std::string &path, std::string &error) {
  const std::filesystem::path p(path);
  const std::string parent = p.parent_path().string();
  const std::string name = p.filename().string();
  const file_handle directory = open_directory(parent.empty() ? "." : parent, nullptr, error);
  if (!directory.valid()) return {};
  // A pipe opened for writing waits for its reader, as it always has.
  const int fd =
      openat(fd_of(directory), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = cause(errno);
    return {};
  }
  file_handle f(fd, name);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = cause(errno);
    return {};
  }
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    error = "changed while being opened; left as it is";
    return {};
  }
  return f;
}

bool finish_file(const file_handle &file, unsigned mode, std::string &error) {
  if (fchmod(fd_of(file), static_cast<mode_t>(mode & 0777)) != 0 || fsync(fd_of(file)) != 0) {
    error = cause(errno);
    return false;
  }
  return true;
}

bool names_file(const file_handle &directory, const std::string &name, const file_handle &file) {
  struct stat named {
  }, opened{};
  return fstatat(fd_of(directory), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd_of(file), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

unsigned new_file_mode() {
  // Read by setting it, there being no other way, once: a file another
  // thread creates meanwhile is only the more private for it.
  static const unsigned mode = [] {
    const mode_t mask = umask(077);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
  }();
  return mode;
}

bool rename_file(const file_handle &directory, const file_handle & /*file*/,
                 const std::string &from, const std::string &to, std::string &error) {
  const bool renamed = renameat(fd_of(directory), from.c_str(), fd_of(directory), to.c_str()) == 0;
  if (!renamed) error = cause(errno);
  untrack(fd_of(directory), from);
  if (!renamed) unlinkat(fd_of(directory), from.c_str(), 0);
  return renamed;
}

void remove_file(const file_handle &directory, const std::string &name) {
  unlinkat(fd_of(directory), name.c_str(), 0);
  untrack(fd_of(directory), name);
}

file_handle create_unnamed_temporary(std::string &error) {
  const std::string dir = temporary::temporary_directory();
  const int fd = temporary::open_unnamed_file(dir, ".zacc-stdout.");
  if (fd < 0) {
    error = dir + ": " + cause(errno);
    return {};
  }
  return file_handle(fd, dir);
}

bool write_all(const file_handle &file, const char *data, std::size_t size, std::string &error) {
  if (write_all(fd_of(file), data, size)) return true;
  error = cause(errno);
  return false;
}

std::FILE *stream_on(const file_handle &file, std::string &error) {
  const int fd = fcntl(fd_of(file), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = cause(errno);
    return nullptr;
  }
  std::FILE *stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = cause(errno);
    close(fd);
  }
  return stream;
}

bool copy_to_stdout(const file_handle &file, std::string &error) {
  std::array<char, 1 << 16> buffer;
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd_of(file), buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    if (n < 0 || !write_all(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(n))) {
      error = cause(errno);
      return false;
    }
    at += n;
  }
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void install_bus_error_handler(const std::string &message, int status) {
  bus_error_length = std::min(message.size(), bus_error_text.size() - 1);
  std::memcpy(bus_error_text.data(), message.data(), bus_error_length);
  bus_error_text[bus_error_length++] = '\n';
  bus_error_exit = status;
  install(SIGBUS, on_bus_error, false);
}

void use_binary_standard_streams() {}  // they never translate here

bool stderr_is_smart_terminal() {
  if (!isatty(STDERR_FILENO)) return false;
  const char *term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") != 0;
}

int usable_processors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void tune_allocator_pools() {
#ifdef __GLIBC__
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, 1);
  } else {
    // A thread's pool is at most 64 MiB: it then grows once. What it has
    // not touched takes no memory.
    mallopt(M_TOP_PAD, 64 << 20);
  }
#endif
}

bool mapping_in_memory(const void *data, std::size_t size) {
  // Sixty-four pages spread over the file, one system call each: some tens
  // of microseconds, where one call over a whole large file takes
  // milliseconds.
  constexpr std::size_t samples = 64;
  constexpr std::size_t missing_allowed = samples / 10;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0 || size == 0) return true;
  const auto page = static_cast<std::size_t>(page_size);
  const std::size_t pages = (size + page - 1) / page;
  std::size_t missing = 0;
  for (std::size_t k = 0; k < samples; ++k) {
    const std::size_t at = pages * k / samples * page;
    unsigned char resident = 0;
    // A failure tells nothing: the guess stays that it is in memory.
    if (::mincore(const_cast<char *>(static_cast<const char *>(data)) + at, 1, &resident) != 0)
      return true;
    if ((resident & 1) == 0 && ++missing > missing_allowed) return false;
  }
  return true;
}

const char *platform_name() {
#if defined(__linux__)
  return "LINUX64";
#elif defined(__APPLE__)
  return "MACOS64";
#else
  return "UNIX64";
#endif
}

}  // namespace zacc::tools::os
