// The usage layer over random files with the records that tell one pass
// from an identifier's pass: short and truncated records, blank and odd
// names, dates no calendar has, abnormal ends, resource units past 1.0e7
// and below 0. A group of one kind has the figures libzacc_data gives that
// identifier, and every table of every grouping and period adds up.
//
// With 2 and 8 workers the groups are the same, bit for bit, and so are
// those of the walk over the file's bytes in place, however many ranges it
// is cut into.
//
// Files with records cut short, or with a short record first, are only
// added up: such a record is judged on fields the record before it left
// in the buffer, which in libzacc_data is the record before it in that
// identifier's own pass (for the file's first records, the last record of
// the previous identifier's pass), and in the one pass the record before it
// in the file.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/framing_writer.h"
#include "common/sample_records.h"
#include "support/adversarial_records.h"
#include "support/failing_starts.h"
#include "usage_fields.h"
#include "usage_table.h"
#include "zacc/accounting/frame_ranges.h"
#include "zacc/data.h"
#include "zacc/format/identifier_kinds.h"
#include "zacc/kvdms.h"
#include "zacc/usage/usage.h"

namespace zacc::testing {
namespace {

using namespace format;
using tools::record_builder;

constexpr std::int32_t unit = 31;

// The shared adversarial short records and run outcomes, in full records
// of this layer's own: dates past the calendar's ends, figures past 1.0e7.
// With `cut`, records cut short and short records first too.
std::vector<record_builder> adversarial_file(std::mt19937_64 &rng, bool cut) {
  static const char *const names[] = {"ACC1", "ACC2", "A|B,", "", "ACC1XY", "Q\"T"};
  std::vector<record_builder> records;
  const int n = static_cast<int>(rng() % 60);
  const auto name = [&] { return test_support::random_name(rng, names); };
  for (int i = 0; i < n; ++i) {
    const std::uint64_t pick = rng() % 100;
    if (pick < 10 && (i > 0 || cut)) {
      records.push_back(test_support::adversarial_short_record(rng, names, cut));
      continue;
    }
    record_builder r = tools::full_record(static_cast<std::int64_t>(rng() % 14),
                                          static_cast<std::int64_t>(1 + rng() % 31),
                                          static_cast<std::int64_t>(1998 + rng() % 3));
    r.text(f_account_no, name()).text(f_logon_id, name()).text(f_project_id, name());
    r.text(f_project_name, name()).text(f_user_name, name());
    test_support::set_random_outcome(rng, r);
    r.real(f_it_cpu_seconds, static_cast<double>(rng() % 120000) / 7.0);
    r.real(f_sp_cpu_seconds, static_cast<double>(rng() % 200000) / 3.0 - 100.0);
    r.real(f_vfru_used, rng() % 20 == 0 ? 2.0e7 : static_cast<double>(rng() % 1000) / 8.0);
    for (std::size_t t = 0; t < 100; t += 1 + rng() % 20) {
      r.element(f_resource_usage, t, static_cast<std::int64_t>(rng() % 1100) - 50);
      const double units = rng() % 30 == 0 ? 3.0e7 : static_cast<double>(rng() % 1000) / 3.0 - 10.0;
      r.element_real(f_resource_units, t, units);
    }
    if (pick < 14 && cut) r.resize(rng() % full_record_size);  // shorter than the layout
    records.push_back(r);
  }
  return records;
}

struct open_file {
  explicit open_file(const std::string &path) {
    EXPECT_EQ(kvdms_open_accounting(unit, path.c_str()), 0);
  }
  ~open_file() { kvdms_close(unit); }
};

// What libzacc_data gives the identifiers of `groups`, each a whole pass.
data::report_data identifiers_pass(std::int64_t kind, const std::vector<usage::group> &groups,
                                   std::int64_t lower, std::int64_t upper) {
  data::report_request request;
  request.id_kind = kind;
  request.name_words = identifier_kind_of(kind).width;
  for (const usage::group &g : groups) {
    data::name_row row;
    std::memcpy(row.data(), g.name_words[0].data(), sizeof row);
    request.identifiers.push_back(row);
  }
  request.accounting_unit = unit;
  if (lower != 0) {
    request.report_from = {lower / 100 % 100, lower % 100, lower / 10000};
    request.report_to = {upper / 100 % 100, upper % 100, upper / 10000};
  }
  return data::run_report(request);
}

void expect_same(const usage::figures &f, const data::identifier_data &id,
                 const std::string &what) {
  EXPECT_EQ(f.runs, id.matrix.run_count) << what;
  EXPECT_EQ(f.abnormal, id.matrix.abnormal_count) << what;
  EXPECT_EQ(f.records, id.run_log.matched_count) << what;
  EXPECT_EQ(f.short_records, id.run_log.short_count) << what;
  EXPECT_EQ(f.it_runs_total, id.class_total.it_runs) << what;
  EXPECT_EQ(f.sp_runs_total, id.class_total.sp_runs) << what;
  EXPECT_EQ(f.it_cpu_seconds, id.class_total.it_cpu_seconds) << what;
  EXPECT_EQ(f.sp_cpu_seconds, id.class_total.sp_cpu_seconds) << what;
  EXPECT_EQ(f.matched_sp_cpu_seconds, id.matrix.sp_cpu_seconds_total) << what;
  EXPECT_EQ(f.vfru_used, id.run_log.vfru_total) << what;
  EXPECT_TRUE(f.resource_units == id.matrix.resource_units_total ||
              (std::isnan(f.resource_units) && std::isnan(id.matrix.resource_units_total)))
      << what;
  for (std::size_t t = 0; t < 100; ++t) {
    EXPECT_EQ(f.usage_by_type[t], id.resources[t].usage) << what << " type " << t + 1;
    EXPECT_EQ(f.units_by_type[t], id.resources[t].units) << what << " type " << t + 1;
  }
  EXPECT_EQ(f.first_run, (usage::run_date{id.first_run_date.month, id.first_run_date.day,
                                          id.first_run_date.year}))
      << what;
}

// Each total row against the rows under it, read back from the flat list:
// the rows of a level wait for the total that follows them.
void expect_adds_up(const acct::usage_table &t, std::size_t depth, const std::string &what) {
  std::vector<std::vector<const acct::usage_row *>> waiting(depth + 1);
  for (const acct::usage_row &row : t.rows) {
    std::size_t level = depth;
    if (row.kind == acct::row_kind::total) level = 0;
    if (row.kind == acct::row_kind::subtotal) {
      level = 1;
      for (std::size_t k = 0; k < row.keys.size(); ++k)
        if (!row.keys[k].empty()) level = k + 1;
    }
    if (level < depth) {
      const auto &under = waiting[level + 1];
      ASSERT_TRUE(!under.empty() || level == 0) << what;
      for (std::size_t c = 0; c < t.fields.size(); ++c) {
        const acct::usage_field &f = *t.fields[c];
        double want = 0.0;
        for (const acct::usage_row *r : under) {
          const double x = r->values[c];
          if (f.fold == acct::fold_rule::sum) want += x;
          if (f.fold == acct::fold_rule::earliest && x != 0.0 && (want == 0.0 || x < want))
            want = x;
          if (f.fold == acct::fold_rule::latest && x > want) want = x;
        }
        const double got = row.values[c];
        ASSERT_TRUE(got == want || (std::isnan(got) && std::isnan(want)))
            << what << ": " << f.name << " " << got << ", its rows " << want;
      }
      waiting[level + 1].clear();
    }
    waiting[level].push_back(&row);
  }
  ASSERT_FALSE(t.rows.empty());
  EXPECT_EQ(t.rows.back().kind, acct::row_kind::total) << what;
}

TEST(usage_layer, groups_equal_identifier_passes_and_every_table_adds_up) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zacc-usage-" + std::to_string(std::random_device{}()) + ".acct"))
                               .string();
  const acct::usage_field_table table;
  acct::table_request all;
  for (const acct::usage_field &f : table.fields()) all.fields.push_back(&f);
  const usage::period_kind periods[] = {usage::period_kind::none,    usage::period_kind::day,
                                        usage::period_kind::week,    usage::period_kind::month,
                                        usage::period_kind::quarter, usage::period_kind::year};
  std::mt19937_64 rng(20270102);
  for (int round = 0; round < 300; ++round) {
    const bool cut = round % 2 == 1;
    ASSERT_TRUE(tools::write_file(path, adversarial_file(rng, cut)));
    open_file file(path);
    const std::int64_t kind = 1 + static_cast<std::int64_t>(rng() % 5);
    usage::request one;
    one.kinds = {kind};
    if (rng() % 3 == 0) {
      one.lower_key = 19990101;
      one.upper_key = 19991231;
    }
    const std::string what = "round " + std::to_string(round) + " kind " + std::to_string(kind);
    const usage::result groups = usage::tally(unit, one);
    if (!cut && !groups.groups.empty()) {
      const data::report_data passes =
          identifiers_pass(kind, groups.groups, one.lower_key, one.upper_key);
      ASSERT_EQ(passes.identifiers.size(), groups.groups.size()) << what;
      for (std::size_t i = 0; i < groups.groups.size(); ++i)
        expect_same(groups.groups[i].totals, passes.identifiers[i],
                    what + " " + groups.groups[i].names[0]);
    }

    usage::request asked = one;
    const std::int64_t second = 1 + static_cast<std::int64_t>(rng() % 5);
    if (second != kind && rng() % 3 != 0) asked.kinds.push_back(second);
    asked.per = periods[rng() % 6];
    acct::table_request shape = all;
    if (rng() % 2) {
      shape.sort = shape.fields[rng() % shape.fields.size()];
      shape.descending = rng() % 2;
    }
    if (rng() % 3 == 0) shape.top = 1 + static_cast<std::int64_t>(rng() % 3);
    if (rng() % 3 == 0) shape.seconds_per_unit = 3600.0;
    const usage::result grouped = usage::tally(unit, asked);
    // Threads take the groups' records: the same figures, bit for bit.
    for (int workers : {2, 8}) {
      usage::request threaded = asked;
      threaded.workers = workers;
      const usage::result again = usage::tally(unit, threaded);
      ASSERT_EQ(again.groups.size(), grouped.groups.size()) << what << ", " << workers;
      for (std::size_t i = 0; i < again.groups.size(); ++i) {
        EXPECT_EQ(again.groups[i].name_words, grouped.groups[i].name_words) << what;
        EXPECT_EQ(
            std::memcmp(&again.groups[i].totals, &grouped.groups[i].totals, sizeof(usage::figures)),
            0)
            << what << ", " << workers << " workers, group " << i;
      }
    }
    const acct::usage_table t = acct::build_usage_table(grouped, asked, shape);
    expect_adds_up(t, asked.kinds.size() + (asked.per != usage::period_kind::none ? 1 : 0),
                   what + " by " + std::to_string(asked.kinds.size()) + " kinds, period " +
                       std::string(usage::period_name(asked.per)));
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zacc::testing

namespace zacc::testing {
namespace {

// Enough records that the lanes' batches go round many times.
TEST(usage_layer, threads_give_the_same_groups_over_many_batches) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zacc-usage-many-" + std::to_string(std::random_device{}()) + ".acct"))
                               .string();
  std::mt19937_64 rng(99);
  std::vector<record_builder> records;
  while (records.size() < 30000) {
    std::vector<record_builder> more = adversarial_file(rng, true);
    records.insert(records.end(), more.begin(), more.end());
  }
  ASSERT_TRUE(tools::write_file(path, records));
  open_file file(path);
  for (const std::vector<std::int64_t> &kinds :
       {std::vector<std::int64_t>{2}, std::vector<std::int64_t>{2, 5},
        std::vector<std::int64_t>{3, 1}}) {
    usage::request asked;
    asked.kinds = kinds;
    asked.per = usage::period_kind::month;
    const usage::result one = usage::tally(unit, asked);
    for (int workers : {2, 3, 8}) {
      asked.workers = workers;
      const usage::result again = usage::tally(unit, asked);
      ASSERT_EQ(again.groups.size(), one.groups.size());
      for (std::size_t i = 0; i < one.groups.size(); ++i)
        EXPECT_EQ(
            std::memcmp(&again.groups[i].totals, &one.groups[i].totals, sizeof(usage::figures)), 0)
            << workers << " workers, group " << i;
    }
  }
  std::filesystem::remove(path);
}

std::vector<unsigned char> bytes_of(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expect_same_result(const usage::result &got, const usage::result &want,
                        const std::string &what) {
  EXPECT_EQ(got.records_read, want.records_read) << what;
  ASSERT_EQ(got.groups.size(), want.groups.size()) << what;
  for (std::size_t i = 0; i < want.groups.size(); ++i) {
    const usage::group &a = got.groups[i], &b = want.groups[i];
    EXPECT_EQ(a.when, b.when) << what << ", group " << i;
    EXPECT_EQ(a.name_words, b.name_words) << what << ", group " << i;
    EXPECT_EQ(std::memcmp(&a.totals, &b.totals, sizeof(usage::figures)), 0)
        << what << ", group " << i;
  }
}

// How many ranges of the cuts into 1..64 have a short record, or one
// shorter than the layout, right after their first.
int short_after_start(const std::vector<unsigned char> &file) {
  int found = 0;
  for (std::size_t count = 2; count <= 64; ++count)
    for (const accounting::frame_range &r : accounting::find_frame_ranges(file, count)) {
      if (r.from == 0) continue;
      const frame first = read_frame(file, r.from);
      const frame second = read_frame(file, first.next);
      if (second.outcome != frame_outcome::record) continue;
      std::int64_t kind = 0;
      if (second.length >= full_layout[f_record_kind].offset + 8)
        std::memcpy(&kind, file.data() + second.payload + full_layout[f_record_kind].offset, 8);
      if (second.length < full_record_size || kind != full_record_kind) ++found;
    }
  return found;
}

TEST(usage_layer, the_walk_in_place_over_any_ranges_gives_the_one_walk_bit_for_bit) {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("zacc-usage-ranges-" + std::to_string(std::random_device{}()) + ".acct"))
          .string();
  std::mt19937_64 rng(2027);
  // Records before the period first (none of them in it, so that the
  // period's first record, of a blank project, lies in a later range),
  // then adversarial ones, with short records after full ones everywhere.
  std::vector<record_builder> records;
  for (int i = 0; i < 400; ++i) {
    record_builder r = tools::full_record(3, 1 + i % 28, 1990);
    r.text(f_account_no, i % 2 ? "ACC1" : "").text(f_project_id, i % 3 ? "" : "P1");
    records.push_back(r);
  }
  records.push_back(tools::full_record(1, 1, 1999).text(f_project_id, "").text(f_account_no, "A"));
  records.push_back(tools::short_record("ACC1", "", ""));
  while (records.size() < 5000) {
    std::vector<record_builder> more = adversarial_file(rng, true);
    records.insert(records.end(), more.begin(), more.end());
  }
  ASSERT_TRUE(tools::write_file(path, records));
  const std::vector<unsigned char> file = bytes_of(path);
  ASSERT_GT(short_after_start(file), 20);
  open_file opened(path);

  struct asking {
    std::vector<std::int64_t> kinds;
    usage::period_kind per;
    std::int64_t lower, upper;
    std::vector<std::size_t> ranges;
  };
  std::vector<std::size_t> every;
  for (std::size_t n = 1; n <= 64; ++n) every.push_back(n);
  const std::vector<std::size_t> some{1, 2, 3, 7, 16, 64};
  const asking cases[] = {
      {{3, 1}, usage::period_kind::month, 19980101, 20001231, every},
      {{2}, usage::period_kind::none, 0, 0, every},
      {{2, 5}, usage::period_kind::week, 0, 0, some},
      {{3}, usage::period_kind::year, 19990601, 19991231, some},
  };
  for (const asking &c : cases) {
    usage::request asked;
    asked.kinds = c.kinds;
    asked.per = c.per;
    asked.lower_key = c.lower;
    asked.upper_key = c.upper;
    const usage::result one = usage::tally(unit, asked);
    ASSERT_FALSE(one.groups.empty());
    for (std::size_t ranges : c.ranges)
      for (int workers : {1, 4}) {
        asked.workers = workers;
        const std::string what = "kind " + std::to_string(c.kinds[0]) + ", " +
                                 std::to_string(ranges) + " ranges, " + std::to_string(workers) +
                                 " threads";
        const std::optional<usage::result> in_place = usage::tally_bytes(file, asked, ranges);
        ASSERT_TRUE(in_place) << what;
        expect_same_result(*in_place, one, what);
      }
    // Without the figures by type (the runs then noted as the scan tells
    // them, not read again), the others stay what they are.
    asked.by_type = false;
    for (std::size_t ranges : {1, 7, 64})
      for (int workers : {1, 4}) {
        asked.workers = workers;
        const std::optional<usage::result> lean = usage::tally_bytes(file, asked, ranges);
        ASSERT_TRUE(lean);
        ASSERT_EQ(lean->groups.size(), one.groups.size());
        for (std::size_t i = 0; i < one.groups.size(); ++i) {
          usage::figures f = one.groups[i].totals;
          f.usage_by_type = {};
          f.units_by_type = {};
          EXPECT_EQ(std::memcmp(&lean->groups[i].totals, &f, sizeof f), 0)
              << "without types, " << ranges << " ranges, group " << i;
        }
      }
  }
  std::filesystem::remove(path);
}

// Threads that cannot be started leave their ranges and lanes to the
// others: the same figures.
TEST(usage_layer, the_walk_in_place_without_the_threads_it_asked_for_gives_the_same) {
  std::mt19937_64 rng(77);
  std::vector<record_builder> records;
  while (records.size() < 1500) {
    std::vector<record_builder> more = adversarial_file(rng, true);
    records.insert(records.end(), more.begin(), more.end());
  }
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("zacc-usage-starts-" + std::to_string(std::random_device{}()) + ".acct"))
          .string();
  ASSERT_TRUE(tools::write_file(path, records));
  const std::vector<unsigned char> file = bytes_of(path);
  std::filesystem::remove(path);
  usage::request asked;
  asked.kinds = {2, 5};
  asked.per = usage::period_kind::month;
  const std::optional<usage::result> one = usage::tally_bytes(file, asked, 1);
  ASSERT_TRUE(one);
  asked.workers = 4;
  using failing_starts::failing;
  for (const auto &[how, nth] : {std::pair{failing::only_the_nth, 1},
                                 {failing::from_the_nth_on, 1},
                                 {failing::from_the_nth_on, 3},
                                 {failing::only_the_nth, 5}})
    for (bool by_type : {true, false}) {
      asked.by_type = by_type;
      std::optional<usage::result> want = one;
      if (!by_type) want = usage::tally_bytes(file, asked, 1);
      const failing_starts::armed armed(how, static_cast<std::size_t>(nth));
      const std::optional<usage::result> got = usage::tally_bytes(file, asked, 16);
      ASSERT_TRUE(got);
      expect_same_result(*got, *want, "start " + std::to_string(nth) + " failing");
      EXPECT_GT(armed.starts(), 0u);
    }
}

TEST(usage_layer, the_walk_in_place_declines_damage_and_a_record_being_written) {
  std::mt19937_64 rng(5);
  std::vector<record_builder> records;
  while (records.size() < 300) {
    std::vector<record_builder> more = adversarial_file(rng, false);
    records.insert(records.end(), more.begin(), more.end());
  }
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("zacc-usage-damaged-" + std::to_string(std::random_device{}()) + ".acct"))
          .string();
  ASSERT_TRUE(tools::write_file(path, records));
  const std::vector<unsigned char> sound = bytes_of(path);
  std::filesystem::remove(path);
  usage::request asked;
  asked.kinds = {2};
  ASSERT_TRUE(usage::tally_bytes(sound, asked, 3));
  std::vector<unsigned char> damaged = sound;
  // A head past the middle that claims a continuation which never comes.
  std::size_t at = 0;
  while (at < sound.size() / 2) at = read_frame(sound, at).next;
  store_marker(-7, damaged.data() + at);
  std::vector<unsigned char> being_written(sound.begin(), sound.end() - 100);
  for (std::size_t ranges : {1, 3}) {
    EXPECT_FALSE(usage::tally_bytes(damaged, asked, ranges)) << ranges;
    EXPECT_FALSE(usage::tally_bytes(being_written, asked, ranges)) << ranges;
  }
}

// A host's stop (Ctrl-C in the Python package) asked between pieces of the
// walk: once it is asked for, the walk gives up for the unit to end the pass.
std::atomic<int> stop_asks{0};
std::atomic<bool> stop_answer{false};
bool stop_requested_for_test() {
  ++stop_asks;
  return stop_answer.load();
}

TEST(usage_layer, the_walk_in_place_gives_up_once_a_stop_is_asked_for) {
  std::mt19937_64 rng(23);
  std::vector<record_builder> records;
  while (records.size() < 12000) {
    std::vector<record_builder> more = adversarial_file(rng, false);
    records.insert(records.end(), more.begin(), more.end());
  }
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zacc-usage-stop-" + std::to_string(std::random_device{}()) + ".acct"))
                               .string();
  ASSERT_TRUE(tools::write_file(path, records));
  const std::vector<unsigned char> file = bytes_of(path);
  std::filesystem::remove(path);
  usage::request asked;
  asked.kinds = {2};
  for (std::size_t ranges : {1, 5}) {
    SCOPED_TRACE(std::to_string(ranges) + " ranges");
    asked.stop_requested = nullptr;
    const std::optional<usage::result> whole = usage::tally_bytes(file, asked, ranges);
    ASSERT_TRUE(whole);
    asked.stop_requested = stop_requested_for_test;
    stop_answer = false;
    stop_asks = 0;
    const std::optional<usage::result> asked_on = usage::tally_bytes(file, asked, ranges);
    ASSERT_TRUE(asked_on);
    expect_same_result(*asked_on, *whole, "a stop asked about but not wanted");
    EXPECT_GT(stop_asks.load(), 0);
    stop_answer = true;
    EXPECT_FALSE(usage::tally_bytes(file, asked, ranges));
  }
}

}  // namespace
}  // namespace zacc::testing
