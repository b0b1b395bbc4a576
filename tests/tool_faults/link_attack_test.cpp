// Both tools run as root writing into a directory that another user can
// write to, as a site's cron job may: that user's symbolic links at the
// outputs' names, as the output directory, dangling at one of several
// outputs, and swapped in for a new output while the tool runs. In each the
// tool refuses (exit 3, naming what it refused), no file outside the
// destination changes, and nothing in the destination is replaced.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <pwd.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "support/child_process.h"
#include "tools_report/tool_runner.h"

namespace zacc::fault_test {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;
using testing::make_temp_directory;
using testing::read_file;
using testing::write_text;

#ifdef __linux__

// The command line that runs a program as the unprivileged user "nobody",
// when this test runs as root and the system has a way: setpriv, else su.
std::optional<strings> as_other_user() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd *nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) return std::nullopt;
  for (const char *setpriv : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (::access(setpriv, X_OK) == 0)
      return strings{setpriv, "--reuid=" + std::to_string(nobody->pw_uid),
                     "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
  for (const char *su : {"/usr/bin/su", "/bin/su"})
    if (::access(su, X_OK) == 0)
      return strings{su, "-s", "/bin/sh", "nobody", "-c", "exec \"$0\" \"$@\""};
  return std::nullopt;
}

struct ran {
  int status = -1;
  std::string err;
};

ran run(const strings &command, const std::string &directory) {
  test_support::child_setup setup;
  setup.program = command.front();
  setup.args.assign(command.begin() + 1, command.end());
  setup.directory = directory;
  setup.stdout_path = directory + "/.out";
  setup.stderr_path = directory + "/.err";
  ran r;
  {
    test_support::child_process child(setup);
    r.status = child.wait().status;
  }
  r.err = read_file(setup.stderr_path);
  fs::remove(setup.stdout_path);
  fs::remove(setup.stderr_path);
  return r;
}

// Every entry below `root` but those below `except`: its kind, mode and
// content (a link's target), links never followed.
std::map<std::string, std::string> snapshot(const fs::path &root, const fs::path &except = {}) {
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path &p = it->path();
    if (!except.empty() && p == except) {
      it.disable_recursion_pending();
      continue;
    }
    if (p.filename().string().starts_with(".out") || p.filename().string().starts_with(".err"))
      continue;
    const fs::file_status st = fs::symlink_status(p);
    std::ostringstream what;
    what << static_cast<int>(st.type()) << " " << static_cast<unsigned>(st.permissions()) << " ";
    if (fs::is_symlink(st))
      what << fs::read_symlink(p).string();
    else if (fs::is_regular_file(st))
      what << read_file(p.string());
    seen[p.string()] = what.str();
  }
  return seen;
}

struct attack_case {
  const char *what;
  bool acct;  // zacc-acct, else zacc-report
  // After the tool; @ is the test's directory.
  strings args;
  // Made by the other user in the shared directory: name, target.
  std::vector<std::pair<std::string, std::string>> links;
  bool swap = false;  // the other user swaps new files for links while it runs
  const char *message;
};

void PrintTo(const attack_case &c, std::ostream *os) { *os << c.what; }

const char *const secret = "@/victim/secret";
const strings text_to_shared{"@/acct.dat", "-q", "-o", "@/shared"};

