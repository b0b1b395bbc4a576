// POSIX implementation of os.h.
#include "os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zacc::report_tool::os {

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
// or move once a path is in place.
constexpr std::size_t max_tracked = 8;
constexpr std::size_t max_tracked_path = 4096;
std::array<std::array<char, max_tracked_path>, max_tracked> tracked_paths;
std::array<volatile sig_atomic_t, max_tracked> tracked_in_use{};

std::array<char, 1024> bus_error_text;
std::size_t bus_error_length = 0;
int bus_error_exit = 1;

void remove_tracked() {
  for (std::size_t i = 0; i < max_tracked; ++i)
    if (tracked_in_use[i]) unlink(tracked_paths[i].data());
}

void write_all(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// kvdms looks at the accounting file's size before it reads on, and
// reports a cut as damage; what it cannot close is the time between two
// looks, nor the records the library holds past a cut, whose pages fault.
// This handler is the last resort for those.
extern "C" void on_bus_error(int) {
  write_all(STDERR_FILENO, bus_error_text.data(), bus_error_length);
  remove_tracked();
  _exit(bus_error_exit);
}

extern "C" void on_termination(int sig) {
  remove_tracked();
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

std::optional<std::string> create_temporary(const std::string &directory, const std::string &stem,
                                            const std::string &final_path, std::string &error) {
  std::string name = directory.empty() ? "." : directory;
  name += "/." + stem + ".XXXXXX";
  if (name.size() >= max_tracked_path) {
    error = cause(ENAMETOOLONG);
    return std::nullopt;
  }
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = cause(errno);
    return std::nullopt;
  }
  // A new report gets the mode of a file created the usual way, a
  // replaced one keeps its own.
  struct stat st {};
  mode_t mode;
  if (stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) {
    error = cause(errno);
    close(fd);
    unlink(name.c_str());
    return std::nullopt;
  }
  close(fd);
  return name;
}

bool replace(const std::string &temporary, const std::string &final_path, std::string &error) {
  // Only a regular file is ever replaced: renaming over a device such as
  // /dev/null would destroy it for every program on the machine.
  struct stat st {};
  if (lstat(final_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "not a regular file; left as it was";
    return false;
  }
  if (std::rename(temporary.c_str(), final_path.c_str()) == 0) return true;
  error = cause(errno);
  return false;
}

void remove_file(const std::string &path) { unlink(path.c_str()); }

std::string temporary_directory() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : dir.string();
}

bool copy_to_stdout(const std::string &path, std::string &error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = cause(errno);
    return false;
  }
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = cause(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          write(STDOUT_FILENO, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = cause(errno);
        close(fd);
        return false;
      }
      done += w;
    }
  }
  close(fd);
  return true;
}

void track_temporary(const std::string &path) {
  if (path.size() >= max_tracked_path) return;
  for (std::size_t i = 0; i < max_tracked; ++i) {
    if (tracked_in_use[i]) continue;
    std::memcpy(tracked_paths[i].data(), path.c_str(), path.size() + 1);
    tracked_in_use[i] = 1;
    return;
  }
}

void untrack_temporary(const std::string &path) {
  for (std::size_t i = 0; i < max_tracked; ++i)
    if (tracked_in_use[i] && path == tracked_paths[i].data()) tracked_in_use[i] = 0;
}

void install_signal_handlers(const std::string &bus_error_message, int bus_error_status) {
  bus_error_length = std::min(bus_error_message.size(), bus_error_text.size() - 1);
  std::memcpy(bus_error_text.data(), bus_error_message.data(), bus_error_length);
  bus_error_text[bus_error_length++] = '\n';
  bus_error_exit = bus_error_status;
  install(SIGBUS, on_bus_error, false);
  // A run started with a signal ignored (nohup) keeps ignoring it.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) install(sig, on_termination, true);
}

void use_binary_standard_streams() {}  // they never translate here

bool stderr_is_smart_terminal() {
  if (!isatty(STDERR_FILENO)) return false;
  const char *term = std::getenv("TERM");
  return term != nullptr && std::strcmp(term, "dumb") != 0;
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

}  // namespace zacc::report_tool::os
