// POSIX implementation of child_process.h: fork and exec, openpty.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/child_process.h"

namespace zacc::test_support {

namespace {

// Starts the child with fork, prepares its directory, environment and streams on the child's side,
// and then replaces it with execv. A setup step that fails there ends in child_fail, which reports
// on descriptor 2 and leaves with status 127; _exit keeps the child from running the parent's exit
// handlers or flushing its copied buffers. The parent keeps the process ID and the master side of
// any terminal, which read_terminal drains and closes before wait collects the status.
[[noreturn]] void child_fail(const char *what) {
  const std::string text = std::string("child_process: ") + what + "\n";
  (void)!write(2, text.data(), text.size());
  _exit(127);
}

void redirect(const std::string &path, int fd, int flags) {
  const int f = open(path.c_str(), flags, 0644);
  if (f < 0 || dup2(f, fd) < 0) child_fail("cannot redirect");
  close(f);
}

}  // namespace

child_process::child_process(const child_setup &setup) {
  int master = -1, slave = -1;
  if ((setup.stderr_terminal || setup.stdout_terminal) &&
      openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");

  std::vector<std::string> argv_text{setup.program};
  argv_text.insert(argv_text.end(), setup.args.begin(), setup.args.end());
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) child_fail("chdir");
    for (const std::string &v : setup.unset) unsetenv(v.c_str());
    for (const auto &[k, v] : setup.env) setenv(k.c_str(), v.c_str(), 1);
    redirect(setup.stdin_path.empty() ? null_device() : setup.stdin_path, 0, O_RDONLY);
    if (setup.stdout_terminal) {
      if (dup2(slave, 1) < 0) child_fail("dup2");
    } else {
      redirect(setup.stdout_path, 1,
               O_WRONLY | O_CREAT | (setup.stdout_append ? O_APPEND : O_TRUNC));
    }
    if (setup.stderr_terminal) {
      if (dup2(slave, 2) < 0) child_fail("dup2");
    } else {
      redirect(setup.stderr_path, 2, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (slave >= 0) {
      close(slave);
      close(master);
    }
    std::vector<char *> argv;
    for (std::string &a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    child_fail("execv");
  }
  if (slave >= 0) close(slave);
  id_ = pid;
  terminal_ = master;
}

child_process::~child_process() { wait(); }

std::string child_process::read_terminal() {
  std::string text;
  if (terminal_ < 0) return text;
  // Until the child's side closes (EIO), so that the terminal never fills.
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(static_cast<int>(terminal_), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(static_cast<int>(terminal_));
  terminal_ = -1;
  return text;
}

child_end child_process::wait() {
  if (waited_ || id_ < 0) return end_;
  // A child blocked on a full terminal would not exit, so it is drained first; text not fetched
  // earlier is dropped.
  if (terminal_ >= 0) read_terminal();
  int status = 0;
  while (waitpid(static_cast<pid_t>(id_), &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) end_.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
  waited_ = true;
  return end_;
}

bool has_terminals() { return true; }

const char *null_device() { return "/dev/null"; }

}  // namespace zacc::test_support
