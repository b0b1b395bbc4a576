// The phases of a call and the record scan, driven on in-memory records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "driver_harness.h"
#include "support/adversarial_records.h"
#include "zacc/format/identifier_kinds.h"

namespace zacc::testing {
namespace {

using namespace accounting;
using namespace format;
using tools::record_builder;

record_builder run_of(const std::string &account, std::int64_t month = 6, std::int64_t day = 15,
                      std::int64_t year = 1999) {
  record_builder r = tools::full_record(month, day, year);
  r.text(f_account_no, account).real(f_it_cpu_seconds, 1.0).real(f_sp_cpu_seconds, 2.0);
  return r;
}

// The runs line of the diagnostic listing, per processed identifier.
std::vector<std::string> runs_lines(const call_result &r) {
  return lines_starting(r.out, diag, "     WITH ");
}

std::string runs_line(std::int64_t runs, std::int64_t abnormal) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "     WITH %6lld TOTAL RUNS,%6lld OF WHICH TERMINATED ABNORMALLY",
                static_cast<long long>(runs), static_cast<long long>(abnormal));
  return buf;
}

// Lines written before the first identifier's first: the opening headers
// and the matrix heading.
std::size_t lines_before_first_identifier(const memory_output &out) {
  std::size_t n = 0;
  while (n < out.lines.size() && out.lines[n].second.rfind("     PROCESSING ID NO", 0) != 0) ++n;
  return n - 1;  // the blank line before the processing line is the identifier's
}

struct period_case {
  const char *what;
  reports::date_triple from, to;
  reports::date_triple record;
  bool inside;
};

TEST(scan, report_period) {
  const period_case cases[] = {
      {"no test when the lower key is 0", {0, 0, 0}, {12, 31, 1999}, {6, 1, 2005}, true},
      {"no test when the upper key is 0", {1, 1, 1999}, {0, 0, 0}, {6, 1, 1990}, true},
      {"first day inside", {3, 5, 1999}, {3, 9, 1999}, {3, 5, 1999}, true},
      {"last day inside", {3, 5, 1999}, {3, 9, 1999}, {3, 9, 1999}, true},
      {"day before", {3, 5, 1999}, {3, 9, 1999}, {3, 4, 1999}, false},
      {"day after", {3, 5, 1999}, {3, 9, 1999}, {3, 10, 1999}, false},
      {"lower above upper", {12, 31, 1999}, {1, 1, 1999}, {6, 1, 1999}, false},
  };
  for (const auto &c : cases) {
    call_setup s;
    s.report_from = c.from;
    s.report_to = c.to;
    const auto r = run_call(s, {run_of("ACC1", c.record[0], c.record[1], c.record[2])});
    EXPECT_EQ(runs_lines(r), std::vector<std::string>{runs_line(c.inside ? 1 : 0, 0)}) << c.what;
  }
}

TEST(scan, record_numbers_count_every_record_of_the_period) {
  call_setup s;
  s.report_from = {1, 1, 1999};
  s.report_to = {12, 31, 1999};
  const auto r =
      run_call(s, {run_of("ACC2"), run_of("ACC1"), run_of("ACC1", 1, 1, 1998), run_of("ACC1")});
  EXPECT_EQ(lines_starting(r.out, diag, "     RECORD NUMBER"),
            (std::vector<std::string>{"     RECORD NUMBER     2", "     RECORD NUMBER     3"}));
}

struct match_case {
  const char *what;
  std::int64_t name_words;
  std::string identifier;
  std::vector<std::string> accounts;  // of the records
  std::int64_t matches;
};

TEST(scan, identifier_match) {
  const match_case cases[] = {
      {"whole words", 2, "ACC1", {"ACC1", "ACC2", "ACC10"}, 1},
      {"first word only", 1, "ACC1", {"ACC1", "ACC1XYZ", "ACC2"}, 2},
      {"count 0 matches every record", 0, "ZZZZ", {"ACC1", "", "B"}, 3},
      {"negative count matches none", -1, "ACC1", {"ACC1"}, 0},
      {"blank identifier reads **BLANK*", 2, "**BLANK*", {"", "ACC1", ""}, 2},
      {"blank with one word compares **BL", 1, "**BLXXXX", {"", "ACC1"}, 1},
      {"a blank name is not a blank record", 2, "", {"", "ACC1"}, 0},
  };
  for (const auto &c : cases) {
    call_setup s;
    s.name_words = c.name_words;
    s.names = {c.identifier};
    std::vector<record_builder> records;
    for (const auto &a : c.accounts) records.push_back(run_of(a));
    const auto r = run_call(s, records);
    EXPECT_EQ(runs_lines(r), std::vector<std::string>{runs_line(c.matches, 0)}) << c.what;
  }
}

TEST(scan, first_record_of_the_period_never_counts_for_the_blank_project) {
  call_setup s;
  s.id_kind = 3;
  s.names = {"**BLANK*"};
  s.report_from = {1, 1, 1999};
  s.report_to = {12, 31, 1999};
  // the record outside the period does not count as the first one
  const auto r = run_call(s, {run_of("A", 1, 1, 1998), run_of("A"), run_of("A")});
  EXPECT_EQ(runs_lines(r), std::vector<std::string>{runs_line(1, 0)});
  EXPECT_EQ(lines_starting(r.out, diag, "     RECORD NUMBER"),
            std::vector<std::string>{"     RECORD NUMBER     2"});
}

