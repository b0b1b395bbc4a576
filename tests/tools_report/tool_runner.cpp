#include "tools_report/tool_runner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zacc::testing {

namespace fs = std::filesystem;

namespace {

// Variables of the test's own environment that would change the tool's
// behaviour.
constexpr const char *cleared_variables[] = {"ZACC_SITE_ID", "ZACC_TODAY", "TERM"};

// Distinct for every call in every test process running at the same time.
std::string unique_suffix() {
  static std::mt19937_64 random{std::random_device{}()};
  static int serial = 0;
  std::ostringstream s;
  // The hex setting lasts for the whole stream, so the serial is in hex too: the tenth call ends
  // in "-a".
  s << std::hex << random() << "-" << ++serial;
  return s.str();
}

}  // namespace

started_tool start_tool(const std::vector<std::string> &args, const run_options &options) {
  started_tool child;
  const std::string base =
      (fs::temp_directory_path() / ("zacc-report-test-" + unique_suffix())).string();
  child.out_file = base + ".out";
  child.err_file = base + ".err";

  test_support::child_setup setup;
  setup.program = ZACC_REPORT_TOOL;
  setup.args = args;
  setup.directory = options.directory;
  setup.unset.assign(std::begin(cleared_variables), std::end(cleared_variables));
  setup.env = options.env;
  setup.stdin_path = options.stdin_path;
  setup.stdout_path = options.stdout_path.empty() ? child.out_file : options.stdout_path;
  setup.stdout_append = options.stdout_append;
  setup.stderr_path = child.err_file;
  child.stdout_on_terminal = options.stdout_on_terminal;
  setup.stderr_terminal = options.stderr_on_terminal;
  setup.stdout_terminal = options.stdout_on_terminal;
  child.process = std::make_unique<test_support::child_process>(setup);
  return child;
}

tool_result finish_tool(started_tool &child) {
  tool_result r;
  const std::string terminal = child.process->read_terminal();
  const test_support::child_end end = child.process->wait();
  r.status = end.status;
  r.signal = end.signal;
  std::error_code ec;
  if (fs::exists(child.out_file, ec)) r.out = read_file(child.out_file);
  if (fs::exists(child.err_file, ec)) r.err = read_file(child.err_file);
  (child.stdout_on_terminal ? r.out : r.err) += terminal;
  fs::remove(child.out_file, ec);
  fs::remove(child.err_file, ec);
  return r;
}

tool_result run_tool(const std::vector<std::string> &args, const run_options &options) {
  started_tool child = start_tool(args, options);
  return finish_tool(child);
}

std::string make_temp_directory() {
  for (;;) {
    const fs::path p = fs::temp_directory_path() / ("zacc-report-test-" + unique_suffix());
    std::error_code ec;
    // Returns false without an error when the name is already taken, and the loop then tries
    // another; a real error throws below.
    if (fs::create_directory(p, ec)) return p.string();
    if (ec) throw std::runtime_error("cannot create " + p.string() + ": " + ec.message());
  }
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> files_below(const std::string &directory) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code forms end the walk instead of throwing, so a directory that does not exist
  // gives an empty list.
  for (auto it = fs::recursive_directory_iterator(directory, ec); !ec && it != fs::end(it);
       it.increment(ec))
    files.push_back(fs::relative(it->path(), directory).generic_string() +
                    (it->is_directory() ? "/" : ""));
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace zacc::testing
