// Accounting units on well-formed files: records as views or assembled,
// positions, step back, the observer, unit numbers and failing opens.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fifo.h"
#include "platform/scratch.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

constexpr std::int32_t unit = 12;

struct planned_record {
  std::size_t length;
  std::size_t subrecord_limit;  // the writer's largest subrecord
};

struct file_case {
  const char *name;
  std::vector<planned_record> records;
};

void PrintTo(const file_case &c, std::ostream *os) { *os << c.name; }

// Larger than any record here, so a record written with this limit stays in one subrecord.
constexpr std::size_t whole = 0x7ffffff7;

// A limit below the length splits the record: {65, 32} becomes subrecords of 32, 32 and 1 bytes,
// while {0, 1} stays in one piece because 0 does not exceed 1.
const file_case file_cases[] = {
    {"empty_file", {}},
    {"one_empty_record", {{0, whole}}},
    {"records_of_all_sizes", {{1472, whole}, {128, whole}, {0, whole}, {1, whole}, {5000, whole}}},
    {"split_into_exact_halves", {{64, 32}}},
    {"split_with_a_short_tail", {{65, 32}, {3, 32}}},
    {"split_into_single_bytes", {{5, 1}, {0, 1}, {2, 1}}},
};

// The record's index goes into its payload, and the test rebuilds the same payload to compare, so
// content is checked along with length.
bytes build(const file_case &c) {
  bytes b;
  for (std::size_t k = 0; k < c.records.size(); ++k) {
    put_record(b, payload(c.records[k].length, static_cast<unsigned>(k)),
               c.records[k].subrecord_limit);
  }
  return b;
}

class well_formed_file : public testing::TestWithParam<std::tuple<file_case, source>> {};

// Reads the file twice with a rewind between, so reaching the end must not keep a unit from
// starting over. Nothing may appear on the error stream in either pass.
TEST_P(well_formed_file, delivers_every_record_and_closes_clean) {
  const auto &[c, from] = GetParam();
  scratch_dir dir;
  const std::string path = dir.file("good.acct");
  stderr_capture captured;
  ASSERT_EQ(open_accounting_from(from, unit, path, build(c)), 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < c.records.size(); ++k) {
      SCOPED_TRACE("pass " + std::to_string(pass) + " record " + std::to_string(k + 1));
      const unsigned char *got = nullptr;
      std::int64_t length = -1;
      const planned_record &r = c.records[k];
      // A read returns 1 for a record put together from several subrecords and 0 for one that lies
      // in a single subrecord: {64, 32} gives 1, {1472, whole} gives 0.
      const int split = r.length > r.subrecord_limit ? 1 : 0;
      ASSERT_EQ(kvdms_read_record(unit, &got, &length), split);
      ASSERT_EQ(length, static_cast<std::int64_t>(r.length));
      EXPECT_EQ(bytes(got, got + length), payload(r.length, static_cast<unsigned>(k)));
    }
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    EXPECT_EQ(kvdms_read_record(unit, &got, &length), -1);
    ASSERT_EQ(kvdms_rewind(unit), 0);
  }
  EXPECT_EQ(kvdms_close(unit), 0);
  EXPECT_EQ(captured.take(), "");
}

INSTANTIATE_TEST_SUITE_P(cases, well_formed_file,
                         testing::Combine(testing::ValuesIn(file_cases),
                                          testing::ValuesIn(sources)),
                         case_and_source_name());

// A file of three records of lengths 10, 20 (split in 8-byte subrecords)
// and 30, open on `unit`.
class three_records : public testing::Test {
 protected:
  void SetUp() override {
    bytes b;
    put_record(b, payload(10, 0));
    put_record(b, payload(20, 1), 8);
    put_record(b, payload(30, 2));
    write_file(path_, b);
    ASSERT_EQ(kvdms_open_accounting(unit, path_.c_str()), 0);
  }
  // Runs after a failed assertion too, so the next test does not find the unit still open.
  void TearDown() override { kvdms_close(unit); }

  // The length of the record read, or -1 at end of file.
  static std::int64_t next() {
    // Both 0 and 1 from the read mean a record, so only a negative result is turned into -1; an
    // empty record would still give 0.
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    return kvdms_read_record(unit, &got, &length) < 0 ? -1 : length;
  }

  scratch_dir dir_;
  // Declared after dir_ because its initializer uses it, and members are initialized in order of
  // declaration.
  std::string path_ = dir_.file("three.acct");
};

