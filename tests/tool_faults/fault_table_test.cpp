// zacc-report on 3,000 identifiers with four threads, with faults injected
// by a preloaded shim (fault_shim.cpp): spill files that cannot be read
// back, a short write and then a full disk on a spill file, an allocation
// that fails after the Nth thread start, thread starts that fail. Each row
// runs with the text reports alone and with the figures (JSON, CSV with
// runs.csv) beside them. A run that fails exits 3 or 4 with one line saying
// what failed, replaces no output (the old files stay as they were, no
// temporary file stays beside them) and leaves nothing in TMPDIR; it never
// ends by a signal. Where the library's fallbacks take a fault (fewer
// threads, sequential passes after no memory for the one pass), the run
// completes with the outputs of a run without it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/compress.h"
#include "support/child_process.h"
#include "tool_faults/fault_support.h"
#include "tools_report/tool_runner.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;
using knobs = std::vector<std::pair<std::string, std::string>>;

#ifdef __linux__

// Files below a directory by name, each by its size and a hash of its bytes.
using digest = std::map<std::string, std::pair<std::size_t, std::size_t>>;

digest digest_below(const std::string &dir) {
  digest d;
  for (const std::string &name : files_below(dir)) {
    if (name.back() == '/') {
      d[name] = {0, 0};
      continue;
    }
    const std::string bytes = read_file(dir + "/" + name);
    d[name] = {bytes.size(), std::hash<std::string>{}(bytes)};
  }
  return d;
}

enum class mode { text, figures };

strings output_args(mode m, const std::string &out) {
  if (m == mode::text) return {"-o", out};
  return {"-o", out, "--json", out + "/figures.json", "--csv", out + "/csv", "--csv-runs"};
}

// What every run finds in its output directory before it starts.
const strings old_files{"detail.txt", "diagnostic.txt", "figures.json", "progress.txt",
                        "summary.txt"};

struct fault_row {
  const char *name;
  knobs set;
  // The one line of a run that fails, after "zacc-report: ", with TMP for
  // the temporary directory; null: the run may also complete.
  const char *message;
};

struct ended {
  test_support::child_end end;
  bool in_time = true;
  std::string err;
};

class fault_table : public ::testing::TestWithParam<fault_row> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(make_temp_directory());
    setup_error_ = new std::string;
    const ended g = run(ZACC_ACCT_TOOL,
                        {"generate", "--records", "30000", "--ids", "3000", "-o", at("ids.acct")},
                        {}, at("generate.tmp"));
    references_ = new std::map<mode, digest>;
    generated_ = g.end.status == 0;
    if (!generated_) *setup_error_ = g.err;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (dir_) fs::remove_all(*dir_, ec);
    delete dir_;
    delete references_;
    delete setup_error_;
    setup_error_ = nullptr;
    dir_ = nullptr;
    references_ = nullptr;
  }

  static std::string at(const std::string &name) { return *dir_ + "/" + name; }
  // The outputs of a run without a fault, made when first asked for.
  static const digest &reference(mode m) {
    if (!references_->count(m)) {
      const std::string out = at(m == mode::text ? "ref-text" : "ref-figures");
      const ended e = run(ZACC_REPORT_TOOL, with_input(output_args(m, out)), {}, at("ref.tmp"));
      EXPECT_EQ(e.end.status, 0) << e.err;
      (*references_)[m] = digest_below(out);
    }
    return references_->at(m);
  }
  static strings with_input(strings args) {
    args.insert(args.begin(), {at("ids.acct"), "-j", "4", "-q"});
    return args;
  }

  // Runs a tool with the shim preloaded and `set`, TMPDIR `tmp`; kills it
  // after two minutes.
  static ended run(const char *program, strings args, const knobs &set, const std::string &tmp) {
    fs::create_directories(tmp);
    test_support::child_setup s;
    s.program = program;
    s.args = std::move(args);
    s.directory = *dir_;
    s.unset = {"ZACC_SITE_ID", "ZACC_TODAY", "TERM"};
    s.env = set;
    s.env.emplace_back("TMPDIR", tmp);
    s.env.emplace_back("ZACC_FAULT_SPILL_DIR", tmp);
    s.env.emplace_back("LD_PRELOAD", ZACC_FAULT_SHIM);
    // The shim comes before the sanitizers' runtime in an ASan build.
    const char *asan = std::getenv("ASAN_OPTIONS");
    s.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                           "verify_asan_link_order=0");
    s.stdout_path = *dir_ + "/tool.out";
    s.stderr_path = *dir_ + "/tool.err";
    ended e;
    {
      test_support::child_process child(s);
      fault_test::deadline d(child.id(), std::chrono::seconds(120));
      e.end = child.wait();
      e.in_time = d.finished();
    }
    e.err = read_file(s.stderr_path);
    return e;
  }

  static std::string *dir_;
  static std::map<mode, digest> *references_;
  static bool generated_;  // the accounting file was made
  static std::string *setup_error_;
};