TEST(scan, short_records_count_as_matched_but_not_as_runs) {
  record_builder shortrec = tools::short_record("USER01", "", "");
  shortrec.text(f_account_no, "ACC1")
      .integer(f_run_month, 6)
      .integer(f_run_day, 1)
      .integer(f_run_year, 1999);
  call_setup s;
  s.report_from = {1, 1, 1999};
  s.report_to = {12, 31, 1999};
  const auto r = run_call(s, {run_of("ACC1"), shortrec});
  EXPECT_EQ(runs_lines(r), std::vector<std::string>{runs_line(1, 0)});
  EXPECT_EQ(
      lines_starting(r.out, detail, "                  TOTAL NO OF RUNS:"),
      std::vector<std::string>{
          "                  TOTAL NO OF RUNS:     2  ,    0 OF WHICH TERMINATED ABNORMALLY"});
  // no record line for the short record, and no run-log entry
  EXPECT_EQ(lines_starting(r.out, diag, "     RECORD NUMBER").size(), 1u);
  EXPECT_EQ(lines_starting(r.out, detail, "    INPUT FILE NAME:").size(), 1u);
}

TEST(scan, a_record_shorter_than_the_layout_keeps_the_fields_it_does_not_reach) {
  record_builder first = run_of("ACC2");
  first.text(f_input_file_name, "/first/input");
  record_builder second = run_of("ACC1");
  second.text(f_input_file_name, "/second/input").resize(300);  // cuts through input_file_name
  for (bool stable : {true, false}) {
    call_setup s;
    s.stable = stable;
    const auto r = run_call(s, {first, second});
    const auto lines = lines_starting(r.out, detail, "    INPUT FILE NAME: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "    INPUT FILE NAME: /first/input" + std::string(68, ' '));
  }
}

TEST(scan, vfru_taken_as_zero_stays_in_the_buffer_for_a_record_that_does_not_reach_it) {
  record_builder abnormal = run_of("ACC1");
  abnormal.integer(f_sp_return_code, 32).real(f_vfru_used, 9.0);
  record_builder cut = run_of("ACC1");
  cut.real(f_vfru_used, 5.0).resize(700);  // ends before vfru_used
  for (bool stable : {true, false}) {
    call_setup s;
    s.stable = stable;
    const auto r = run_call(s, {abnormal, cut});
    const auto entries = lines_starting(r.out, detail, " 06/15/1999");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].substr(65, 10), "      0.00") << "stable " << stable;
    EXPECT_EQ(
        lines_starting(r.out, detail,
                       "                                                         TOTAL VFRUS:"),
        std::vector<std::string>{
            "                                                         TOTAL VFRUS:       0.00"});
  }
}

TEST(scan, vfru_used_counts_in_the_run_log_total_below_ten_million) {
  struct vfru_case {
    double vfru_used;
    const char *total;  // the run log's TOTAL VFRUS with a run of 2.5 after it
  };
  const vfru_case cases[] = {
      {9999990.0, "9999992.50"},
      {std::nextafter(1.0e7, 0.0), "**********"},
      {1.0e7, "      2.50"},
      {1.0e8, "      2.50"},
  };
  for (const vfru_case &c : cases) {
    record_builder big = run_of("ACC1");
    big.real(f_vfru_used, c.vfru_used);
    record_builder small = run_of("ACC1");
    small.real(f_vfru_used, 2.5);
    const auto r = run_call(call_setup{}, {big, small});
    EXPECT_EQ(
        lines_starting(r.out, detail,
                       "                                                         TOTAL VFRUS:"),
        std::vector<std::string>{
            "                                                         TOTAL VFRUS: " +
            std::string(c.total)})
        << c.vfru_used;
  }
}

TEST(scan, host_word_of_the_last_full_read) {
  record_builder a = run_of("ACC1");
  a.integer(f_host_word, 11);
  record_builder b = run_of("ACC2");
  b.integer(f_host_word, 22);
  record_builder too_short = run_of("ACC3");
  too_short.integer(f_host_word, 33).resize(430);  // does not reach the host word
  call_setup s;
  EXPECT_EQ(run_call(s, {a, b, too_short}).host_word, 22);
  s.selected = {0};
  EXPECT_EQ(run_call(s, {a, b}).host_word, -7) << "nothing read, nothing stored";
}

TEST(driver, nothing_of_a_call_shows_in_the_next) {
  call_setup s;
  record_builder big = run_of("ACC1");
  big.integer(f_it_return_code, 32).element(f_characteristics, 0, 500);
  std::vector<std::vector<unsigned char>> first = bytes_of({big, run_of("ACC1"), run_of("ACC1")});
  std::vector<std::vector<unsigned char>> second = bytes_of({run_of("ACC1")});
  call_result twice;
  run_call(s, first, twice);
  twice.out.lines.clear();
  run_call(s, second, twice);
  call_result once;
  run_call(s, second, once);
  EXPECT_EQ(twice.out.lines, once.out.lines);
}

