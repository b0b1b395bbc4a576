// Both tools writing into a real file system that fills up: a tmpfs of
// 256 KiB of the test's own. Reports of earlier runs fill it, then a run
// that would write far more replaces some of them. Each failing run: exit
// 3 with one line per output naming it and the cause, every file written
// before under its final name as it was, no temporary file behind (the
// space it held given back), and the run stopped soon after the first
// write failed instead of formatting to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/compress.h"
#include "support/child_process.h"
#include "tool_faults/fault_support.h"
#include "tools_report/tool_runner.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

#ifndef _WIN32
using fault_test::deadline;
using fault_test::fifo_feeder;
using fault_test::small_file_system;

const strings report_names{"detail.txt", "diagnostic.txt", "progress.txt", "summary.txt"};
constexpr const char *no_space = "No space left on device";

// Every file below `dir` with its bytes.
std::map<std::string, std::string> contents_below(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const std::string &name : files_below(dir))
    if (name.back() != '/') files[name] = read_file(dir + "/" + name);
  return files;
}

// Runs a tool to its end, or kills it after `limit`; `in_time` false then.
struct ended {
  test_support::child_end end;
  bool in_time = true;
  std::string err;
};

ended run_bounded(test_support::child_setup setup, std::chrono::seconds limit) {
  const std::string err = setup.stderr_path;
  ended e;
  {
    test_support::child_process child(setup);
    deadline d(child.id(), limit);
    if (setup.stderr_terminal) e.err = child.read_terminal();
    e.end = child.wait();
    e.in_time = d.finished();
  }
  if (!setup.stderr_terminal) e.err = read_file(err);
  return e;
}

class full_disk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_directory();
    fs::create_directory(at("mnt"));
    disk_ = std::make_unique<small_file_system>(at("mnt"), "256k");
    if (!disk_->ok()) GTEST_SKIP() << disk_->why();
  }
  void TearDown() override {
    disk_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string at(const std::string &name) const { return dir_ + "/" + name; }

  test_support::child_setup tool(const char *program, strings args) const {
    test_support::child_setup s;
    s.program = program;
    s.args = std::move(args);
    s.directory = dir_;
    s.unset = {"ZACC_SITE_ID", "ZACC_TODAY", "TERM"};
    s.stdout_path = at("tool.out");
    s.stderr_path = at("tool.err");
    return s;
  }
  // zacc-acct generate into a file outside the small file system.
  void generate(const std::string &name, int records, int ids) const {
    const ended e =
        run_bounded(tool(ZACC_ACCT_TOOL, {"generate", "--records", std::to_string(records), "--ids",
                                          std::to_string(ids), "-o", at(name)}),
                    std::chrono::seconds(120));
    ASSERT_EQ(e.end.status, 0) << e.err;
  }

  std::string dir_;
  std::unique_ptr<small_file_system> disk_;
};

