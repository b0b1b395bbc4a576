// Compares every golden case with its checked-in expected output. The
// expected files change only through the regenerate-goldens target.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "golden_case.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path &p) {
  // Binary mode leaves line endings alone, so the comparison is byte for byte.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A unified diff of expected and actual, by the system's diff.
std::string readable_diff(const fs::path &expected, const std::string &actual,
                          const fs::path &work) {
  const fs::path actual_file = work / (expected.filename().string() + ".actual");
  std::ofstream(actual_file, std::ios::binary) << actual;
  // The quotes keep a path with spaces in one piece, and 2>&1 puts diff's own complaints into the
  // message too.
  const std::string command =
      "diff -u '" + expected.string() + "' '" + actual_file.string() + "' 2>&1";
  std::string out;
  // If diff cannot be started the result is empty; the caller's check has failed already, so only
  // the explanation is lost.
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

class golden : public ::testing::TestWithParam<zacc::golden::golden_case> {};

TEST_P(golden, matches_expected_output) {
  const auto &c = GetParam();
  const fs::path expected_dir = fs::path(ZACC_SOURCE_DIR) / "tests/golden/expected" / c.name;
  // The process id keeps test processes that run at the same time out of each other's directories.
  const fs::path work =
      fs::temp_directory_path() / ("zacc-golden-" + c.name + "-" + std::to_string(getpid()));
  fs::remove_all(work);
  const auto texts = zacc::golden::run_case(c, work.string());
  for (const auto &[file, text] : texts) {
    const fs::path expected = expected_dir / file;
    // A missing file ends the case here, while a differing one below lets the remaining files be
    // compared as well.
    ASSERT_TRUE(fs::exists(expected))
        << expected << " is missing; run the regenerate-goldens target";
    const std::string want = slurp(expected);
    EXPECT_TRUE(want == text) << c.name << "/" << file << " differs:\n"
                              << readable_diff(expected, text, work);
  }
  fs::remove_all(work);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(cases, golden, ::testing::ValuesIn(zacc::golden::golden_cases()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