TEST(driver, no_identifier_selected_writes_headers_and_the_zero_count_only) {
  call_setup s;
  s.names = {"ACC1", "ACC2"};
  s.order = {1, 2};
  s.selected = {0, 0};
  const auto r = run_call(s, {run_of("ACC1")});
  EXPECT_TRUE(r.out.lines_of(detail).empty());
  const auto progress_lines = r.out.lines_of(progress);
  ASSERT_EQ(progress_lines.size(), 7u);  // 5 header lines, the count, a blank line
  EXPECT_EQ(progress_lines[5], "          TOTAL OF    0 TRANSACTION RECORDS");
  EXPECT_EQ(progress_lines[6], "");
  EXPECT_EQ(r.out.lines_of(summary).size(), 12u);  // header and matrix heading
}

TEST(driver, shared_progress_and_diagnostic_unit_gets_both_lines_in_order) {
  call_setup s;
  s.units.progress = diag;
  record_builder bad = run_of("ACC1");
  bad.integer(f_run_type_code, 0);
  const auto r = run_call(s, {bad});
  const auto lines = r.out.lines_of(diag);
  // after two opening headers
  const std::vector<std::string> want{
      "",
      "",
      "     PROCESSING ID NO   1 NAME = ACC1    ",
      "     PROCESSING ID NO   1 NAME = ACC1    ",
      "     POSSIBLE GARBAGE RECORD, RECORD NUMBER IS     1, IRN IS     0",
      "     POSSIBLE GARBAGE RECORD, RECORD NUMBER IS     1, IRN IS     0",
      runs_line(1, 0),
      runs_line(1, 0),
      "          TOTAL OF    0 TRANSACTION RECORDS",
      "          TOTAL OF    0 TRANSACTION RECORDS",
      "",
  };
  ASSERT_EQ(lines.size(), 10u + want.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()), want);
}

// The identifier's block clears a minimum still at the empty value before
// the merge, so an accepted 99999999 ends as a grand minimum of 0.
TEST(driver, minimum_at_the_empty_value_prints_zero_and_is_merged_as_zero) {
  call_setup s;
  s.names = {"ACC1", "ACC2"};
  s.order = {1, 2};
  s.selected = {1, 1};
  record_builder top = run_of("ACC1");
  top.element(f_characteristics, 0, 99999999);
  record_builder small = run_of("ACC2");
  small.element(f_characteristics, 0, 5);
  for (bool positions : {true, false}) {
    s.positions = positions;
    const auto r = run_call(s, {top, small});
    const auto left_half = [](const std::vector<std::string> &lines) {
      std::vector<std::string> out;
      for (const auto &l : lines) out.push_back(l.substr(0, 47));
      return out;
    };
    EXPECT_EQ(left_half(lines_starting(r.out, detail, " PLX SIZE")),
              (std::vector<std::string>{" PLX SIZE (INT WDS)  99999999 99999999        0",
                                        " PLX SIZE (INT WDS)         5        5        5"}));
    EXPECT_EQ(left_half(lines_starting(r.out, summary, " PLX SIZE")),
              std::vector<std::string>{" PLX SIZE (INT WDS)  50000002 99999999        0"});
  }
}

TEST(driver, page_length_zero_breaks_before_every_log_entry_and_matrix_row) {
  call_setup s;
  s.units.page_length = 0;
  s.names = {"ACC1", "ACC2"};
  s.order = {1, 2};
  s.selected = {1, 1};
  const auto r = run_call(s, {run_of("ACC1"), run_of("ACC1"), run_of("ACC2")});
  EXPECT_EQ(
      lines_starting(r.out, detail, "1                         VESTRAFLOW RUN LOG FOR ID:").size(),
      5u);
  EXPECT_EQ(
      lines_starting(r.out, summary,
                     "                                                  VESTRAFLOW RUN ANALYSIS")
          .size(),
      3u);
}

// A line that does not go out leaves the reports incomplete: nothing more is
// written or even tried, and no further identifier gets its pass.
TEST(driver, a_line_that_does_not_go_out_ends_the_call_s_writing) {
  call_setup s;
  s.names = {"ACC1", "ACC2", "ACC3"};
  s.order = {1, 2, 3};
  s.selected = {1, 1, 1};
  const auto records = bytes_of({run_of("ACC1"), run_of("ACC2"), run_of("ACC3"), run_of("ACC1")});
  for (bool positions : {true, false}) {
    SCOPED_TRACE(positions ? "batch engine" : "sequential passes");
    s.positions = positions;
    call_result whole;
    run_call(s, records, whole);
    const auto &all = whole.out.lines;
    for (std::size_t k = 1; k <= all.size(); ++k) {
      call_result r;
      r.out.fail_from = k;
      run_call(s, records, r);
      ASSERT_EQ(r.out.attempts, k) << "line " << k;
      ASSERT_EQ(r.out.lines, decltype(r.out.lines)(all.begin(), all.begin() + (k - 1)));
    }
    // Failing on the first identifier's first line: its pass, and not the
    // other two (a sequential pass starts with a rewind).
    const std::size_t first_of_identifier = 1 + lines_before_first_identifier(whole.out);
    call_result early;
    early.out.fail_from = first_of_identifier;
    run_call(s, records, early);
    EXPECT_EQ(whole.rewinds - early.rewinds, positions ? 0 : 2);
  }
}

