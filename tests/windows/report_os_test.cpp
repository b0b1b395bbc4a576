// The Windows services of the tools: file identities however a path is
// spelled, causes worded as on other systems, paths that are not text,
// new files replacing their targets by their handles, and raw bytes to
// standard output.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/atomic_output.h"
#include "common/os.h"

namespace {

namespace fs = std::filesystem;
namespace os = zacc::tools::os;
namespace tools = zacc::tools;

// A folder of its own for each test process, holding acct.dat and an empty folder sub. Tests in
// one process use the same path one after another, so each must let its scratch_dir go before the
// next builds one.
struct scratch_dir {
  fs::path path =
      fs::temp_directory_path() / ("zacc-report-os-" + std::to_string(::GetCurrentProcessId()));
  scratch_dir() {
    // A run that was killed may have left a folder under a process id that is now in use again.
    // This overload throws if the leftovers cannot be removed, so no test starts on old files.
    fs::remove_all(path);
    fs::create_directories(path / "sub");
    std::ofstream(path / "acct.dat", std::ios::binary) << "records";
  }
  ~scratch_dir() {
    // A destructor must not throw, so a failure to clean up is dropped here.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // A forward slash inside the name is kept, so "nodir/x.dat" reaches the functions under test
  // with mixed separators.
  std::string at(const std::string &name) const { return (path / name).string(); }
};

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both separators are valid to Windows, so the changed path still names the same file.
std::string with_forward_slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

TEST(report_os, one_file_however_its_path_is_spelled) {
  const scratch_dir dir;
  std::string error;
  // Starts as the opposite of what is expected, so the check below passes only if identify really
  // sets it.
  bool missing = true;
  const auto plain = os::identify(dir.at("acct.dat"), error, missing);
  ASSERT_TRUE(plain) << error;
  EXPECT_FALSE(missing);
  EXPECT_TRUE(plain->regular);
  EXPECT_FALSE(plain->directory);

  // Three spellings that differ as text only: other separators, other letter case, and a detour
  // through sub and back.
  const std::string spellings[] = {
      with_forward_slashes(dir.at("acct.dat")),
      dir.at("ACCT.DAT"),
      (dir.path / "sub" / ".." / "acct.dat").string(),
  };
  for (const std::string &s : spellings) {
    SCOPED_TRACE(s);
    const auto other = os::identify(s, error, missing);
    ASSERT_TRUE(other) << error;
    EXPECT_TRUE(*other == *plain);
  }
  const auto folder = os::identify(dir.at("sub"), error, missing);
  ASSERT_TRUE(folder) << error;
  EXPECT_TRUE(folder->directory);
  EXPECT_FALSE(folder->regular);
  EXPECT_FALSE(*folder == *plain);
}

// An empty identify_error means that identify must succeed. The two causes are separate because a
// folder can be identified but not read as a file.
struct problem_case {
  const char *name;  // below the scratch directory
  const char *identify_error;
  bool missing;
  const char *read_problem;
};

// A path below a folder that does not exist counts as missing, but one that goes through the
// regular file acct.dat does not. place_output relies on the difference: it takes a missing name
// as a new file and refuses the other.
const problem_case problem_cases[] = {
    {"nope.dat", "No such file or directory", true, "No such file or directory"},
    {"nodir/x.dat", "No such file or directory", true, "No such file or directory"},
    {"acct.dat/x", "Not a directory", false, "Not a directory"},
    {"sub", "", false, "Is a directory"},
    {"acct.dat", "", false, ""},
};

TEST(report_os, causes_are_worded_as_on_other_systems) {
  const scratch_dir dir;
  for (const problem_case &c : problem_cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.at(c.name);
    std::string error;
    bool missing = !c.missing;
    const auto id = os::identify(path, error, missing);
    // With "sub" the expected text is empty, so an identity must come back; with "nope.dat" it is
    // not, so none may.
    EXPECT_EQ(id.has_value(), *c.identify_error == '\0');
    EXPECT_EQ(error, c.identify_error);
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(os::read_problem(path), c.read_problem);
  }
}

TEST(report_os, pipes_are_not_opened_to_be_looked_at) {
  // Opening would take the pipe's instance from the reader it was made for;
  // a name that no pipe has shows no problem until it is really opened.
  EXPECT_EQ(os::read_problem("\\\\.\\pipe\\zacc-no-such-pipe"), "");
  std::string error;
  bool missing = true;
  const auto id = os::identify("\\\\.\\pipe\\zacc-no-such-pipe", error, missing);
  // An identity comes back even though no such pipe exists, and it is not regular. place_output
  // therefore picks write_through and never tries to put a temporary file beside a pipe.
  ASSERT_TRUE(id);
  EXPECT_FALSE(id->regular);
}

// A byte that is not text in the code page of the file functions, if that
// code page has one.
std::string byte_that_is_not_text() {
  // The narrow file functions can be switched to the OEM code page, so the byte has to be looked
  // for in the one they use now.
  const UINT code_page = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  // Each byte is tried alone, from 0x80 up, as the lower ones are ASCII. Under UTF-8 the first try
  // already fails, since 0x80 cannot begin a character, and is returned.
  for (int b = 0x80; b <= 0xff; ++b) {
    const char c = static_cast<char>(b);
    wchar_t wide[2];
    if (::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &c, 1, wide, 2) == 0)
      return std::string(1, c);
  }
  // An empty result tells the caller to skip its test.
  return {};
}

TEST(report_os, a_path_that_is_not_text_names_no_file) {
  const std::string bad = byte_that_is_not_text();
  if (bad.empty()) GTEST_SKIP() << "every byte is text in this code page";
  const scratch_dir dir;
  // Replaced by a stand-in character, the name could be another file's.
  const std::string path = dir.at("acct" + bad + ".dat");
  const std::string not_text = std::strerror(EILSEQ);
  std::string error;
  bool missing = true;
  EXPECT_FALSE(os::identify(path, error, missing));
  EXPECT_FALSE(missing);
  EXPECT_EQ(error, not_text);
  EXPECT_EQ(os::read_problem(path), not_text);
  error.clear();
  tools::atomic_output out;
  EXPECT_FALSE(out.begin(dir.at("s" + bad), {}, error));
  EXPECT_EQ(error, not_text);
  EXPECT_TRUE(fs::exists(dir.at("acct.dat")));
}

TEST(report_os, a_new_file_replaces_its_target_by_its_handle) {
  const scratch_dir dir;
  const std::string target = dir.at("summary.txt");
  std::ofstream(target, std::ios::binary) << "last run";
  std::string error;
  tools::atomic_output first, second;
  ASSERT_TRUE(first.begin(target, {}, error)) << error;
  ASSERT_TRUE(second.begin(target, {}, error)) << error;
  std::size_t temporaries = 0;
  for (const auto &e : fs::directory_iterator(dir.path))
    temporaries += e.path().filename().string().starts_with(".summary.txt.");
  EXPECT_EQ(temporaries, 2u);

  ASSERT_TRUE(os::write_all(first.file(), "this run\n", 9, error)) << error;
  ASSERT_TRUE(first.ready(error) && first.commit(error)) << error;
  EXPECT_EQ(slurp(target), "this run\n");
  second.discard();
  std::vector<std::string> left;
  for (const auto &e : fs::directory_iterator(dir.path))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"acct.dat", "sub", "summary.txt"}));
}

