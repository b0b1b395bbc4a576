// Runs a built program as a child process of a test, with its standard
// streams sent to files, so that tests of the tools read the same on every
// system. child_process_posix.cpp and child_process_win32.cpp implement it.
#ifndef ZACC_TESTS_SUPPORT_CHILD_PROCESS_H
#define ZACC_TESTS_SUPPORT_CHILD_PROCESS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zacc::test_support {

struct child_setup {
  std::string program;
  std::vector<std::string> args;
  std::string directory;                                 // "" : the test's own
  std::vector<std::string> unset;                        // removed from the environment
  std::vector<std::pair<std::string, std::string>> env;  // then set
  std::string stdin_path;                                // "" : the null device
  std::string stdout_path;
  bool stdout_append = false;
  std::string stderr_path;       // unless stderr_terminal
  bool stderr_terminal = false;  // a pseudo-terminal; see has_terminals()
  bool stdout_terminal = false;  // the same, instead of stdout_path
};

struct child_end {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it
};

class child_process {
 public:
  // Throws std::runtime_error when the program cannot be started.
  explicit child_process(const child_setup &setup);
  child_process(const child_process &) = delete;
  child_process &operator=(const child_process &) = delete;
  ~child_process();  // waits for the child

  // Everything the child writes to its terminal, until it closes it.
  std::string read_terminal();
  child_end wait();
  // The process ID, for signals.
  std::int64_t id() const { return id_; }

 private:
  std::int64_t id_ = -1;
  std::intptr_t process_ = -1;   // a process handle where the system has them
  std::intptr_t terminal_ = -1;  // our side of the terminal
  bool waited_ = false;
  child_end end_;
};

// Whether this system gives a child a pseudo-terminal that the parent can
// read as bytes.
bool has_terminals();

// The system's null device.
const char *null_device();

}  // namespace zacc::test_support

#endif