// The figures beside the reports hear, after a line that did not go out,
// what they hear from the sequential passes: every identifier up to the one
// whose line failed, also when they are told on a thread of their own or
// take the collected passes from sinks of their own.
TEST(driver, a_line_that_does_not_go_out_ends_the_figures_where_the_passes_end_them) {
  call_setup s;
  s.names = {"ACC1", "ACC2", "ACC3"};
  s.order = {1, 2, 3};
  s.selected = {1, 1, 1};
  s.figures = true;
  const auto records = bytes_of({run_of("ACC1"), run_of("ACC2"), run_of("ACC3"), run_of("ACC1")});
  call_result whole;
  run_call(s, records, whole);
  for (int workers : {1, 2}) {
    for (const bool pass_sinks : {false, true}) {
      for (std::size_t k = 1; k <= whole.out.lines.size(); ++k) {
        call_result sequential, one_pass;
        sequential.out.fail_from = one_pass.out.fail_from = k;
        s.positions = false;
        s.pass_sinks = false;
        run_call(s, records, sequential);
        s.positions = true;
        s.workers = workers;
        s.pass_sinks = pass_sinks;
        run_call(s, records, one_pass);
        ASSERT_EQ(one_pass.figures.log.str(), sequential.figures.log.str())
            << "line " << k << ", " << workers << " workers" << (pass_sinks ? ", pass sinks" : "");
      }
    }
  }
}

// 1500 full records of ACC1, 1100 of ACC2, 400 of ACC3 and a short record
// of ACC1: 3001 records.
std::vector<std::vector<unsigned char>> three_thousand_and_one() {
  std::vector<record_builder> records;
  for (int i = 0; i < 3000; ++i) {
    const int k = i % 30;
    records.push_back(run_of(k < 15 ? "ACC1" : k < 26 ? "ACC2" : "ACC3"));
  }
  record_builder shortrec = tools::short_record("USER01", "", "");
  shortrec.text(f_account_no, "ACC1");
  records.insert(records.begin() + 7, shortrec);
  return bytes_of(records);
}

struct progress_case {
  const char *what;
  bool positions;
  std::vector<progress_note> notes;
};

// Passes are numbered by list position; records are those read from the
// file, except in the batch engine's pass for one identifier, which visits
// only its own records. The short record is read again after a step back
// and still counts once.
TEST(progress, each_pass_is_told_at_its_start_every_1024_records_and_at_its_end) {
  const progress_case cases[] = {
      {"batch engine",
       true,
       {{0, 3, 0},
        {0, 3, 1024},
        {0, 3, 2048},
        {0, 3, 3001},
        {1, 3, 0},
        {1, 3, 1024},
        {1, 3, 1501},
        {3, 3, 0},
        {3, 3, 1024},
        {3, 3, 1100}}},
      {"sequential passes",
       false,
       {{1, 3, 0},
        {1, 3, 1024},
        {1, 3, 2048},
        {1, 3, 3001},
        {3, 3, 0},
        {3, 3, 1024},
        {3, 3, 2048},
        {3, 3, 3001}}},
  };
  const auto records = three_thousand_and_one();
  for (const progress_case &c : cases) {
    call_setup s;
    s.names = {"ACC1", "ACC9", "ACC2"};
    s.order = {1, 2, 3};
    s.selected = {1, 0, 1};
    s.positions = c.positions;
    call_result r;
    run_call(s, records, r);
    EXPECT_EQ(r.progress.notes, c.notes) << c.what;
  }
}

// Random files with the records that make the batch engine and the
// sequential passes differ if either is wrong.
std::vector<std::vector<unsigned char>> adversarial_file(std::mt19937_64 &rng) {
  // A line feed in a name reaches the lines that print it.
  static const char *const accounts[] = {"ACC1", "ACC2", "ACC3", "", "ACC1XY", "AC\nC4"};
  const int n = static_cast<int>(rng() % 40);
  std::vector<std::vector<unsigned char>> records;
  for (const record_builder &r : test_support::adversarial_records(rng, n, accounts, false))
    records.emplace_back(r.bytes().begin(), r.bytes().end());
  return records;
}

// Each unit's text: the same whether lines were laid by offset or came line
// by line (which interleaves the units differently).
std::map<std::int32_t, std::string> unit_texts(const memory_output &out) {
  std::map<std::int32_t, std::string> texts;
  for (const auto &[unit, line] : out.lines) texts[unit] += line + "\n";
  return texts;
}

