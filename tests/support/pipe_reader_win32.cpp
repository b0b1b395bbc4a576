// Windows implementation of pipe_reader.h: the server end of a named pipe,
// read by a thread from the moment a writer connects until it closes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "support/pipe_reader.h"

namespace zacc::test_support {

struct pipe_reader::state {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  std::thread reader;
  std::string text;
};

pipe_reader::pipe_reader(const std::string & /*directory*/, const std::string &name)
    : state_(std::make_unique<state>()) {
  static std::atomic<unsigned> serial{0};
  path_ = "\\\\.\\pipe\\zacc-test-" + std::to_string(::GetCurrentProcessId()) + "-" +
          std::to_string(++serial) + "-" + name;
  state_->pipe = ::CreateNamedPipeA(path_.c_str(), PIPE_ACCESS_INBOUND,
                                    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, 1 << 20,
                                    0, nullptr);
  if (state_->pipe == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateNamedPipe " + path_);
  state_->reader = std::thread([s = state_.get()] {
    if (!::ConnectNamedPipe(s->pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(s->pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
      s->text.append(buffer, n);
  });
}

pipe_reader::~pipe_reader() {
  received();
  ::CloseHandle(state_->pipe);
}

std::string pipe_reader::received() {
  if (state_->reader.joinable()) {
    // Should no writer have come, we connect and leave, so that the reader
    // stops waiting; after a writer this finds the pipe taken and does nothing.
    const HANDLE h =
        ::CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    state_->reader.join();
  }
  return state_->text;
}

}  // namespace zacc::test_support