// Frame offsets of the three records: 4+10+4, then three subrecords.
constexpr std::int64_t second_at = 18;
// The 20 bytes split into 8, 8 and 4, each with 8 bytes of markers around it, so the third record
// starts at 18 + 24 + 20 = 62.
constexpr std::int64_t third_at = 18 + 3 * 8 + 20;

// Stepping back reaches one record at most: repeating it stays before the same record instead of
// moving on to the one before. A rewind forgets the last record read, so there is nothing to step
// back over until the next read.
TEST_F(three_records, step_back_goes_before_the_record_last_read) {
  EXPECT_NE(kvdms_step_back(unit), 0) << "nothing read yet";
  EXPECT_EQ(next(), 10);
  EXPECT_EQ(next(), 20);
  ASSERT_EQ(kvdms_step_back(unit), 0);
  EXPECT_EQ(kvdms_step_back(unit), 0) << "again before the same record";
  EXPECT_EQ(next(), 20);
  EXPECT_EQ(next(), 30);
  EXPECT_EQ(next(), -1);
  ASSERT_EQ(kvdms_step_back(unit), 0) << "end of file consumed no record";
  EXPECT_EQ(next(), 30);
  ASSERT_EQ(kvdms_rewind(unit), 0);
  EXPECT_NE(kvdms_step_back(unit), 0) << "nothing read since the rewind";
  EXPECT_EQ(next(), 10);
}

// The offsets run 0, 18, 62 and finally 100, the end of the file, as the third frame takes 4 + 30
// + 4 bytes. A seek, like a rewind, leaves no record to step back over.
TEST_F(three_records, tell_gives_frame_offsets_that_seek_takes) {
  std::int64_t p = -1;
  ASSERT_EQ(kvdms_tell(unit, &p), 0);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(next(), 10);
  ASSERT_EQ(kvdms_tell(unit, &p), 0);
  EXPECT_EQ(p, second_at);
  EXPECT_EQ(next(), 20);
  ASSERT_EQ(kvdms_tell(unit, &p), 0);
  EXPECT_EQ(p, third_at);
  EXPECT_EQ(next(), 30);
  ASSERT_EQ(kvdms_tell(unit, &p), 0);
  // The end is itself a valid target for a seek, and the read after it reports end of file.
  const std::int64_t end = p;

  ASSERT_EQ(kvdms_seek(unit, second_at), 0);
  EXPECT_NE(kvdms_step_back(unit), 0) << "nothing read since the seek";
  EXPECT_EQ(next(), 20);
  ASSERT_EQ(kvdms_seek(unit, end), 0);
  EXPECT_EQ(next(), -1);
  ASSERT_EQ(kvdms_seek(unit, 0), 0);
  EXPECT_EQ(next(), 10);
}

// The first subrecord of the second record takes 16 bytes, so 18 + 16 = 34 is the head of its
// continuation: a real marker, but not the start of a record. 62 + 38 + 1 = 101 is one byte past
// the end at 100, which would be accepted.
TEST_F(three_records, seek_refuses_offsets_that_start_no_frame) {
  // Inside a record, at a continuation subrecord, before or past the file.
  for (const std::int64_t bad : {std::int64_t{1}, std::int64_t{4}, second_at + 16, std::int64_t{-1},
                                 third_at + 38 + 1, std::numeric_limits<std::int64_t>::max()}) {
    EXPECT_NE(kvdms_seek(unit, bad), 0) << bad;
  }
  // The position did not move.
  EXPECT_EQ(next(), 10);
}

// Declining hides the position without losing it: the record read meanwhile still counts, so tell
// gives 18 once positions are offered again.
TEST_F(three_records, a_unit_that_declines_positions_still_reads) {
  kvdms_offer_positions(unit, 0);
  std::int64_t p = 0;
  EXPECT_NE(kvdms_tell(unit, &p), 0);
  EXPECT_NE(kvdms_seek(unit, 0), 0);
  EXPECT_EQ(next(), 10);
  kvdms_offer_positions(unit, 1);
  ASSERT_EQ(kvdms_tell(unit, &p), 0);
  EXPECT_EQ(p, second_at);
  // A new open offers them again.
  kvdms_offer_positions(unit, 0);
  ASSERT_EQ(kvdms_open_accounting(unit, path_.c_str()), 0);
  EXPECT_EQ(kvdms_tell(unit, &p), 0);
}