TEST(engines, batch_and_sequential_passes_write_the_same_bytes) {
  std::mt19937_64 rng(20261222);
  int batched = 0;
  for (int round = 0; round < 300; ++round) {
    const auto records = adversarial_file(rng);
    call_setup s;
    s.id_kind = 1 + static_cast<std::int64_t>(rng() % 5);
    s.name_words = static_cast<std::int64_t>(rng() % (identifier_kind_of(s.id_kind).width + 1));
    s.names = {"ACC1", "ACC2", "**BLANK*", "ACC3", "NONE", "AC\nC4"};
    s.order = {1, 2, 3, 1, 4, 5, 6};
    s.selected = {1, static_cast<std::int64_t>(rng() % 2), 1, 1, 1, 1, 1};
    if (rng() % 2) {
      s.report_from = {1, 1, 1999};
      s.report_to = {12, 31, 1999};
    }
    if (rng() % 3 == 0) s.units = {0, 5, 5, 5, 5, 9};
    // A report nobody asked for: its lines are not even formatted.
    if (rng() % 4 == 0) s.discarding = {std::array{diag, summary, detail, progress}[rng() % 4]};
    // The figures beside the reports, now and then without the reports.
    s.figures = rng() % 3 == 0;
    s.text = !s.figures || rng() % 2 == 0;
    s.pass_sinks = round % 2 == 0;
    s.stable = rng() % 4 != 0;
    s.placing = false;
    call_result sequential;
    s.positions = false;
    run_call(s, records, sequential);
    s.positions = true;
    std::vector<progress_note> one_thread_notes;
    for (int workers : {1, 2, 8}) {
      call_result batch;
      s.workers = workers;
      run_call(s, records, batch);
      ASSERT_EQ(batch.out.lines, sequential.out.lines) << "round " << round << ", " << workers;
      ASSERT_EQ(batch.figures.log.str(), sequential.figures.log.str())
          << "round " << round << ", " << workers;
      ASSERT_EQ(batch.host_word, sequential.host_word) << "round " << round << ", " << workers;
      ASSERT_EQ(batch.end_position, sequential.end_position)
          << "round " << round << ", " << workers;
      if (workers == 1) one_thread_notes = batch.progress.notes;
      ASSERT_EQ(batch.progress.notes, one_thread_notes) << "round " << round << ", " << workers;
      batched += workers == 1 && batch.rewinds == 1;
    }
    // The collected sections laid by offset, on 1 and 3 lanes.
    for (int workers : {1, 3}) {
      call_result laid;
      s.workers = workers;
      s.placing = true;
      run_call(s, records, laid);
      s.placing = false;
      ASSERT_EQ(unit_texts(laid.out), unit_texts(sequential.out))
          << "round " << round << ", laid, " << workers;
      ASSERT_EQ(laid.figures.log.str(), sequential.figures.log.str()) << "round " << round;
      ASSERT_EQ(laid.progress.notes, one_thread_notes) << "round " << round << ", " << workers;
    }
  }
  EXPECT_GT(batched, 50) << "the batch engine should take most files";
}

// The walk over the file's bytes in ranges stands for reading every record:
// for 1 to 64 ranges (many of them then holding no frame start, and cutting
// after full records with short ones after them), records split into
// subrecords and every number of threads, one identifier's pass, or each
// identifier's after the one pass gave them up, writes what the sequential
// passes write, and tells the progress, the host word and the end that
// reading the file through the channel tells.
TEST(engines, range_walk_writes_what_reading_every_record_writes) {
  std::mt19937_64 rng(20270102);
  int walked = 0, alone = 0;
  for (int round = 0; round < 200; ++round) {
    const auto records = adversarial_file(rng);
    call_setup s;
    s.framed = true;
    s.largest_subrecord = rng() % 4 == 0 ? 200 + rng() % 1400 : 0;
    s.id_kind = 1 + static_cast<std::int64_t>(rng() % 5);
    s.name_words = static_cast<std::int64_t>(rng() % (identifier_kind_of(s.id_kind).width + 1));
    s.names = {"ACC1", "ACC2", "**BLANK*", "ACC3", "NONE"};
    const bool one = rng() % 2 == 0;
    if (one) {
      s.order = {static_cast<std::int16_t>(1 + rng() % 5)};
      s.selected = {1};
    } else {
      s.order = {1, 2, 3, 1, 4, 5};
      s.selected = {1, static_cast<std::int64_t>(rng() % 2), 1, 1, 1, 1};
    }
    if (rng() % 2) {
      s.report_from = {1, 1, 1999};
      s.report_to = {12, 31, 1999};
    }
    s.figures = rng() % 3 == 0;
    s.text = !s.figures || rng() % 2 == 0;
    s.pass_sinks = round % 2 == 0;
    call_result sequential;
    s.positions = false;
    run_call(s, records, sequential);
    s.positions = true;
    call_result record_by_record;
    s.walk = false;
    run_call(s, records, record_by_record);
    s.walk = true;
    alone += one;
    for (const std::size_t ranges : {1, 2, 3, 7, 64}) {
      for (const int workers : {1, 3, 8}) {
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << ", " << ranges << " ranges, " << workers);
        s.walk_ranges = ranges;
        s.workers = workers;
        call_result r;
        run_call(s, records, r);
        ASSERT_EQ(r.out.lines, sequential.out.lines);
        ASSERT_EQ(r.figures.log.str(), sequential.figures.log.str());
        ASSERT_EQ(r.host_word, sequential.host_word);
        ASSERT_EQ(r.end_position, sequential.end_position);
        ASSERT_EQ(r.progress.notes, record_by_record.progress.notes);
        walked += one && ranges == 7 && workers == 3 && r.reads == 0;
      }
    }
  }
  EXPECT_GT(walked, alone * 3 / 4) << "the walk should take most one-identifier calls";
}

