// The history input as a module of its own (history_module.cpp), which the
// tool loads only when --db asks for it: SQLite, libpq and the libraries
// libpq brings with it take longer to load than a report of one account
// takes to run. What the two sides share is this header: the entries'
// names and what they hand over.
#ifndef ZACC_REPORT_HISTORY_MODULE_H
#define ZACC_REPORT_HISTORY_MODULE_H

#include <string>
#include <vector>

namespace zacc::report_tool {

// What opening a history gave: its files as the input layer opens them,
// kept open by `files` until the close entry is called with it; or, with
// `files` null, the exit status and the message of why not.
struct history_opened {
  void *files = nullptr;
  std::vector<std::string> paths;
  int status = 0;
  std::string message;
};

inline constexpr const char *history_module_file = "libzacc_report_history.so";
inline constexpr const char *history_open_entry = "zacc_report_open_history";
inline constexpr const char *history_close_entry = "zacc_report_close_history";

// Fills `opened` for the --db target `target`; never throws.
using history_open_function = void (*)(const char *target, history_opened *opened) noexcept;
// Closes what an open gave (its files go with it); never throws.
using history_close_function = void (*)(void *files) noexcept;

}  // namespace zacc::report_tool

#endif