// The workers offered belong to the unit as it is open: no other unit's
// calls see them, and opening it again takes them back.
TEST_F(three_records, workers_are_offered_to_one_open_unit) {
  constexpr std::int32_t other = 77;
  EXPECT_EQ(kvdms_workers(unit), 1);
  ASSERT_EQ(kvdms_offer_workers(unit, 6), 0);
  EXPECT_EQ(kvdms_workers(unit), 6);
  EXPECT_NE(kvdms_offer_workers(other, 3), 0) << "not an open accounting unit";
  EXPECT_EQ(kvdms_workers(other), 1);
  ASSERT_EQ(kvdms_open_accounting(other, path_.c_str()), 0);
  EXPECT_EQ(kvdms_workers(other), 1);
  EXPECT_EQ(kvdms_close(other), 0);
  ASSERT_EQ(kvdms_offer_workers(unit, -3), 0);
  EXPECT_EQ(kvdms_workers(unit), 1);
  ASSERT_EQ(kvdms_offer_workers(unit, 4), 0);
  ASSERT_EQ(kvdms_open_accounting(unit, path_.c_str()), 0);
  EXPECT_EQ(kvdms_workers(unit), 1);
}

// The walk in place is the host's to offer: off by default, only with
// positions, only on the unit as it is open now.
TEST_F(three_records, a_walk_in_place_is_offered_only_when_the_host_asks) {
  EXPECT_EQ(kvdms_walk_offered(unit), 0);
  kvdms_offer_walk(unit, 1);
  EXPECT_EQ(kvdms_walk_offered(unit), 1);
  kvdms_offer_positions(unit, 0);
  EXPECT_EQ(kvdms_walk_offered(unit), 0) << "no positions, no walk";
  kvdms_offer_positions(unit, 1);
  EXPECT_EQ(kvdms_walk_offered(unit), 1);
  kvdms_offer_walk(unit, 0);
  EXPECT_EQ(kvdms_walk_offered(unit), 0);
  kvdms_offer_walk(unit, 1);
  ASSERT_EQ(kvdms_open_accounting(unit, path_.c_str()), 0);
  EXPECT_EQ(kvdms_walk_offered(unit), 0) << "a new open takes the offer back";
  kvdms_offer_walk(77, 1);  // not an open unit: nothing
  EXPECT_EQ(kvdms_walk_offered(77), 0);
}

// Keeps whether a text came rather than its pointer, so that expected calls can be written down
// and compared by value.
struct observed {
  std::int32_t unit;
  bool has_text;
  std::int64_t length;
  bool operator==(const observed &) const = default;
};

// The context is the vector handed over with the observer, so this must only be registered with a
// pointer to one that is still alive.
void remember(void *context, std::int32_t u, const char *text, std::int64_t length) {
  static_cast<std::vector<observed> *>(context)->push_back({u, text != nullptr, length});
}

// Leaves no observer behind, also when a test stops early.
struct observer_reset {
  ~observer_reset() { kvdms_set_observer(nullptr, nullptr); }
};

TEST_F(three_records, observer_sees_records_counted_from_the_rewind) {
  std::vector<observed> seen;
  // Declared after `seen`, so it is destroyed first and the observer is gone before the vector it
  // writes to.
  const observer_reset reset;
  kvdms_set_observer(remember, &seen);
  next();
  next();
  kvdms_step_back(unit);
  next();  // the same record again counts once
  next();
  next();  // end of file: no call
  kvdms_rewind(unit);
  next();
  kvdms_set_observer(nullptr, nullptr);
  next();
  // For a record the text is null and the length carries the record's number. The step back makes
  // number 2 appear twice, the rewind starts again at 1, and the last read adds nothing as the
  // observer has been removed.
  const std::vector<observed> expected{
      {unit, false, 1}, {unit, false, 2}, {unit, false, 2}, {unit, false, 3}, {unit, false, 1}};
  EXPECT_EQ(seen, expected);
}

TEST(accounting_open, fails_quietly_on_what_is_not_a_readable_file) {
  scratch_dir dir;
  stderr_capture quiet;
  EXPECT_NE(kvdms_open_accounting(unit, dir.file("missing.acct").c_str()), 0);
  EXPECT_NE(kvdms_open_accounting(unit, dir.file("").c_str()), 0) << "a directory";
  EXPECT_NE(kvdms_open_accounting(unit, nullptr), 0);
  EXPECT_EQ(quiet.take(), "");
  // A failed open leaves the number without a unit, so reading gives -1 and even closing fails.
  const unsigned char *got = nullptr;
  std::int64_t length = 0;
  EXPECT_EQ(kvdms_read_record(unit, &got, &length), -1);
  EXPECT_NE(kvdms_close(unit), 0);
}