// A range that does not stand once the ranges before it were handed on (a
// damaged frame past them, a record whose bytes look like frames where a
// range is cut, which the range before runs past): the pass reads on from
// where those ranges end, record by record, and writes what reading every
// record from the start writes, up to the damage.
TEST(engines, range_walk_reads_on_from_a_range_that_does_not_stand) {
  std::mt19937_64 rng(20270103);
  static const char *const accounts[] = {"ACC1", "ACC2", "", "ACC1XY"};
  int runs = 0, read_on = 0;  // calls, and those that read part of what the sequential pass reads
  for (int round = 0; round < 40; ++round) {
    std::vector<std::vector<unsigned char>> records;
    for (const record_builder &r : test_support::adversarial_records(rng, 200, accounts, false))
      records.emplace_back(r.bytes().begin(), r.bytes().end());
    const bool damaged = round % 2 == 0;
    const std::size_t at = records.size() / 3 + rng() % (records.size() / 2);
    if (!damaged) {
      // 60 KiB of frames of records of their own inside one record.
      std::vector<unsigned char> inner;
      while (inner.size() < (std::size_t{60} << 10)) {
        const std::vector<unsigned char> &r = records[rng() % records.size()];
        unsigned char m[marker_size];
        store_marker(static_cast<std::int32_t>(r.size()), m);
        inner.insert(inner.end(), m, m + marker_size);
        inner.insert(inner.end(), r.begin(), r.end());
        inner.insert(inner.end(), m, m + marker_size);
      }
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), inner);
    }
    framed_channel channel(records);
    if (damaged) {
      // The tail of record `at` no longer its head.
      std::size_t frame = 0;
      for (std::size_t k = 0; k < at; ++k) frame = read_frame(channel.bytes(), frame).next;
      channel.bytes()[frame + marker_size + records[at].size()] ^= 0x40;
    }
    call_setup s;
    s.framed = true;
    s.id_kind = 1 + static_cast<std::int64_t>(rng() % 5);
    s.name_words = static_cast<std::int64_t>(1 + rng() % identifier_kind_of(s.id_kind).width);
    s.names = {accounts[rng() % 4]};
    if (rng() % 2) {
      s.report_from = {1, 1, 1999};
      s.report_to = {12, 31, 1999};
    }
    s.figures = true;
    call_result sequential;
    channel.walk = false;
    run_call_on(s, channel, sequential);
    const int sequential_reads = channel.reads;
    channel.walk = true;
    for (const std::size_t ranges : {2, 5, 16, 64}) {
      for (const int workers : {1, 3, 8}) {
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << ", " << ranges << " ranges, " << workers
                     << (damaged ? ", damaged" : ", frames inside"));
        s.walk_ranges = ranges;
        s.workers = workers;
        call_result r;
        const int reads_before = channel.reads;
        run_call_on(s, channel, r);
        ASSERT_EQ(r.out.lines, sequential.out.lines);
        ASSERT_EQ(r.figures.log.str(), sequential.figures.log.str());
        ASSERT_EQ(r.host_word, sequential.host_word);
        ASSERT_EQ(r.end_position, sequential.end_position);
        ASSERT_EQ(r.progress.notes, sequential.progress.notes);
        ++runs;
        const int reads = channel.reads - reads_before;
        read_on += reads > 0 && reads < sequential_reads;
      }
    }
  }
  EXPECT_GT(read_on, runs / 2) << "most runs should hand some ranges on and read on after them";
}

// A record takes the fields it does not reach from the records before it:
// from the last full record of its range, from the steps the identifier's
// own pass took on the buffer (its short records read again as short, the
// VFRU used taken as zero after an abnormal end), and at the file's start
// from the record that the pass before left in the buffer. Records of the
// period are numbered, and progress told, across the ranges' edges. Every
// number of ranges and threads hands each identifier what reading every
// record does.
TEST(engines, range_walk_carries_what_records_take_from_earlier_ones_across_range_edges) {
  std::vector<record_builder> rs;
  // Before any full record: its account from the pass before's last record.
  rs.push_back(tools::short_record("ACC1"));
  rs.back().resize(40);
  rs.push_back(run_of("ACC1", 3, 1));
  rs.back().integer(f_sp_ran, 1).integer(f_sp_return_code, 32).real(f_vfru_used, 5.0);
  // Full kind, short of the VFRU used: zero in ACC1's pass, 5 in the others'.
  rs.push_back(run_of("ACC1", 3, 2));
  rs.back().resize(700);
  rs.push_back(tools::short_record("ACC1", "SHORT-DATE"));
  rs.back().text(f_account_no, "ACC1");
  // Short of the dates and the kind: the short record's before it.
  rs.push_back(tools::short_record("ACC1"));
  rs.back().text(f_account_no, "ACC1").resize(64);
  // Full kind, short of the date text: in ACC1's pass, the short record's
  // read again as short.
  rs.push_back(run_of("ACC1", 3, 3));
  rs.back().resize(112);
  rs.push_back(run_of("ACC2", 2, 9, 1998));  // outside the period
  rs.push_back(run_of("ACC2", 7, 4));
  rs.back().text(f_input_file_name, "INPUT-OF-ACC2");
  // Full kind, short of the input file name: the record's before it.
  rs.push_back(run_of("ACC2", 7, 5));
  rs.back().resize(300);
  for (int k = 0; k < 2500; ++k) {
    rs.push_back(run_of(k % 3 ? "ACC3" : "ACC1", 1 + k % 12, 1 + k % 28));
    if (k % 7 == 0) {
      rs.push_back(tools::short_record("ACC2"));
      rs.back().text(f_account_no, k % 2 ? "ACC2" : "ACC1");
    }
    if (k % 500 == 0) {
      rs.push_back(run_of("ACC1", 8, 8));
      rs.back().resize(1000);
    }
  }
  rs.push_back(tools::short_record("ACC1"));
  rs.back().text(f_account_no, "ACC1");
  const auto records = bytes_of(rs);

  const std::vector<std::vector<std::int16_t>> orders = {{1}, {2}, {3}, {1, 2, 3}};
  for (const auto &order : orders) {
    for (const bool period : {false, true}) {
      call_setup s;
      s.framed = true;
      s.largest_subrecord = period ? 1000 : 0;
      s.names = {"ACC1", "ACC2", "ACC3"};
      s.order = order;
      s.selected.assign(order.size(), 1);
      if (period) {
        s.report_from = {1, 1, 1999};
        s.report_to = {12, 31, 1999};
      }
      s.figures = true;
      s.positions = false;
      call_result sequential;
      run_call(s, records, sequential);
      s.positions = true;
      // The one pass tells its progress as such.
      call_result record_by_record;
      s.walk = false;
      run_call(s, records, record_by_record);
      s.walk = true;
      for (const std::size_t ranges : {1, 2, 5, 64}) {
        for (const int workers : {1, 4}) {
          SCOPED_TRACE(::testing::Message() << order.size() << " identifiers, period " << period
                                            << ", " << ranges << " ranges, " << workers);
          s.walk_ranges = ranges;
          s.workers = workers;
          call_result r;
          run_call(s, records, r);
          EXPECT_TRUE(r.out.lines == sequential.out.lines);
          EXPECT_EQ(r.figures.log.str(), sequential.figures.log.str());
          EXPECT_EQ(r.host_word, sequential.host_word);
          EXPECT_EQ(r.end_position, sequential.end_position);
          EXPECT_EQ(r.progress.notes, record_by_record.progress.notes);
          // One identifier: walked, no record read through the channel.
          // Several: the one pass reads the file (and the first identifier's
          // short records again), gives the others up at the first record
          // short of the layout, and their passes walk.
          if (order.size() == 1) {
            EXPECT_EQ(r.reads, 0);
          } else {
            EXPECT_LT(r.reads, static_cast<int>(records.size() * 2));
          }
        }
      }
    }
  }
}

