// Faults while zacc-acct writes an output file, under the same table as
// zacc-report's (tests/tools_report/output_fault_test.cpp): a directory it
// may not write in, a full device, the file size limit, and the run ended
// by a signal part way through. Each: the exit status (or the signal), one
// line naming the output and the cause, the file that was there unchanged
// with its mode, and no temporary file beside it. And after a run that
// succeeds: the replaced file's mode kept, a new file's from the umask.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "acct_test_support.h"
#include "resource_limit.h"

namespace zacc::acct_test {
namespace {

using strings = std::vector<std::string>;

enum class fault {
  read_only_directory,  // the target's directory may not be written
  full_device,          // the output is /dev/full
  file_size_limit,      // writes fail with EFBIG past a limit
  signal_at_limit,      // the limit reached with SIGXFSZ left to end the run
  signal_mid_write,     // a signal sent while the temporary file grows
};

// What ends the run: its exit, or a signal.
enum class ending { exit, interrupt, termination, hangup, file_size };

struct output_fault {
  const char *what;
  fault kind;
  const char *output;  // "" for the target file beside the old one
  ending end;
  const char *message;  // after "<output>: " when the run exits (with status 3)
};

const output_fault output_faults[] = {
    {"directory not writable", fault::read_only_directory, "", ending::exit,
     "cannot create: Permission denied"},
    {"full device", fault::full_device, "/dev/full", ending::exit,
     "write error: No space left on device"},
    {"file size limit reached", fault::file_size_limit, "", ending::exit,
     "write error: File too large"},
    {"file size limit signal", fault::signal_at_limit, "", ending::file_size, ""},
    {"interrupted while writing", fault::signal_mid_write, "", ending::interrupt, ""},
    {"terminated while writing", fault::signal_mid_write, "", ending::termination, ""},
    {"hung up while writing", fault::signal_mid_write, "", ending::hangup, ""},
};

void PrintTo(const output_fault &c, std::ostream *os) { *os << c.what; }

std::string name_of_case(const ::testing::TestParamInfo<output_fault> &info) {
  std::string name = info.param.what;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

#ifndef _WIN32
// Every file below `directory`, so that a temporary file is seen whatever
// its name.
strings files_below(const fs::path &directory) {
  strings files;
  for (const auto &e : fs::recursive_directory_iterator(directory))
    files.push_back(fs::relative(e.path(), directory).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}
#endif

constexpr auto old_mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
const std::string old_bytes = "the file from the last run\n";

class acct_output_fault : public ::testing::TestWithParam<output_fault> {
 protected:
  // Sets up out/target.acct as an earlier run left it.
  void SetUp() override {
    fs::create_directory(out_dir());
    write_bytes(target(), {old_bytes.begin(), old_bytes.end()});
    fs::permissions(target(), old_mode);
  }
  fs::path out_dir() const { return dir_.path() / "out"; }
  std::string target() const { return (out_dir() / "target.acct").string(); }

#ifndef _WIN32
  // Runs generate into `output`; with a signal, sends it once the temporary
  // file has grown past a few buffers.
  test_support::child_end generate(const std::string &output, int signal, std::uint64_t records,
                                   std::string &err) const;
#endif

  scratch_dir dir_;
};

#ifndef _WIN32
int signal_of(ending e) {
  switch (e) {
    case ending::interrupt: return SIGINT;
    case ending::termination: return SIGTERM;
    case ending::hangup: return SIGHUP;
    case ending::file_size: return SIGXFSZ;
    case ending::exit: break;
  }
  return 0;
}

test_support::child_end acct_output_fault::generate(const std::string &output, int signal,
                                                    std::uint64_t records,
                                                    std::string &err_text) const {
  const std::string out = dir_.file("tool.stdout");
  const std::string err = dir_.file("tool.stderr");
  test_support::child_setup setup;
  setup.program = ZACC_ACCT_TOOL;
  setup.args = {"generate", "--records", std::to_string(records), "--ids", "50", "-o", output};
  setup.stdout_path = out;
  setup.stderr_path = err;
  test_support::child_process child(setup);
  if (signal != 0) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool growing = false;
    while (!growing && std::chrono::steady_clock::now() < give_up) {
      std::error_code ec;
      for (const auto &e : fs::directory_iterator(out_dir(), ec))
        growing |= e.path().string() != target() && e.file_size(ec) > (std::uintmax_t{4} << 20);
      if (!growing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(growing) << "no temporary file grew beside the target";
    kill(static_cast<pid_t>(child.id()), signal);
  }
  const test_support::child_end end = child.wait();
  err_text = read_text(err);
  fs::remove(out);
  fs::remove(err);
  return end;
}
#endif

TEST_P(acct_output_fault, LeavesTheOldFileWithItsModeAndNoTemporary) {
#ifdef _WIN32
  GTEST_SKIP() << "no permission bits, /dev/full, file size limit or signals that stop the tool "
                  "here";
#else
  const output_fault &c = GetParam();
  if (c.kind == fault::read_only_directory && geteuid() == 0)
    GTEST_SKIP() << "permissions do not stop root";
  if (c.kind == fault::full_device && !fs::exists("/dev/full"))
    GTEST_SKIP() << "no device that refuses every write (/dev/full)";
  const std::string output = *c.output != '\0' ? c.output : target();
  const strings before = files_below(out_dir());

  // A limit the signal cases never reach, so that a run the signal missed
  // cannot fill the disk.
  std::uint64_t records = 1000;
  rlim_t size_limit = rlim_t{1} << 30;
  void (*xfsz_action)(int) = SIG_IGN;
  switch (c.kind) {
    case fault::read_only_directory:
      fs::permissions(out_dir(), fs::perms::owner_read | fs::perms::owner_exec);
      break;
    case fault::file_size_limit: size_limit = 64 << 10; break;
    case fault::signal_at_limit:
      size_limit = 64 << 10;
      xfsz_action = SIG_DFL;
      break;
    case fault::signal_mid_write:
      records = 2000000;  // about 3 GB unless stopped
      break;
    case fault::full_device: break;
  }
  std::string err;
  test_support::child_end end;
  {
    const resource_limit limit(RLIMIT_FSIZE, size_limit);
    const resource_limit no_core(RLIMIT_CORE, 0);
    ASSERT_TRUE(limit.set() && no_core.set());
    void (*old_action)(int) = std::signal(SIGXFSZ, xfsz_action);
    end = generate(output, c.kind == fault::signal_mid_write ? signal_of(c.end) : 0, records, err);
    std::signal(SIGXFSZ, old_action);
  }
  fs::permissions(out_dir(), fs::perms::owner_all);

  if (c.end == ending::exit) {
    EXPECT_EQ(end.status, 3) << err;
    EXPECT_EQ(err, "zacc-acct: " + output + ": " + c.message + "\n");
  } else {
    EXPECT_EQ(end.signal, signal_of(c.end)) << "exit status " << end.status << ": " << err;
  }
  EXPECT_EQ(files_below(out_dir()), before) << "no temporary file, no new file";
  EXPECT_EQ(read_text(target()), old_bytes);
  EXPECT_EQ(fs::status(target()).permissions(), old_mode);
  if (c.kind == fault::full_device) {
    EXPECT_TRUE(fs::is_character_file(c.output)) << "the device was replaced";
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(table, acct_output_fault, ::testing::ValuesIn(output_faults),
                         name_of_case);

// After a run that succeeds, the output has the mode of the file it
// replaced, or the mode that the umask gives a new file.
struct mode_case {
  const char *what;
  int old_mode;  // -1: no file there before
  int umask;
  int mode;  // of the output afterwards
};

const mode_case mode_cases[] = {
    {"replaced 0640 file", 0640, 022, 0640},
    {"replaced 0600 file under a looser umask", 0600, 0, 0600},
    {"replaced 0604 file under a stricter umask", 0604, 077, 0604},
    {"new file under umask 022", -1, 022, 0644},
    {"new file under umask 027", -1, 027, 0640},
};

TEST(AcctOutputMode, AReplacedFileKeepsItsModeANewOneFollowsTheUmask) {
#ifdef _WIN32
  GTEST_SKIP() << "files here have no mode bits: a file takes the permissions of its folder";
#else
  for (const mode_case &c : mode_cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    const std::string target = dir.file("target.acct");
    if (c.old_mode >= 0) {
      write_bytes(target, {'o', 'l', 'd'});
      ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(c.old_mode)), 0);
    }
    const mode_t old_umask = umask(static_cast<mode_t>(c.umask));
    const run_result r = run_tool(dir, {"generate", "--records", "20", "--ids", "3", "-o", target});
    umask(old_umask);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.mode));
    EXPECT_GT(st.st_size, 3);
    strings left;
    for (const auto &e : fs::directory_iterator(dir.path()))
      left.push_back(e.path().filename().string());
    EXPECT_EQ(left, strings{"target.acct"}) << "no temporary file beside the output";
  }
#endif
}

}  // namespace
}  // namespace zacc::acct_test