#ifndef _WIN32
TEST(accounting_open, fails_on_an_unreadable_file) {
  if (::geteuid() == 0) GTEST_SKIP() << "every file is readable to the superuser";
  scratch_dir dir;
  const std::string path = dir.file("locked.acct");
  // An empty file opens without trouble when readable, so only the missing permission can make
  // this open fail.
  write_file(path, bytes{});
  ::chmod(path.c_str(), 0);
  EXPECT_NE(kvdms_open_accounting(unit, path.c_str()), 0);
}
#endif

// Any 32-bit number names a unit, and each unit keeps its own file and
// position however many are open.
TEST(accounting_units, numbers_from_the_whole_range_work_side_by_side) {
  scratch_dir dir;
  // With the forty added below, 44 units are open at once, the extremes of the range among them.
  std::vector<std::int32_t> numbers{0, -1, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max()};
  for (std::int32_t n = 100; n < 140; ++n) numbers.push_back(n);
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    bytes b;
    // File k holds records of k + 1 and 2k + 1 bytes, for k = 3 of 4 and 7, so the length tells
    // which file and which record a read came from.
    put_record(b, payload(k + 1, static_cast<unsigned>(k)));
    put_record(b, payload(2 * k + 1, static_cast<unsigned>(k)));
    const std::string path = dir.file("u" + std::to_string(k) + ".acct");
    write_file(path, b);
    ASSERT_EQ(kvdms_open_accounting(numbers[k], path.c_str()), 0);
  }
  // Every unit is read once before any is read again, so a position shared between units would
  // show in the second round.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const unsigned char *got = nullptr;
      std::int64_t length = 0;
      ASSERT_EQ(kvdms_read_record(numbers[k], &got, &length), 0);
      const std::size_t want = round == 0 ? k + 1 : 2 * k + 1;
      EXPECT_EQ(bytes(got, got + length), payload(want, static_cast<unsigned>(k))) << numbers[k];
    }
  }
  for (std::int32_t n : numbers) EXPECT_EQ(kvdms_close(n), 0) << n;
  // The second close must fail, which shows that the first one released the number.
  for (std::int32_t n : numbers) EXPECT_NE(kvdms_close(n), 0) << n;
}

// There is no close between the two opens, and the single close at the end is enough for both.
TEST(accounting_units, opening_an_open_number_replaces_its_file) {
  scratch_dir dir;
  bytes a, b;
  put_record(a, payload(3));
  put_record(b, payload(9));
  write_file(dir.file("a.acct"), a);
  write_file(dir.file("b.acct"), b);
  ASSERT_EQ(kvdms_open_accounting(unit, dir.file("a.acct").c_str()), 0);
  ASSERT_EQ(kvdms_open_accounting(unit, dir.file("b.acct").c_str()), 0);
  const unsigned char *got = nullptr;
  std::int64_t length = 0;
  ASSERT_EQ(kvdms_read_record(unit, &got, &length), 0);
  EXPECT_EQ(length, 9);
  EXPECT_EQ(kvdms_close(unit), 0);
}

TEST(accounting_units, operations_need_an_open_accounting_unit) {
  scratch_dir dir;
  ASSERT_EQ(kvdms_open_report(unit, dir.file("out.txt").c_str()), 0);
  // The first number is open, but as a report; the second is not open at all. Accounting
  // operations must refuse both.
  for (const std::int32_t u : {unit, unit + 1}) {
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    std::int64_t p = 0;
    EXPECT_EQ(kvdms_read_record(u, &got, &length), -1) << u;
    EXPECT_NE(kvdms_rewind(u), 0) << u;
    EXPECT_NE(kvdms_step_back(u), 0) << u;
    EXPECT_NE(kvdms_tell(u, &p), 0) << u;
    EXPECT_NE(kvdms_seek(u, 0), 0) << u;
    kvdms_offer_positions(u, 1);
  }
  // The refused operations must leave the report unit open, so closing it still succeeds.
  EXPECT_EQ(kvdms_close(unit), 0);
}

}  // namespace
}  // namespace zacc::platform_test