// Enough records that the worker threads' batches go round their rings many
// times, and that the spools, held to a few KiB, go to their temporary files:
// every number of threads writes what the sequential passes write and tells
// the same progress.
// Spilled lines go to TMPDIR's directory; one where no file can be made
// ends the call, and the outcome names the directory in the system's words.
TEST(engines, a_temporary_directory_without_room_for_a_spill_file_ends_the_call) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows takes its temporary directory from the system, not TMPDIR";
#else
  std::vector<record_builder> records;
  for (int i = 0; i < 200; ++i) records.push_back(run_of(i % 2 ? "ACC2" : "ACC1"));
  call_setup s;
  s.names = {"ACC1", "ACC2"};
  s.order = {1, 2};
  s.selected = {1, 1};
  s.spool_memory = 1;  // every work spills
  const char *before = std::getenv("TMPDIR");
  const std::string kept = before ? before : "";
  const std::string missing = "/nonexistent-zacc-temporary-directory";
  for (int workers : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    s.workers = workers;
    ::setenv("TMPDIR", missing.c_str(), 1);
    const auto failed = run_call(s, records);
    if (before)
      ::setenv("TMPDIR", kept.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    EXPECT_EQ(failed.outcome.end, engine::call_end::temporary_file_failed);
    EXPECT_EQ(failed.outcome.directory.view(), missing);
    EXPECT_EQ(failed.outcome.cause.view(), std::string(std::strerror(ENOENT)));
    EXPECT_TRUE(run_call(s, records).outcome.complete());
  }
#endif
}

TEST(engines, many_records_through_threads_and_spilled_spools_write_the_same_bytes) {
  std::mt19937_64 rng(77);
  std::vector<std::vector<unsigned char>> records;
  while (records.size() < 30000) {
    auto more = adversarial_file(rng);
    // Kept to full records of the full size and whole short ones, so that
    // the one pass takes the file.
    for (auto &r : more) {
      std::int64_t kind = 0;
      if (r.size() >= full_layout[f_record_kind].offset + 8)
        std::memcpy(&kind, r.data() + full_layout[f_record_kind].offset, sizeof kind);
      if (r.size() >= full_record_size || (r.size() == short_record_size && kind != 1))
        records.push_back(r);
    }
  }
  // A full record first: the short ones then find their fields in this pass.
  const auto full = std::find_if(records.begin(), records.end(),
                                 [](const auto &r) { return r.size() >= full_record_size; });
  std::iter_swap(records.begin(), full);
  call_setup s;
  s.names = {"ACC1", "ACC2", "**BLANK*", "ACC3", "NONE", "ACC1XY", "AC\nC4"};
  s.order = {1, 2, 3, 4, 5, 6, 1, 7};
  s.selected = {1, 1, 1, 1, 1, 1, 1, 1};
  s.name_words = 1;
  s.positions = false;
  s.figures = true;
  s.framed = true;  // a file in memory, read record by record or walked
  call_result sequential;
  run_call(s, records, sequential);
  s.positions = true;
  s.spool_memory = 1;
  s.figures = true;
  std::vector<progress_note> reference_notes;
  // Read record by record, then walked in place in 1 to 64 ranges.
  for (const std::size_t ranges : {0, 1, 5, 64}) {
    for (int workers : {1, 2, 3, 8, -2, -8}) {
      // Negative: as many workers, the figures' sink giving passes sinks of their own.
      SCOPED_TRACE(::testing::Message() << workers << " workers, " << ranges << " ranges");
      call_result r;
      s.workers = std::abs(workers);
      s.pass_sinks = workers < 0;
      s.walk = ranges > 0;
      s.walk_ranges = ranges;
      run_call(s, records, r);
      ASSERT_EQ(r.rewinds, 1) << "the one pass took the file";
      if (s.walk) {
        EXPECT_EQ(r.reads, 0) << "walked, no record read";
      }
      EXPECT_TRUE(r.out.lines == sequential.out.lines);
      EXPECT_TRUE(r.figures.log.str() == sequential.figures.log.str());
      EXPECT_EQ(r.host_word, sequential.host_word);
      EXPECT_EQ(r.end_position, sequential.end_position);
      if (reference_notes.empty()) reference_notes = r.progress.notes;
      EXPECT_EQ(r.progress.notes, reference_notes);
    }
  }
  // The same with the sections laid by offset: spilled pieces copied from
  // the spill files, the rest written from memory.
  s.placing = true;
  for (int workers : {1, 3, 8}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers, laid");
    call_result r;
    s.workers = workers;
    s.pass_sinks = workers == 3;
    run_call(s, records, r);
    ASSERT_EQ(r.rewinds, 1) << "the one pass took the file";
#ifndef _WIN32
    EXPECT_EQ(r.out.places_taken, 3) << "diagnostic, detail and progress";
#endif
    EXPECT_TRUE(unit_texts(r.out) == unit_texts(sequential.out));
    EXPECT_TRUE(r.figures.log.str() == sequential.figures.log.str());
    EXPECT_EQ(r.progress.notes, reference_notes);
    EXPECT_TRUE(r.outcome.complete());
  }
}