std::string *fault_table::dir_ = nullptr;
std::map<mode, digest> *fault_table::references_ = nullptr;
bool fault_table::generated_ = false;
std::string *fault_table::setup_error_ = nullptr;

std::string replaced(std::string text, const std::string &what, const std::string &with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.replace(at, what.size(), with);
    at += with.size();
  }
  return text;
}

TEST_P(fault_table, EndsCleanlyReplacingNothingAndLeavingNoTemporaryFile) {
  ASSERT_TRUE(generated_) << "zacc-acct generate failed: " << *setup_error_;
  const fault_row &row = GetParam();
  std::string first_failure;
  for (mode m : {mode::text, mode::figures}) {
    SCOPED_TRACE(m == mode::text ? "text reports" : "text reports and figures");
    const std::string out = at(std::string("out-") + row.name);
    const std::string tmp = at(std::string("tmp-") + row.name);
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::remove_all(tmp, ec);
    fs::create_directories(out);
    for (const std::string &f : old_files) write_text(out + "/" + f, "old " + f + "\n");
    const digest old = digest_below(out);

    const ended e = run(ZACC_REPORT_TOOL, with_input(output_args(m, out)), row.set, tmp);
    ASSERT_TRUE(e.in_time) << "still running after two minutes";
    ASSERT_EQ(e.end.signal, 0) << "ended by signal " << e.end.signal << "; " << e.err;
    EXPECT_TRUE(files_below(tmp).empty()) << "left in TMPDIR: " << files_below(tmp).size();

    if (e.end.status == 0 && row.message == nullptr) {
      // The fault was taken by a fallback: the outputs of a run without it.
      digest want = reference(m);
      for (const std::string &f : old_files)
        if (!want.count(f)) want[f] = old.at(f);
      EXPECT_TRUE(digest_below(out) == want) << "outputs differ from a run without the fault";
      continue;
    }
    EXPECT_TRUE(e.end.status == 3 || e.end.status == 4) << "exit " << e.end.status << "; " << e.err;
    EXPECT_TRUE(digest_below(out) == old) << "an output was replaced or left behind";
    if (row.message != nullptr) {
      EXPECT_EQ(e.err,
                "zacc-report: " + replaced(replaced(row.message, "TMP", tmp), "OUT", out) + "\n");
    } else {
      EXPECT_EQ(e.err, "zacc-report: out of memory\n");
    }
    // One failure, one outcome, whatever the outputs.
    const std::string said = std::to_string(e.end.status) + " " + e.err;
    if (first_failure.empty()) {
      first_failure = said;
    } else if (row.message != nullptr) {
      EXPECT_EQ(said, first_failure);
    }
  }
}

std::vector<fault_row> rows() {
  std::vector<fault_row> r{
      {"spill_reads_fail",
       {{"ZACC_FAULT_SPILL_READ_FAILS", "1"}},
       "temporary file in TMP: Input/output error"},
      {"spill_reads_fail_after_some",
       {{"ZACC_FAULT_SPILL_READ_FAILS", "40"}},
       "temporary file in TMP: Input/output error"},
      // Half of the first 1 MiB write lands, then the disk is full, then
      // room comes back: nothing may be written after the short write.
      {"short_spill_write_then_full",
       {{"ZACC_FAULT_SPILL_ROOM", "524288"}},
       "temporary file in TMP: No space left on device"},
      // Sections laid into the report files by offset: where the system
      // will not copy from a spill file, the bytes are read and written back;
      // a short write at an offset, then a full disk, fails the report.
      {"copy_file_range_fails", {{"ZACC_FAULT_COPY_RANGE_FAILS", "1"}}, nullptr},
      {"short_write_at_an_offset_then_full",
       {{"ZACC_FAULT_PLACED_NAME", "detail"}, {"ZACC_FAULT_PLACED_ROOM", "100000"}},
       "OUT/detail.txt: No space left on device"},
      {"every_thread_start_fails",
       {{"ZACC_FAULT_START_FAILS", "1"}, {"ZACC_FAULT_START_FAILS_ON", "1"}},
       nullptr},
  };
  // With four threads the starts are the survey's (1 to 4), the making of
  // the works (5 to 7), the lanes (8 to 11), the teller (12, with the
  // figures) and the threads that lay the sections into the report files
  // (12 or 13 on): some of each.
  static std::vector<std::string> names;
  names.reserve(64);
  for (const char *t : {"2", "6", "9", "11", "12", "14"}) {
    names.push_back(std::string("thread_start_") + t + "_fails");
    r.push_back({names.back().c_str(), {{"ZACC_FAULT_START_FAILS", t}}, nullptr});
  }
  for (const char *t : {"1", "3", "5", "7", "8", "10", "12", "13", "15"}) {
    names.push_back(std::string("allocation_") + t + "_after_thread_start_" + t + "_fails");
    r.push_back({names.back().c_str(),
                 {{"ZACC_FAULT_NEW_AFTER_START", t}, {"ZACC_FAULT_NEW_NTH", t}},
                 nullptr});
  }
  for (const char *t : {"2", "9", "14"}) {
    names.push_back(std::string("allocation_100_after_thread_start_") + t + "_fails");
    r.push_back({names.back().c_str(),
                 {{"ZACC_FAULT_NEW_AFTER_START", t}, {"ZACC_FAULT_NEW_NTH", "100"}},
                 nullptr});
  }
  return r;
}

