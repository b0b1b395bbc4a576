#include "tools_report/tool_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zacc::testing {

namespace fs = std::filesystem;

namespace {

// Variables of the test's own environment that would change the tool's
// behaviour.
constexpr const char *cleared_variables[] = {"ZACC_SITE_ID", "TERM"};

[[noreturn]] void child_fail(const char *what) {
  const std::string text = std::string("tool_runner: ") + what + "\n";
  (void)!write(2, text.data(), text.size());
  _exit(127);
}

void redirect(const std::string &path, int fd, int flags) {
  const int f = open(path.c_str(), flags, 0644);
  if (f < 0 || dup2(f, fd) < 0) child_fail("cannot redirect");
  close(f);
}

}  // namespace

started_tool start_tool(const std::vector<std::string> &args, const run_options &options) {
  static int serial = 0;
  started_tool child;
  const std::string base =
      fs::temp_directory_path() /
      ("zacc-report-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
  child.out_file = base + ".out";
  child.err_file = base + ".err";

  int terminal_slave = -1;
  if (options.stderr_on_terminal &&
      openpty(&child.terminal, &terminal_slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");

  std::vector<std::string> argv_text;
  argv_text.push_back(ZACC_REPORT_TOOL);
  argv_text.insert(argv_text.end(), args.begin(), args.end());

  child.pid = fork();
  if (child.pid < 0) throw std::runtime_error("fork failed");
  if (child.pid == 0) {
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) child_fail("chdir");
    for (const char *v : cleared_variables) unsetenv(v);
    for (const auto &[k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    redirect("/dev/null", 0, O_RDONLY);
    redirect(options.stdout_path.empty() ? child.out_file : options.stdout_path, 1,
             O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC));
    if (terminal_slave >= 0) {
      if (dup2(terminal_slave, 2) < 0) child_fail("dup2");
      close(terminal_slave);
      close(child.terminal);
    } else {
      redirect(child.err_file, 2, O_WRONLY | O_CREAT | O_TRUNC);
    }
    std::vector<char *> argv;
    for (std::string &a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    child_fail("execv");
  }
  if (terminal_slave >= 0) close(terminal_slave);
  return child;
}

tool_result finish_tool(started_tool &child) {
  tool_result r;
  if (child.terminal >= 0) {
    // Read until the child's side closes (EIO), so the terminal never fills.
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(child.terminal, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      r.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(child.terminal);
    child.terminal = -1;
  }
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  std::error_code ec;
  if (fs::exists(child.out_file, ec)) r.out = read_file(child.out_file);
  if (r.err.empty() && fs::exists(child.err_file, ec)) r.err = read_file(child.err_file);
  fs::remove(child.out_file, ec);
  fs::remove(child.err_file, ec);
  return r;
}

tool_result run_tool(const std::vector<std::string> &args, const run_options &options) {
  started_tool child = start_tool(args, options);
  return finish_tool(child);
}

std::string make_temp_directory() {
  std::string pattern = (fs::temp_directory_path() / "zacc-report-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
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
  for (auto it = fs::recursive_directory_iterator(directory, ec); !ec && it != fs::end(it);
       it.increment(ec))
    files.push_back(fs::relative(it->path(), directory).string() + (it->is_directory() ? "/" : ""));
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace zacc::testing