strings with(strings a, const strings &more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

const attack_case attack_cases[] = {
    {"a link at each text report",
     false,
     text_to_shared,
     {{"summary.txt", secret},
      {"detail.txt", secret},
      {"progress.txt", secret},
      {"diagnostic.txt", secret}},
     false,
     "summary.txt: is a symbolic link"},
    {"a link at the JSON document",
     false,
     with(text_to_shared, {"--json", "@/shared/doc.json"}),
     {{"doc.json", secret}},
     false,
     "doc.json: is a symbolic link"},
    {"a link at the HTML page",
     false,
     with(text_to_shared, {"--html", "@/shared/page.html"}),
     {{"page.html", secret}},
     false,
     "page.html: is a symbolic link"},
    {"a link at a CSV table",
     false,
     {"@/acct.dat", "-q", "--no-text", "--csv", "@/shared", "--csv-runs"},
     {{"runs.csv", secret}},
     false,
     "runs.csv: is a symbolic link"},
    {"a link at what generate -o names",
     true,
     {"generate", "--records", "100", "--ids", "3", "-o", "@/shared/out.acct"},
     {{"out.acct", secret}},
     false,
     "out.acct: cannot create: is a symbolic link"},
    {"a link at what build -o names",
     true,
     {"build", "@/sample.jsonl", "-o", "@/shared/out.acct"},
     {{"out.acct", secret}},
     false,
     "out.acct: cannot create: is a symbolic link"},
    {"a link at what usage --output names",
     true,
     {"usage", "@/acct.dat", "--output", "@/shared/usage.txt"},
     {{"usage.txt", secret}},
     false,
     "usage.txt: cannot create: is a symbolic link"},
    {"a link as -o",
     false,
     {"@/acct.dat", "-q", "-o", "@/shared/out"},
     {{"out", "@/victim/rootonly"}},
     false,
     "out: a symbolic link of another user; not followed"},
    {"a link as --csv",
     false,
     {"@/acct.dat", "-q", "--no-text", "--csv", "@/shared/out"},
     {{"out", "@/victim/rootonly"}},
     false,
     "out: a symbolic link of another user; not followed"},
    {"a dangling link at one of several outputs",
     false,
     with(text_to_shared, {"--json", "@/shared/doc.json", "--html", "@/shared/page.html"}),
     {{"doc.json", "@/victim/new.json"}},
     false,
     "doc.json: is a symbolic link"},
    {"new text reports swapped for links",
     false,
     text_to_shared,
     {},
     true,
     "was replaced by someone else; nothing replaced"},
    {"the new file of generate swapped for a link",
     true,
     {"generate", "--records", "50000", "--ids", "50", "-o", "@/shared/out.acct"},
     {},
     true,
     "was replaced by someone else; nothing replaced"},
};

std::string placed(const std::string &s, const std::string &root) {
  std::string out = s;
  for (std::size_t at; (at = out.find('@')) != std::string::npos;) out.replace(at, 1, root);
  return out;
}

class link_attack : public ::testing::TestWithParam<attack_case> {
 protected:
  void SetUp() override {
    other_ = as_other_user();
    if (!other_) GTEST_SKIP() << "needs root and a way to run as nobody (setpriv or su)";
    root_ = make_temp_directory();
    fs::permissions(root_, fs::perms(0755));
    fs::create_directories(root_ + "/victim/rootonly");
    fs::permissions(root_ + "/victim", fs::perms(0700));
    fs::permissions(root_ + "/victim/rootonly", fs::perms(0700));
    write_text(root_ + "/victim/secret", "root's own\n");
    fs::permissions(root_ + "/victim/secret", fs::perms(0600));
    // Writable by everyone, and not sticky: the other user may rename over
    // anything in it.
    fs::create_directory(root_ + "/shared");
    fs::permissions(root_ + "/shared", fs::perms(0777));
    for (const char *old :
         {"summary.txt", "detail.txt", "progress.txt", "diagnostic.txt", "identifiers.csv"})
      write_text(root_ + "/shared/" + old, std::string("last run's ") + old + "\n");
    ASSERT_EQ(run({ZACC_ACCT_TOOL, "generate", "--records", "20000", "--ids", "40", "-o",
                   root_ + "/acct.dat"},
                  root_)
                  .status,
              0);
    ASSERT_EQ(run({"/bin/sh", "-c",
                   std::string(ZACC_ACCT_TOOL) + " dump acct.dat | head -50 > sample.jsonl"},
                  root_)
                  .status,
              0);
  }
  void TearDown() override {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  strings as_other(const strings &command) const {
    strings c = *other_;
    c.insert(c.end(), command.begin(), command.end());
    return c;
  }

  std::optional<strings> other_;
  std::string root_;
};

TEST_P(link_attack, IsRefusedTouchingNothingOutsideAndReplacingNothing) {
  const attack_case &c = GetParam();
  const std::string shared = root_ + "/shared";
  for (const auto &[name, target] : c.links)
    ASSERT_EQ(
        run(as_other({"/bin/ln", "-sf", placed(target, root_), shared + "/" + name}), root_).status,
        0);
  const auto outside = snapshot(root_, shared);
  const auto destination = snapshot(shared);

  std::optional<test_support::child_process> swapper;
  const std::string log = root_ + "/swapped";
  if (c.swap) {
    // Where "nobody" can run it from.
    fs::copy_file(ZACC_LINK_SWAPPER, root_ + "/link_swapper");
    fs::permissions(root_ + "/link_swapper", fs::perms(0755));
    write_text(log, "");
    fs::permissions(log, fs::perms(0666));
    const strings command = as_other({root_ + "/link_swapper", shared, placed(secret, root_), log});
    test_support::child_setup setup;
    setup.program = command.front();
    setup.args.assign(command.begin() + 1, command.end());
    setup.stdout_path = setup.stderr_path = test_support::null_device();
    swapper.emplace(setup);
    for (int i = 0; i < 500 && read_file(log).empty(); ++i) ::usleep(10000);
    ASSERT_EQ(read_file(log), "ready\n") << "the other user's watch never started";
  }

  strings command{c.acct ? ZACC_ACCT_TOOL : ZACC_REPORT_TOOL};
  for (const std::string &a : c.args) command.push_back(placed(a, root_));
  const ran r = run(command, root_);
  if (swapper) {
    ::kill(static_cast<pid_t>(swapper->id()), SIGKILL);
    swapper->wait();
    EXPECT_NE(read_file(log), "ready\n") << "the other user swapped nothing: no race was run";
  }

  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  fs::remove(log);
  fs::remove(root_ + "/link_swapper");
  EXPECT_EQ(snapshot(root_, shared), outside) << "a file outside the destination changed";
  EXPECT_EQ(snapshot(shared), destination) << "the refusal replaced or left something";
}

INSTANTIATE_TEST_SUITE_P(table, link_attack, ::testing::ValuesIn(attack_cases),
                         [](const auto &info) {
                           std::string name = info.param.what;
                           for (char &ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

#else

TEST(link_attack, IsRefusedTouchingNothingOutsideAndReplacingNothing) {
  GTEST_SKIP() << "runs as root with a second user, on Linux";
}

#endif

}  // namespace
}  // namespace zacc::fault_test
