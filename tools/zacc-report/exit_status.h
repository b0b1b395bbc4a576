// The tool's exit statuses and the error that carries one to main().
#ifndef ZACC_REPORT_EXIT_STATUS_H
#define ZACC_REPORT_EXIT_STATUS_H

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zacc::report_tool {

enum class exit_status : int {
  ok = 0,
  usage = 1,       // the command line cannot be carried out as given
  accounting = 2,  // accounting file missing, unreadable or damaged
  output = 3,      // a report could not be written
};

struct exit_status_meaning {
  exit_status status;
  std::string_view meaning;
};

// What --help and the README say about each status.
inline constexpr std::array<exit_status_meaning, 4> exit_status_meanings{{
    {exit_status::ok, "reports written"},
    {exit_status::usage, "usage error; nothing written"},
    {exit_status::accounting,
     "accounting file missing, unreadable or damaged (reports of the records before the "
     "damage are kept)"},
    {exit_status::output,
     "a report could not be written (after a write error no report is replaced)"},
}};

// A failure that ends the run: its one-line message (without the program
// name) and the status to exit with.
class tool_error : public std::runtime_error {
 public:
  tool_error(exit_status status, const std::string &message)
      : std::runtime_error(message), status_(status) {}
  exit_status status() const { return status_; }

 private:
  exit_status status_;
};

[[noreturn]] inline void usage_error(const std::string &message) {
  throw tool_error(exit_status::usage, message);
}

}  // namespace zacc::report_tool

#endif
