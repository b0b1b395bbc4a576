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
constexpr std::size_t max_tracked = 16;
constexpr std::size_t max_tracked_path = 4096;
struct tracked_slot {
  std::atomic<bool> in_use{false};
  std::array<char, max_tracked_path> path;
};
static_assert(std::atomic<bool>::is_always_lock_free, "read by signal handlers");
std::array<tracked_slot, max_tracked> tracked;

std::array<char, 1024> bus_error_text;
std::size_t bus_error_length = 0;
int bus_error_exit = 1;

// The signals that end a process by default and that may come while a
// temporary file exists.
constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

void remove_all_tracked() {
  for (tracked_slot &s : tracked)
    if (s.in_use.load(std::memory_order_acquire)) unlink(s.path.data());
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

create_result create_tracked(const std::string &path, const std::string &mode_of,
                             std::string &error) {
  if (path.size() >= max_tracked_path) {
    error = cause(ENAMETOOLONG);
    return create_result::failed;
  }
  install_termination_handlers();
  // A replaced file keeps its mode; a new one gets the mode of a file
  // created the usual way, the umask applied by open().
  struct stat target {};
  const bool keep_mode = stat(mode_of.c_str(), &target) == 0 && S_ISREG(target.st_mode);

  const termination_signals_held held;
  const auto slot = std::find_if(tracked.begin(), tracked.end(), [](const tracked_slot &s) {
    return !s.in_use.load(std::memory_order_relaxed);
  });
  if (slot == tracked.end()) {
    error = "too many temporary files";
    return create_result::failed;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return create_result::exists;
    error = cause(errno);
    return create_result::failed;
  }
  if (keep_mode && fchmod(fd, target.st_mode & 07777) != 0) {
    error = cause(errno);
    close(fd);
    unlink(path.c_str());
    return create_result::failed;
  }
  close(fd);
  std::memcpy(slot->path.data(), path.c_str(), path.size() + 1);
  slot->in_use.store(true, std::memory_order_release);
  return create_result::created;
}

bool replace(const std::string &from, const std::string &to, std::string &error) {
  // Only a regular file is ever replaced: renaming over a device such as
  // /dev/null would destroy it for every program on the machine.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "not a regular file; left as it was";
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  error = cause(errno);
  return false;
}

void remove_tracked(const std::string &path) {
  unlink(path.c_str());
  untrack(path);
}

void untrack(const std::string &path) {
  for (tracked_slot &s : tracked)
    if (s.in_use.load(std::memory_order_relaxed) && path == s.path.data())
      s.in_use.store(false, std::memory_order_release);
}

std::string temporary_directory() {
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec || dir.empty()) return "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool copy_to_stdout(const std::string &path, std::string &error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = cause(errno);
    return false;
  }
  std::array<char, 1 << 16> buffer;
  bool copied = true;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0 || !write_all(STDOUT_FILENO, buffer.data(), static_cast<std::size_t>(n))) {
      error = cause(errno);
      copied = false;
      break;
    }
  }
  close(fd);
  return copied;
}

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

void share_allocator_pools_under_a_limit() {
#ifdef __GLIBC__
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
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
