// zacc-report on an accounting file that grows while it is read, as the
// engine's file does while runs end: a writer process appends records, each
// frame in two writes with pauses between, while the tool reports on the
// file over and over with both engines. Each report must be the report of
// the file as it was at some moment of the run, cut back to whole records:
// never a mix of records the tool saw and records appended later, never a
// period the reports do not cover, never a crash or a bus error. A run that
// opened the file with a frame half written says so in one line naming that
// frame's offset, and exits 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "tools_report/tool_runner.h"
#include "zacc/format/framing.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

const strings report_names{"detail.txt", "diagnostic.txt", "progress.txt", "summary.txt"};
const strings engines{"batch", "sequential"};

// Rounds stop at whichever comes first. The writer takes at least some
// 13 s over its records (8 ms on average after each of a frame's two
// writes), so that it outlasts the rounds of a fast build; where the tool
// runs slowly (sanitizers, a loaded machine) it writes more slowly, so that
// the rounds still number a few dozen (see writer_pause_us).
constexpr int max_rounds = 300;
// Writers over the records, each slower than the one before, while the
// rounds are too few.
constexpr int writer_sessions = 4;
constexpr int source_records = 800;
constexpr int writer_max_pause_us = 16000;
// The slowest writer: a minute over the records.
constexpr int writer_slowest_pause_us = 75000;

// The writer's longest pause for rounds of two tool runs and, mostly, two
// more for the reports of prefixes, each run taking `run_seconds`: it
// outlasts some eight rounds. Under an emulator, where a round takes
// seconds, it stays at its fastest: one round is enough there.
int writer_pause_us(double run_seconds) {
#ifdef _WIN32
  static_cast<void>(run_seconds);
  return writer_max_pause_us;
#else
  const double writer_seconds = 8 * 4 * run_seconds;
  return std::clamp(static_cast<int>(writer_seconds * 1e6 / source_records), writer_max_pause_us,
                    writer_slowest_pause_us);
#endif
}

// The growing file alone, or as the last of several files (monthly files,
// the current month's still being written), after a file of an earlier
// year.
struct growing_case {
  const char *what;
  bool after_another_file;
};

const growing_case growing_cases[] = {{"alone", false}, {"after_another_file", true}};

class growing_file : public ::testing::TestWithParam<growing_case> {
 protected:
  void SetUp() override { dir_ = make_temp_directory(); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string at(const std::string &name) const { return dir_ + "/" + name; }

  tool_result report(const std::string &file, const std::string &engine,
                     const std::string &out) const {
    run_options o;
    o.directory = dir_;
    std::vector<std::string> args{file, "-o", out, "--quiet", "--engine", engine};
    if (GetParam().after_another_file) args.insert(args.begin(), "earlier.dat");
    return run_tool(args, o);
  }

  void generate(const std::vector<std::string> &args) const {
    test_support::child_setup g;
    g.program = ZACC_ACCT_TOOL;
    g.args = args;
    g.args.insert(g.args.begin(), "generate");
    g.stdout_path = at("generate.out");
    g.stderr_path = at("generate.err");
    ASSERT_EQ(test_support::child_process(g).wait().status, 0) << read_file(at("generate.err"));
  }

  // The four reports in `out`, as one text.
  std::string reports_in(const std::string &out) const {
    std::string all;
    for (const std::string &name : report_names)
      all += "== " + name + "\n" + read_file(at(out + "/" + name));
    return all;
  }

  std::string dir_;
};

// The offset after each whole frame of `bytes`, from 0.
std::vector<std::uint64_t> frame_ends(const std::string &bytes) {
  const std::span<const unsigned char> data(reinterpret_cast<const unsigned char *>(bytes.data()),
                                            bytes.size());
  std::vector<std::uint64_t> ends{0};
  for (format::frame f;
       (f = format::read_frame(data, ends.back())).outcome == format::frame_outcome::record;)
    ends.push_back(f.next);
  return ends;
}

// The whole frames inside the first `size` bytes.
std::size_t frames_within(const std::vector<std::uint64_t> &ends, std::uint64_t size) {
  return static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), size) - ends.begin() -
                                  1);
}