// The lines of `err` that are not the progress line, terminal line ends
// made plain.
strings message_lines(std::string err) {
  err = std::regex_replace(err, std::regex("\r\n"), "\n");
  err = std::regex_replace(err, std::regex("\r[^\r\n]*\033\\[K"), "");
  strings lines;
  for (std::size_t from = 0; from < err.size();) {
    std::size_t end = err.find('\n', from);
    if (end == std::string::npos) end = err.size();
    if (end > from) lines.push_back(err.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

class full_disk_report : public full_disk, public ::testing::WithParamInterface<const char *> {};

TEST_P(full_disk_report, EarlierReportsStayAndTheRunThatFillsItStopsEarly) {
  const std::string engine = GetParam();
  generate("small.dat", 60, 3);
  // Far more than the file system holds: some 6 MB of reports.
  generate("large.dat", 20000, 100);

  // Runs of the small file, each into a directory of its own, until the
  // file system is full; the one that finds it full fails at its close.
  std::map<int, std::map<std::string, std::string>> written;
  int run = 1;
  for (;; ++run) {
    ASSERT_LT(run, 200) << "the file system never filled";
    const std::string out = "mnt/run" + std::to_string(run);
    const ended e =
        run_bounded(tool(ZACC_REPORT_TOOL, {"small.dat", "--engine", engine, "-o", out}),
                    std::chrono::seconds(60));
    ASSERT_TRUE(e.in_time);
    if (e.end.status == 0) {
      written[run] = contents_below(at(out));
      ASSERT_EQ(written[run].size(), 4u);
      continue;
    }
    EXPECT_EQ(e.end.status, 3) << e.err;
    ASSERT_FALSE(e.err.empty());
    for (const std::string &line : message_lines(e.err)) {
      bool names_a_report = false;
      for (const std::string &name : report_names)
        names_a_report |= line == "zacc-report: " + out + "/" + name + ": " + no_space;
      EXPECT_TRUE(names_a_report) << line;
    }
    EXPECT_EQ(files_below(at(out)), strings{}) << "no temporary file, no report";
    break;
  }
  ASSERT_GE(written.size(), 3u) << "the earlier runs should fit";

  // Room again for a few pages: the large run replaces the reports of the
  // second run, and fills the file system part way through.
  fs::remove_all(at("mnt/run1"));
  written.erase(1);
  const std::uint64_t free_before = disk_->free_bytes();
  auto setup = tool(ZACC_REPORT_TOOL, {"large.dat", "--engine", engine, "-o", "mnt/run2"});
  setup.stderr_terminal = true;
  setup.env = {{"TERM", "xterm"}};
  const ended e = run_bounded(setup, std::chrono::seconds(120));
  ASSERT_TRUE(e.in_time);
  EXPECT_EQ(e.end.status, 3) << e.err;
  const strings lines = message_lines(e.err);
  EXPECT_GE(lines.size(), 1u) << e.err;
  EXPECT_LE(lines.size(), 4u) << e.err;
  for (const std::string &line : lines)
    EXPECT_TRUE(line.starts_with("zacc-report: mnt/run2/") && line.ends_with(no_space)) << line;

  // The progress line as it was last drawn: how far the call got.
  const std::regex progress("identifier ([0-9]+) of ([0-9]+), ([0-9]+) records read");
  std::smatch last;
  for (auto it = std::sregex_iterator(e.err.begin(), e.err.end(), progress);
       it != std::sregex_iterator(); ++it)
    last = *it;
  ASSERT_FALSE(last.empty()) << "no progress line in " << e.err;
  EXPECT_EQ(std::stoi(last[2]), 100);
  EXPECT_LT(std::stoi(last[1]), 20) << "the call went on after its reports could not be written";

  for (const auto &[r, files] : written)
    EXPECT_EQ(contents_below(at("mnt/run" + std::to_string(r))), files) << "run " << r;
  EXPECT_EQ(files_below(at("mnt/run" + std::to_string(run))), strings{});
  EXPECT_EQ(disk_->free_bytes(), free_before) << "the temporary files' space is given back";
}

INSTANTIATE_TEST_SUITE_P(engines, full_disk_report, ::testing::Values("batch", "sequential"));

// A pipe's bytes are kept in a temporary file in TMPDIR as they arrive. A
// TMPDIR that is full, or that fills up while the pipe is read, ends the
// run as an input error naming the directory and the system's words, with
// no report and the space given back; a TMPDIR where no file can be made
// leaves the pipe in memory, its reports those of the file.
enum class spill_room { full, fills_up, no_directory };

struct spill_case {
  const char *what;
  spill_room room;
};

const spill_case spill_cases[] = {
    {"full", spill_room::full},
    {"fills up", spill_room::fills_up},
    {"no such directory", spill_room::no_directory},
};

void PrintTo(const spill_case &c, std::ostream *os) { *os << c.what; }

class full_disk_pipe : public full_disk, public ::testing::WithParamInterface<spill_case> {};

TEST_P(full_disk_pipe, EndsTheRunNamingTheTemporaryDirectory) {
  const spill_case &c = GetParam();
  // Some 1.5 MB of records, far more than the file system holds.
  generate("source.dat", 2000, 5);
  ASSERT_GT(fs::file_size(at("source.dat")), 4 * disk_->free_bytes());
  if (c.room == spill_room::full) {
    // Filled to its last block.
    std::FILE *filler = std::fopen(at("mnt/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    ASSERT_EQ(disk_->free_bytes(), 0u);
  }
  const std::uint64_t free_before = disk_->free_bytes();
  const std::string tmpdir = at(c.room == spill_room::no_directory ? "missing" : "mnt");

  test_support::child_setup setup = tool(
      "/bin/sh", {"-c", "cat source.dat | \"" + std::string(ZACC_REPORT_TOOL) + "\" - -o out"});
  setup.env = {{"TMPDIR", tmpdir}};
  const ended e = run_bounded(setup, std::chrono::seconds(60));
  ASSERT_TRUE(e.in_time);
  if (c.room == spill_room::no_directory) {
    ASSERT_EQ(e.end.status, 0) << e.err;
    const ended f = run_bounded(tool(ZACC_REPORT_TOOL, {"source.dat", "-o", "file-out"}),
                                std::chrono::seconds(60));
    ASSERT_EQ(f.end.status, 0) << f.err;
    EXPECT_EQ(contents_below(at("out")), contents_below(at("file-out")));
    return;
  }
  EXPECT_EQ(e.end.status, 2) << e.err;
  EXPECT_EQ(e.err,
            "zacc-report: standard input: temporary file in " + tmpdir + ": " + no_space + "\n");
  EXPECT_FALSE(fs::exists(at("out"))) << "no report";
  EXPECT_EQ(disk_->free_bytes(), free_before) << "the temporary file's space is given back";
}

INSTANTIATE_TEST_SUITE_P(table, full_disk_pipe, ::testing::ValuesIn(spill_cases));

#ifdef ZACC_TEST_COMPRESSION
// A compressed file's content is kept in a temporary file in TMPDIR while
// the survey decompresses it, for the reports' pass. A TMPDIR that is full,
// that fills up while the content is kept (before its last block, or at
// it), or where no file can be made, has the content decompressed again
// instead: the run is the plain file's all the same, and whatever was kept
// is given back at once.
enum class keep_room { full, half, all_but_the_last_block, enough, no_directory };

struct keep_case {
  const char *what;
  keep_room room;
};

const keep_case keep_cases[] = {
    {"full", keep_room::full},
    {"fills_up", keep_room::half},
    {"fills_up_at_its_last_block", keep_room::all_but_the_last_block},
    {"room_enough", keep_room::enough},
    {"no_such_directory", keep_room::no_directory},
};

class full_disk_keep : public full_disk, public ::testing::WithParamInterface<keep_case> {};

TEST_P(full_disk_keep, ReportsAsThePlainFileAndGivesTheSpaceBack) {
  const keep_case &c = GetParam();
  // Some 20 MB: several of the 4 MiB blocks the content is kept in, and a
  // last one of more than 1 MiB.
  generate("source.dat", 14000, 20);
  std::ifstream in(at("source.dat"), std::ios::binary);
  const std::vector<unsigned char> plain{std::istreambuf_iterator<char>(in), {}};
  constexpr std::size_t block = std::size_t{4} << 20;
  ASSERT_GT(plain.size(), 3 * block);
  ASSERT_GT(plain.size() % block, std::size_t{1} << 20);
  const std::vector<unsigned char> packed = platform_test::zstd(plain);
  std::ofstream(at("source.zst"), std::ios::binary)
      .write(reinterpret_cast<const char *>(packed.data()),
             static_cast<std::streamsize>(packed.size()));

  std::size_t room = 256 << 10;
  if (c.room == keep_room::half) room = plain.size() / 2;
  if (c.room == keep_room::all_but_the_last_block) room = plain.size() / block * block + block / 4;
  if (c.room == keep_room::enough) room = 2 * plain.size();
  disk_.reset();
  disk_ = std::make_unique<small_file_system>(at("mnt"), std::to_string(room >> 10) + "k");
  if (!disk_->ok()) GTEST_SKIP() << disk_->why();
  if (c.room == keep_room::full) {
    std::FILE *filler = std::fopen(at("mnt/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string page(4096, 'x');
    while (std::fwrite(page.data(), 1, page.size(), filler) == page.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    ASSERT_EQ(disk_->free_bytes(), 0u);
  }
  const std::uint64_t free_before = disk_->free_bytes();

  const ended p = run_bounded(tool(ZACC_REPORT_TOOL, {"source.dat", "-o", "plain-out"}),
                              std::chrono::seconds(120));
  ASSERT_EQ(p.end.status, 0) << p.err;
  test_support::child_setup setup = tool(ZACC_REPORT_TOOL, {"source.zst", "-o", "out"});
  setup.env = {{"TMPDIR", at(c.room == keep_room::no_directory ? "missing" : "mnt")}};
  const ended e = run_bounded(setup, std::chrono::seconds(120));
  ASSERT_TRUE(e.in_time);
  EXPECT_EQ(e.end.status, 0) << e.err;
  EXPECT_EQ(e.err, p.err);
  EXPECT_EQ(contents_below(at("out")), contents_below(at("plain-out")));
  EXPECT_EQ(disk_->free_bytes(), free_before) << "nothing left in TMPDIR";
}

INSTANTIATE_TEST_SUITE_P(table, full_disk_keep, ::testing::ValuesIn(keep_cases),
                         [](const auto &info) { return std::string(info.param.what); });
#endif

// zacc-acct's outputs into the full file system: generate of a file far
// larger than it, build of JSON lines that never end, dump of records that
// never end into a file there. Each must stop by itself (the input does
// not), replace nothing and leave no temporary.
enum class acct_output { generate, build, dump };

struct acct_case {
  const char *what;
  acct_output kind;
};

const acct_case acct_cases[] = {
    {"generate", acct_output::generate},
    {"build", acct_output::build},
    {"dump", acct_output::dump},
};

void PrintTo(const acct_case &c, std::ostream *os) { *os << c.what; }

class full_disk_acct : public full_disk, public ::testing::WithParamInterface<acct_case> {};

TEST_P(full_disk_acct, StopsAtTheFirstFailedWriteAndReplacesNothing) {
  const acct_case &c = GetParam();
  generate("source.dat", 200, 5);
  {
    const ended d =
        run_bounded(tool(ZACC_ACCT_TOOL, {"dump", "source.dat"}), std::chrono::seconds(60));
    ASSERT_EQ(d.end.status, 0) << d.err;
    fs::rename(at("tool.out"), at("source.jsonl"));
  }

  // Earlier outputs: files that fit.
  std::map<std::string, std::string> earlier;
  for (int k = 1; k <= 3; ++k) {
    const std::string name = "mnt/earlier" + std::to_string(k) + ".acct";
    const ended g = run_bounded(tool(ZACC_ACCT_TOOL, {"generate", "--records", "20", "--ids", "2",
                                                      "--seed", std::to_string(k), "-o", name}),
                                std::chrono::seconds(60));
    ASSERT_EQ(g.end.status, 0) << g.err;
    earlier[name] = read_file(at(name));
  }
  const std::uint64_t free_before = disk_->free_bytes();

  const std::string target = "mnt/earlier2.acct";
  std::unique_ptr<fifo_feeder> feeder;
  test_support::child_setup setup;
  std::string output_name = target;
  switch (c.kind) {
    case acct_output::generate:
      setup =
          tool(ZACC_ACCT_TOOL, {"generate", "--records", "1000000000", "--ids", "5", "-o", target});
      break;
    case acct_output::build:
      feeder = std::make_unique<fifo_feeder>(at("lines.fifo"), read_file(at("source.jsonl")));
      setup = tool(ZACC_ACCT_TOOL, {"build", "lines.fifo", "-o", target});
      break;
    case acct_output::dump:
      feeder = std::make_unique<fifo_feeder>(at("records.fifo"), read_file(at("source.dat")));
      setup = tool(ZACC_ACCT_TOOL, {"dump", "records.fifo"});
      setup.stdout_path = at("mnt/dump.jsonl");
      output_name = "standard output";
      break;
  }
  if (feeder) {
    ASSERT_TRUE(feeder->made());
  }
  const ended e = run_bounded(setup, std::chrono::seconds(60));
  ASSERT_TRUE(e.in_time) << "it went on writing into a full file system";
  EXPECT_EQ(e.end.status, 3) << e.err;
  EXPECT_TRUE(fault_test::one_line_saying(e.err, output_name + ": write error: " + no_space))
      << e.err;
  if (feeder) {
    feeder->stop();
    EXPECT_TRUE(feeder->reader_gone()) << "the tool stopped reading only when it ended";
  }

  if (c.kind == acct_output::dump) {
    // Standard output is the shell's file: written as far as it went.
    EXPECT_GT(fs::file_size(at("mnt/dump.jsonl")), 0u);
    fs::remove(at("mnt/dump.jsonl"));
  }
  for (const auto &[name, bytes] : earlier) EXPECT_EQ(read_file(at(name)), bytes) << name;
  strings names;
  for (const auto &[name, bytes] : earlier) names.push_back(name.substr(4));
  EXPECT_EQ(files_below(at("mnt")), names) << "no temporary file";
  EXPECT_EQ(disk_->free_bytes(), free_before);
}

INSTANTIATE_TEST_SUITE_P(outputs, full_disk_acct, ::testing::ValuesIn(acct_cases),
                         [](const auto &info) { return std::string(info.param.what); });

#else
TEST(full_disk, SkippedHere) { GTEST_SKIP() << "no file system of the test's own to fill here"; }
#endif

}  // namespace
}  // namespace zacc::testing