// More identifiers than the calling thread makes the works of by itself,
// their lines spilled in small pieces that threads read back ahead, or, on
// one thread, taken one work at a time: every number of threads writes what
// the sequential passes write.
TEST(engines, thousands_of_identifiers_through_threads_write_the_same_bytes) {
  constexpr int accounts = 1500;
  std::mt19937_64 rng(1500);
  call_setup s;
  select_accounts(s, accounts);
  s.spool_memory = 1;  // the least memory for each: 4 KiB
  std::vector<std::vector<unsigned char>> records;
  for (int k = 0; k < 12000; ++k) {
    const auto account = static_cast<int>(rng() % (accounts + 10));  // some match none
    char name[8];
    std::snprintf(name, sizeof name, "A%04d", account);
    record_builder r = run_of(name, static_cast<std::int64_t>(rng() % 12 + 1),
                              static_cast<std::int64_t>(rng() % 28 + 1));
    r.element(f_resource_usage, rng() % 100, static_cast<std::int64_t>(rng() % 1000))
        .element_real(f_resource_units, rng() % 100, static_cast<double>(rng() % 1000) / 8.0);
    records.emplace_back(r.bytes().begin(), r.bytes().end());
  }
  s.positions = false;
  s.framed = true;  // a file in memory, read record by record or walked
  call_result sequential;
  run_call(s, records, sequential);
  s.positions = true;
  for (const std::size_t ranges : {0, 7}) {
    for (const int workers : {1, 2, 8}) {
      SCOPED_TRACE(::testing::Message() << workers << " workers, " << ranges << " ranges");
      s.workers = workers;
      s.walk = ranges > 0;
      s.walk_ranges = ranges;
      call_result r;
      run_call(s, records, r);
      ASSERT_EQ(r.rewinds, 1) << "the one pass took the file";
      if (s.walk) {
        EXPECT_EQ(r.reads, 0) << "walked, no record read";
      }
      EXPECT_TRUE(r.out.lines == sequential.out.lines);
      EXPECT_EQ(r.host_word, sequential.host_word);
      EXPECT_EQ(r.end_position, sequential.end_position);
      s.placing = true;
      call_result laid;
      run_call(s, records, laid);
      s.placing = false;
      EXPECT_TRUE(unit_texts(laid.out) == unit_texts(sequential.out)) << "laid by offset";
    }
  }
}

// The engine keeps nothing outside a call: calls on different hosts may run
// at once, and each writes what it would write alone.
TEST(engines, calls_on_different_hosts_run_at_once_without_touching_each_other) {
  std::mt19937_64 rng(5);
  constexpr int hosts = 4, calls_each = 20;
  std::vector<std::vector<std::vector<unsigned char>>> files;
  std::vector<call_result> alone(hosts);
  call_setup s;
  s.names = {"ACC1", "ACC2", "**BLANK*", "ACC3"};
  s.order = {1, 2, 3, 4};
  s.selected = {1, 1, 1, 1};
  for (int h = 0; h < hosts; ++h) {
    std::vector<std::vector<unsigned char>> file;
    do file = adversarial_file(rng);
    while (file.size() < 20);
    files.push_back(file);
    run_call(s, file, alone[h]);
  }
  std::atomic<int> differing{0};
  std::vector<std::thread> threads;
  for (int h = 0; h < hosts; ++h) {
    threads.emplace_back([&, h] {
      for (int k = 0; k < calls_each; ++k) {
        call_result r;
        run_call(s, files[h], r);
        if (r.out.lines != alone[h].out.lines || r.host_word != alone[h].host_word) ++differing;
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(differing.load(), 0);
}

}  // namespace
}  // namespace zacc::testing
