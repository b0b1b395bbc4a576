// A named pipe for a child process to write to, standing for a device that
// must be written through rather than replaced. pipe_reader_posix.cpp and
// pipe_reader_win32.cpp implement it.
#ifndef ZACC_TESTS_SUPPORT_PIPE_READER_H
#define ZACC_TESTS_SUPPORT_PIPE_READER_H

#include <memory>
#include <string>

namespace zacc::test_support {

class pipe_reader {
 public:
  // A FIFO at directory/name on POSIX systems; on Windows a pipe of that
  // name in the pipe namespace (\\.\pipe\), made unique to this process.
  // Throws std::runtime_error when it cannot be made.
  pipe_reader(const std::string &directory, const std::string &name);
  pipe_reader(const pipe_reader &) = delete;
  pipe_reader &operator=(const pipe_reader &) = delete;
  ~pipe_reader();

  // The name to give the writer.
  const std::string &path() const { return path_; }
  // Everything written, once every writer has closed the pipe.
  std::string received();

 private:
  struct state;
  std::string path_;
  std::unique_ptr<state> state_;
};

}  // namespace zacc::test_support

#endif
