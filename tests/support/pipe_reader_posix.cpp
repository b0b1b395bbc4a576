// POSIX implementation of pipe_reader.h: a FIFO opened without waiting for a
// writer, read once the writer is done. Its capacity is raised so that a
// writer never waits for us.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "support/pipe_reader.h"

namespace zacc::test_support {

struct pipe_reader::state {
  int fd = -1;
};

pipe_reader::pipe_reader(const std::string &directory, const std::string &name)
    : path_(directory + "/" + name), state_(std::make_unique<state>()) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_);
  state_->fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  if (state_->fd < 0) throw std::runtime_error("open " + path_);
#ifdef F_SETPIPE_SZ
  ::fcntl(state_->fd, F_SETPIPE_SZ, 1 << 20);
#endif
}

pipe_reader::~pipe_reader() {
  if (state_->fd >= 0) ::close(state_->fd);
}

std::string pipe_reader::received() {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(state_->fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

}  // namespace zacc::test_support
