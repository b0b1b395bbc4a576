// The exit statuses of the tools, the error that carries one to main(),
// and what main() makes of any other exception.
#ifndef ZACC_TOOLS_COMMON_EXIT_STATUS_H
#define ZACC_TOOLS_COMMON_EXIT_STATUS_H

#include <exception>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zacc::tools {

enum class exit_status : int {
  ok = 0,
  usage = 1,     // the command line cannot be carried out as given
  input = 2,     // input missing, unreadable or damaged
  output = 3,    // output could not be written
  internal = 4,  // out of memory, or an error the tool did not foresee
  // With --strict: the run found nothing it was asked for (no run in the
  // report period or the file, an identifier without a run); its outputs
  // are written all the same.
  found_nothing = 5,
};

// What --help says about a status; each tool words its own.
struct exit_status_meaning {
  exit_status status;
  std::string_view meaning;
};

inline constexpr std::string_view internal_error_meaning = "internal error or out of memory";
inline constexpr std::string_view found_nothing_meaning =
    "with --strict: written, but nothing was found (no run in the report period or the file, "
    "or an identifier asked for without a run)";

// "Exit status:" and one line for each status, for a --help footer.
inline std::string exit_status_footer(std::span<const exit_status_meaning> meanings) {
  std::string s = "Exit status:\n";
  for (const exit_status_meaning &m : meanings)
    s += "  " + std::to_string(static_cast<int>(m.status)) + "  " + std::string(m.meaning) + "\n";
  return s;
}

// A failure that ends the run: its one-line message and the status to
// exit with.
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

struct failure {
  exit_status status;
  std::string message;
};

// Inside a catch block: the status and message line of the exception being
// handled. Out of memory and whatever else escapes the tool's own checks
// are internal errors, never blamed on the input or the output.
inline failure current_failure() {
  try {
    throw;
  } catch (const tool_error &e) {
    return {e.status(), e.what()};
  } catch (const std::bad_alloc &) {
    return {exit_status::internal, "out of memory"};
  } catch (const std::exception &e) {
    return {exit_status::internal, std::string("internal error: ") + e.what()};
  } catch (...) {
    return {exit_status::internal, "internal error: unknown exception"};
  }
}

}  // namespace zacc::tools

#endif