#ifdef ZACC_TEST_COMPRESSION
// The same file as zstd: its content decompressed ahead of the survey's
// reading and kept in TMPDIR by two writers for the reports' pass, with
// those threads' starts and the allocations after them failing. Each fault
// is taken by a fallback (the reading decompresses, the caller writes, the
// content is decompressed again) or ends the run cleanly; nothing is left
// in TMPDIR either way.
class compressed_fault_table : public fault_table {
 protected:
  static void SetUpTestSuite() {
    fault_table::SetUpTestSuite();
    if (generated_) compress(at("ids.acct"), at("ids.zst"));
  }
  // Writes `to`, the file `from` as zstd.
  static void compress(const std::string &from, const std::string &to) {
    std::ifstream in(from, std::ios::binary);
    const std::vector<unsigned char> plain{std::istreambuf_iterator<char>(in), {}};
    const std::vector<unsigned char> packed = platform_test::zstd(plain);
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char *>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
  }
};

TEST_P(compressed_fault_table, TakesTheFaultOrEndsCleanlyLeavingNothingInTmpdir) {
  ASSERT_TRUE(generated_) << "zacc-acct generate failed: " << *setup_error_;
  const fault_row &row = GetParam();
  const std::string out = at(std::string("zst-out-") + row.name);
  const std::string tmp = at(std::string("zst-tmp-") + row.name);
  fs::create_directories(out);
  strings args = output_args(mode::text, out);
  args.insert(args.begin(), {at("ids.zst"), "-j", "4", "-q"});
  const ended e = run(ZACC_REPORT_TOOL, args, row.set, tmp);
  ASSERT_TRUE(e.in_time) << "still running after two minutes";
  ASSERT_EQ(e.end.signal, 0) << "ended by signal " << e.end.signal << "; " << e.err;
  EXPECT_TRUE(files_below(tmp).empty()) << "left in TMPDIR: " << files_below(tmp).size();
  if (e.end.status == 0) {
    EXPECT_TRUE(digest_below(out) == reference(mode::text))
        << "outputs differ from the plain file's without the fault";
    return;
  }
  EXPECT_TRUE(e.end.status == 3 || e.end.status == 4) << "exit " << e.end.status << "; " << e.err;
  EXPECT_EQ(e.err, "zacc-report: out of memory\n");
  EXPECT_TRUE(files_below(out).empty()) << "no output";
}

std::vector<fault_row> compressed_rows() {
  std::vector<fault_row> r{{"every_thread_start_fails",
                            {{"ZACC_FAULT_START_FAILS", "1"}, {"ZACC_FAULT_START_FAILS_ON", "1"}},
                            nullptr}};
  // The first starts are the kept file's writers and the decompressing
  // ahead, in the order the survey's reading meets them.
  static std::vector<std::string> names;
  names.reserve(16);
  for (const char *t : {"1", "2", "3"}) {
    names.push_back(std::string("thread_start_") + t + "_fails");
    r.push_back({names.back().c_str(), {{"ZACC_FAULT_START_FAILS", t}}, nullptr});
    names.push_back(std::string("allocation_1_after_thread_start_") + t + "_fails");
    r.push_back({names.back().c_str(),
                 {{"ZACC_FAULT_NEW_AFTER_START", t}, {"ZACC_FAULT_NEW_NTH", "1"}},
                 nullptr});
  }
  return r;
}