TEST(report_os, an_output_in_a_missing_folder_names_the_cause) {
  const scratch_dir dir;
  std::string error;
  tools::atomic_output out;
  EXPECT_FALSE(out.begin(dir.at("nodir/summary.txt"), {}, error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST(report_os, standard_output_gets_the_bytes_unchanged) {
  const scratch_dir dir;
  const std::string bytes = std::string("1 PAGE\n\n line\r\n\x1a end\n", 21);
  std::string error;
  const os::file_handle report = os::create_unnamed_temporary(error);
  ASSERT_TRUE(report.valid()) << error;
  ASSERT_TRUE(os::write_all(report, bytes.data(), bytes.size(), error)) << error;
  const std::string captured = dir.at("stdout.txt");
  const HANDLE file = ::CreateFileA(captured.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  const bool copied = os::copy_to_stdout(report, error);
  const auto as_stdout = os::identify_stdout();
  ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
  ::CloseHandle(file);
  ASSERT_TRUE(copied) << error;
  EXPECT_EQ(slurp(captured), bytes);

  // Standard output sent to a file is known as that file.
  bool missing = false;
  const auto id = os::identify(captured, error, missing);
  ASSERT_TRUE(as_stdout && id);
  EXPECT_TRUE(*as_stdout == *id);
}

}  // namespace
