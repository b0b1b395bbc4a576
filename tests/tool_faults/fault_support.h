// What the fault tests do to the tools from outside: a small file system of
// their own that fills up, named pipes that feed without end or stop
// being read, and a deadline after which a child that should have stopped
// is ended. POSIX only; the tests skip elsewhere.
#ifndef ZACC_TESTS_TOOL_FAULTS_FAULT_SUPPORT_H
#define ZACC_TESTS_TOOL_FAULTS_FAULT_SUPPORT_H

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif

namespace zacc::fault_test {

// Whether `err` is the one line `message`, after the tool's name or not
// (zacc-acct's messages are gaining it).
inline bool one_line_saying(const std::string &err, const std::string &message) {
  return err == message + "\n" || err == "zacc-acct: " + message + "\n";
}

// A tmpfs of `size` bytes mounted at an existing directory for the life of
// the object, in a mount namespace of the test process's own (its children
// share it), so that a test that dies leaves no mount behind. ok() false
// with why() saying what refused.
class small_file_system {
 public:
  small_file_system(const std::string &at, const std::string &size) : at_(at) {
#ifdef __linux__
    if (::geteuid() != 0) {
      why_ = "mounting a file system needs root (CAP_SYS_ADMIN)";
      return;
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = std::string("no mount namespace of the test's own (a container that refuses?): ") +
             std::strerror(errno);
      return;
    }
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("zacc-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
#else
    (void)size;
    why_ = "tmpfs mounts are a Linux feature";
#endif
  }
  ~small_file_system() {
#ifdef __linux__
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
#endif
  }
  small_file_system(const small_file_system &) = delete;
  small_file_system &operator=(const small_file_system &) = delete;

  bool ok() const { return mounted_; }
  const std::string &why() const { return why_; }

  // Bytes free for files.
  std::uint64_t free_bytes() const {
    struct statvfs s {};
    if (::statvfs(at_.c_str(), &s) != 0) return 0;
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
  }

 private:
  std::string at_;
  std::string why_;
  bool mounted_ = false;
};

// Writes into a new FIFO at `path`, once a reader opens it, `content` over
// and over (or `limit` bytes of that, then holds the FIFO open without
// writing until stopped), until the reader closes its end or the feeder is
// stopped. A broken pipe ends only this feeder's thread: SIGPIPE is held
// back there.
class fifo_feeder {
 public:
  static constexpr std::uint64_t endless = ~std::uint64_t{0};

  fifo_feeder(const std::string &path, std::string content, std::uint64_t limit = endless)
      : path_(path), content_(std::move(content)), limit_(limit) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    made_ = true;
    thread_ = std::thread([this] { feed(); });
  }
  ~fifo_feeder() { stop(); }
  fifo_feeder(const fifo_feeder &) = delete;
  fifo_feeder &operator=(const fifo_feeder &) = delete;

  bool made() const { return made_; }
  // Bytes the reader has taken.
  std::uint64_t fed() const { return fed_.load(); }
  // Whether the reader closed its end.
  bool reader_gone() const { return reader_gone_.load(); }
  // Waits until `bytes` have been fed (or the reader went), at most `limit`.
  bool wait_fed(std::uint64_t bytes, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (fed() < bytes && !reader_gone() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fed() >= bytes;
  }
  // Closes the writing end (the reader sees its end of file) and waits.
  void stop() {
    stopping_ = true;
    if (!thread_.joinable()) return;
    // Unblocks an open that still waits for its reader. Only then: a read
    // end of our own would hide that the reader went.
    const int fd = opened_ ? -1 : ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    thread_.join();
    if (fd >= 0) ::close(fd);
  }

 private:
  void feed() {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = ::open(path_.c_str(), O_WRONLY);
    if (fd < 0) return;
    opened_ = true;
    // From here on never blocked for long, so that stop() is heard.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::uint64_t at = 0;
    while (!stopping_ && !content_.empty()) {
      if (fed_.load() >= limit_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      const std::size_t from = static_cast<std::size_t>(at % content_.size());
      std::size_t n = content_.size() - from;
      if (limit_ - fed_.load() < n) n = static_cast<std::size_t>(limit_ - fed_.load());
      const ssize_t w = ::write(fd, content_.data() + from, n);
      if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 10);
        continue;
      }
      if (w <= 0) {
        reader_gone_ = true;
        break;
      }
      at += static_cast<std::uint64_t>(w);
      fed_ += static_cast<std::uint64_t>(w);
    }
    // stop() may come before this thread saw the reader close its end; a
    // pipe's writing end polls as an error once no reader is left.
    pollfd p{fd, POLLOUT, 0};
    if (!reader_gone_ && ::poll(&p, 1, 0) > 0 && (p.revents & POLLERR) != 0) reader_gone_ = true;
    ::close(fd);
  }

  std::string path_;
  std::string content_;
  std::uint64_t limit_;
  bool made_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> opened_{false};
  std::atomic<bool> reader_gone_{false};
  std::atomic<std::uint64_t> fed_{0};
  std::thread thread_;
};

// Kills process `pid` when it has not been told finished() within `limit`:
// for a child that should stop by itself and might not.
class deadline {
 public:
  deadline(std::int64_t pid, std::chrono::seconds limit)
      : thread_([this, pid, limit] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
            expired_ = true;
            ::kill(static_cast<pid_t>(pid), SIGKILL);
          }
        }) {}
  ~deadline() { finished(); }
  deadline(const deadline &) = delete;
  deadline &operator=(const deadline &) = delete;

  // The child ended (it was waited for); true when that was in time.
  bool finished() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return !expired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread thread_;
};

}  // namespace zacc::fault_test

#endif

#endif