std::uint64_t size_of(const std::string &path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

// `err` without the warning of a run that found no run at all (a file read
// before its first record was whole).
std::string without_no_run(std::string err) {
  const std::string warning =
      "zacc-report: warning: the accounting file holds no run: the reports are empty\n";
  if (const auto at = err.find(warning); at != std::string::npos) err.erase(at, warning.size());
  return err;
}

// The offset an "incomplete last record" notice names, or nullopt when
// `err` is empty; anything else fails the test.
std::optional<std::uint64_t> notice_offset(const std::string &err, const std::string &file) {
  if (err.empty()) return std::nullopt;
  const std::string head = "zacc-report: " + file + ": incomplete last record at byte offset ";
  const std::string tail =
      " (a run still being written); the reports cover the records before it\n";
  if (err.rfind(head, 0) != 0 || err.size() <= head.size() + tail.size() ||
      err.compare(err.size() - tail.size(), tail.size(), tail) != 0) {
    ADD_FAILURE() << "unexpected standard error: " << err;
    return std::nullopt;
  }
  return std::stoull(err.substr(head.size(), err.size() - head.size() - tail.size()));
}

TEST_P(growing_file, EveryReportIsThatOfWholeRecordsTheFileHadWhileTheToolRan) {
  // The source of the records: a generated file, whose dates grow with
  // its records, so that every prefix has a period of its own.
  generate({"--records", std::to_string(source_records), "--ids", "6", "--seed", "11", "-o",
            at("source.dat")});
  if (GetParam().after_another_file)
    generate({"--records", "300", "--ids", "4", "--seed", "12", "--from", "2023-01-01", "-o",
              at("earlier.dat")});
  const std::string source = read_file(at("source.dat"));
  const std::vector<std::uint64_t> ends = frame_ends(source);
  ASSERT_EQ(ends.back(), source.size());
  ASSERT_EQ(ends.size(), static_cast<std::size_t>(source_records) + 1);

  // The reports of the first k records, computed when first needed; kept
  // as a hash, since several hundred of them do not fit in memory.
  std::map<std::pair<std::string, std::size_t>, std::size_t> prefix_reports;
  const auto reports_of_prefix = [&](const std::string &engine, std::size_t k) {
    const auto key = std::make_pair(engine, k);
    if (const auto it = prefix_reports.find(key); it != prefix_reports.end()) return it->second;
    write_text(at("prefix.dat"), source.substr(0, ends[k]));
    const tool_result r = report("prefix.dat", engine, "prefix");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(without_no_run(r.err), "");
    const std::size_t h = std::hash<std::string>{}(reports_in("prefix"));
    prefix_reports.emplace(key, h);
    return h;
  };

  // The whole file's reports, timed: how fast the tool runs here sets the
  // writer's pace.
  const auto timed_from = std::chrono::steady_clock::now();
  for (const std::string &engine : engines) reports_of_prefix(engine, ends.size() - 1);
  const double run_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - timed_from).count() /
      static_cast<double>(engines.size());
  int rounds = 0, mid_frame = 0, at_boundary = 0;
  // A machine that slows down after the timing above can let the writer
  // finish before the rounds mean anything: the file then grows again from
  // nothing, the writer twice as slow, a few times at most.
#ifdef _WIN32
  const auto enough = [&] { return rounds >= 1; };
#else
  const auto enough = [&] { return rounds >= 5 && mid_frame > 0 && at_boundary > 0; };
#endif
  for (int session = 0, pause_us = writer_pause_us(run_seconds);
       session < writer_sessions && !HasFailure() && (session == 0 || !enough());
       ++session, pause_us *= 2) {
    fs::remove(at("stop"));
    // The writer spends about source_records * pause_us on the records.
    const auto round_time = std::chrono::microseconds(std::int64_t{source_records} * pause_us) +
                            std::chrono::seconds(2);

    write_text(at("growing.dat"), "");
    test_support::child_setup w;
    w.program = ZACC_GROWING_WRITER;
    w.args = {at("source.dat"), at("growing.dat"), at("stop"), std::to_string(pause_us), "5"};
    w.stdout_path = at("writer.out");
    w.stderr_path = at("writer.err");
    test_support::child_process writer(w);
    // Told to stop however the test ends, before it is waited for.
    struct stop_writer {
      std::string file;
      ~stop_writer() { write_text(file, ""); }
    } const stopper{at("stop")};

    const auto stop_at = std::chrono::steady_clock::now() + round_time;
    while (rounds < max_rounds && std::chrono::steady_clock::now() < stop_at &&
           size_of(at("growing.dat")) < source.size() && !HasFailure()) {
      for (const std::string &engine : engines) {
        SCOPED_TRACE("round " + std::to_string(rounds) + ", engine " + engine);
        const std::uint64_t before = size_of(at("growing.dat"));
        const tool_result r = report("growing.dat", engine, "round");
        const std::uint64_t after = size_of(at("growing.dat"));
        ASSERT_EQ(r.signal, 0) << r.err;
        ASSERT_EQ(r.status, 0) << r.err;
        const std::size_t got = std::hash<std::string>{}(reports_in("round"));

        // The file the tool opened had between `before` and `after` bytes.
        std::size_t first = frames_within(ends, before), last = frames_within(ends, after);
        if (const auto offset = notice_offset(without_no_run(r.err), "growing.dat")) {
          // Opened with the frame at `offset` half written: its reports are
          // those of the frames before it.
          const auto k =
              static_cast<std::size_t>(std::find(ends.begin(), ends.end(), *offset) - ends.begin());
          ASSERT_LT(k, ends.size()) << "the notice names no frame boundary: " << r.err;
          ASSERT_TRUE(k >= first && k <= last)
              << r.err << " with the file between " << before << " and " << after << " bytes";
          first = last = k;
          ++mid_frame;
        } else {
          ++at_boundary;
        }
        bool matched = false;
        for (std::size_t k = first; k <= last && !matched; ++k)
          matched = reports_of_prefix(engine, k) == got;
        ASSERT_TRUE(matched) << "the reports are those of no prefix of " << first << " to " << last
                             << " whole records";
      }
      ++rounds;
    }

    write_text(at("stop"), "");
    const test_support::child_end end = writer.wait();
    EXPECT_EQ(end.status, 0) << read_file(at("writer.err"));
    const std::string grown = read_file(at("growing.dat"));
    EXPECT_EQ(grown, source.substr(0, grown.size()));
    EXPECT_EQ(frame_ends(grown).back(), grown.size()) << "the writer stops between frames";
  }

#ifdef _WIN32
  // Under an emulator a round takes seconds: one must have been done, and
  // a handful of rounds need not meet both ways of finding the file; the
  // native build is the one that shows both.
  EXPECT_GE(rounds, 1) << "too few rounds to mean anything";
#else
  EXPECT_GE(rounds, 5) << "too few rounds to mean anything";
  // Both ways of finding the file happened.
  EXPECT_GT(mid_frame, 0);
  EXPECT_GT(at_boundary, 0);
#endif
  RecordProperty("rounds", rounds);
  std::printf("%d rounds: %d opened mid-frame, %d at a frame boundary\n", rounds, mid_frame,
              at_boundary);
}

INSTANTIATE_TEST_SUITE_P(table, growing_file, ::testing::ValuesIn(growing_cases),
                         [](const auto &info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zacc::testing
