// The exit statuses of zacc-acct and the error that carries one up to main.
#ifndef ZACC_ACCT_TOOL_ERROR_H
#define ZACC_ACCT_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace zacc::acct {

enum exit_status : int {
  exit_ok = 0,
  exit_usage = 1,   // bad command line
  exit_input = 2,   // input missing, unreadable, damaged or invalid
  exit_output = 3,  // output cannot be written
};

// `what()` is the whole message line, naming the file and the cause.
class tool_error : public std::runtime_error {
 public:
  tool_error(exit_status status, const std::string &message)
      : std::runtime_error(message), status_(status) {}
  exit_status status() const { return status_; }

 private:
  exit_status status_;
};

}  // namespace zacc::acct

#endif