// Every allocation of a run failing in turn, as a machine out of memory
// would fail it: the run either takes the fault and writes what a run
// without it writes, or ends with "out of memory", exit 4 and no output
// but the whole answer; never a signal, never other figures. The allocations before main (the
// runtime's and the libraries' static objects) end any program and are
// skipped: the sweep starts at the first one a failing run survives.
// Under AddressSanitizer a run takes ten times as long: every fifth
// allocation there, each one in the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long sweep_step = 5;
#else
constexpr long long sweep_step = 1;
#endif

class allocation_sweep : public compressed_fault_table {};

TEST_F(allocation_sweep, EveryAllocationFailingInTurnIsTakenOrEndsTheRunCleanly) {
  ASSERT_TRUE(generated_) << "zacc-acct generate failed: " << *setup_error_;
  const ended g =
      run(ZACC_ACCT_TOOL,
          {"generate", "--records", "1500", "--ids", "4", "--seed", "2", "-o", at("small.acct")},
          {}, at("generate.tmp"));
  ASSERT_EQ(g.end.status, 0) << g.err;
  compress(at("small.acct"), at("small.zst"));
  const struct {
    const char *program, *name;
    std::function<strings(const std::string &out)> args;
  } tools[] = {
      {ZACC_REPORT_TOOL, "zacc-report",
       [](const std::string &out) { return strings{at("small.zst"), "-q", "-j", "2", "-o", out}; }},
      {ZACC_ACCT_TOOL, "zacc-acct",
       [](const std::string &out) {
         return strings{"usage", at("small.zst"), "--csv", "--output", out + "/usage.csv"};
       }},
  };
  for (const auto &tool : tools) {
    const std::string tmp = at(std::string("sweep-tmp-") + tool.name);
    const std::string ref = at(std::string("sweep-ref-") + tool.name);
    fs::create_directories(ref);
    const ended r = run(tool.program, tool.args(ref), {}, tmp);
    ASSERT_EQ(r.end.status, 0) << r.err;
    const digest want = digest_below(ref);
    long long taken = 0, ended_cleanly = 0, in_a_row = 0;
    bool in_main = false;
    for (long long n = 1; n < 20000 && in_a_row < 50; n += in_main ? sweep_step : 1) {
      const std::string out = at(std::string("sweep-out-") + tool.name);
      fs::remove_all(out);
      fs::create_directories(out);
      const ended e =
          run(tool.program, tool.args(out), {{"ZACC_FAULT_NEW_NTH", std::to_string(n)}}, tmp);
      ASSERT_TRUE(e.in_time) << tool.name << " allocation " << n << ": still running";
      if (!in_main && e.end.signal != 0) continue;  // before main
      in_main = true;
      ASSERT_EQ(e.end.signal, 0) << tool.name << " allocation " << n << ": signal " << e.end.signal
                                 << "; " << e.err;
      EXPECT_TRUE(files_below(tmp).empty()) << tool.name << " allocation " << n;
      if (e.end.status == 0) {
        ++taken;
        ++in_a_row;
        ASSERT_TRUE(digest_below(out) == want)
            << tool.name << " allocation " << n << ": exit 0 with other outputs";
        continue;
      }
      in_a_row = 0;
      ++ended_cleanly;
      ASSERT_EQ(e.end.status, 4) << tool.name << " allocation " << n << "; " << e.err;
      ASSERT_EQ(e.err, std::string(tool.name) + ": out of memory\n") << " allocation " << n;
      // Nothing, or (a failure after the answer was whole and in place)
      // the answer itself: never a part of it or other figures.
      ASSERT_TRUE(files_below(out).empty() || digest_below(out) == want)
          << tool.name << " allocation " << n << ": left " << files_below(out).front();
    }
    EXPECT_TRUE(in_main) << tool.name;
    EXPECT_GT(ended_cleanly, 100 / sweep_step) << tool.name << ": the sweep met few allocations";
    EXPECT_EQ(in_a_row, 50) << tool.name << ": the sweep did not reach the run's end";
  }
}

INSTANTIATE_TEST_SUITE_P(table, compressed_fault_table, ::testing::ValuesIn(compressed_rows()),
                         [](const ::testing::TestParamInfo<fault_row> &p) {
                           return std::string(p.param.name);
                         });
#endif

INSTANTIATE_TEST_SUITE_P(table, fault_table, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<fault_row> &p) {
                           return std::string(p.param.name);
                         });

#endif

}  // namespace
}  // namespace zacc::testing
