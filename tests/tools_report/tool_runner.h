// Runs the built zacc-report as a child process, in a directory of its own,
// with its standard output and error captured.
#ifndef ZACC_TESTS_TOOLS_REPORT_TOOL_RUNNER_H
#define ZACC_TESTS_TOOLS_REPORT_TOOL_RUNNER_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace zacc::testing {

struct tool_result {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string out;  // standard output (unless sent elsewhere)
  std::string err;  // standard error (or what the terminal received)
};

struct run_options {
  std::string directory;                                 // working directory
  std::vector<std::pair<std::string, std::string>> env;  // set in the child
  std::string stdin_path;                                // standard input ("": none)
  std::string stdout_path;                               // instead of capturing standard output
  bool stdout_append = false;                            // open stdout_path for appending
  bool stderr_on_terminal = false;                       // a pseudo-terminal as standard error
  bool stdout_on_terminal = false;  // a pseudo-terminal as standard output (then in `out`)
};

// A started child; finish_tool() waits for it.
struct started_tool {
  std::unique_ptr<test_support::child_process> process;
  std::string out_file;
  std::string err_file;
  bool stdout_on_terminal = false;
};

started_tool start_tool(const std::vector<std::string> &args, const run_options &options);
tool_result finish_tool(started_tool &child);
tool_result run_tool(const std::vector<std::string> &args, const run_options &options);

// A new empty directory under the system's temporary directory.
std::string make_temp_directory();
std::string read_file(const std::string &path);
void write_text(const std::string &path, const std::string &text);
// Every file and directory below `directory`, as paths relative to it
// (directories ending in /), sorted.
std::vector<std::string> files_below(const std::string &directory);

}  // namespace zacc::testing

#endif
