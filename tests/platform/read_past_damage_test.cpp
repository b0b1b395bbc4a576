// Reading past damage (kvdms_read_past_damage): each case is a small crafted
// file with the records that must come out, the stretches dropped and what
// the reporter hears; a rewind reads the same again without a second word,
// a position told before a dropped stretch seeks back to it, and the unit
// closes sound. Several files: a stretch is dropped within its own file.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/fifo.h"
#include "platform/scratch.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

constexpr std::int32_t unit = 9;

struct stretch {
  std::int64_t first, last;
  const char *cause;
};

struct past_damage_case {
  const char *name;
  std::function<bytes()> build;
  std::vector<std::int64_t> delivered;  // lengths of the records that come out
  std::vector<stretch> dropped;
  std::int64_t incomplete = -1;  // offset of a last record being written
};

void PrintTo(const past_damage_case &c, std::ostream *os) { *os << c.name; }

const past_damage_case cases[] = {
    {"markers_disagree_in_the_middle",
     [] { return record(8) + subrecord(5, 5, 6) + record(8, 1) + record(8, 2); },
     {8, 8, 8},
     {{16, 28, "head and tail markers disagree"}}},
    {"damage_at_the_start",
     [] { return subrecord(8, 8, 9) + record(8) + record(8, 1); },
     {8, 8},
     {{0, 15, "head and tail markers disagree"}}},
    {"empty_frames_are_dropped",
     [] { return record(4) + marker(0) + marker(0) + marker(0) + marker(0) + record(4, 1); },
     {4, 4},
     {{12, 27, "empty record frame"}}},
    // Nothing checks out after it: the record is taken for a payload's bytes.
    {"a_record_alone_between_two_damaged_stretches",
     [] { return record(8) + subrecord(5, 5, 6) + record(8, 1) + subrecord(7, 7, 1); },
     {8},
     {{16, 59, "head and tail markers disagree"}}},
    {"record_being_written_at_the_end",
     [] {
       return record(8) + subrecord(5, 5, 6) + record(8, 1) + record(8, 2) + marker(100) +
              payload(3);
     },
     {8, 8, 8},
     {{16, 28, "head and tail markers disagree"}},
     61},
    {"sound_file", [] { return record(8) + record(8, 1); }, {8, 8}, {}},
};

class read_past_damage : public testing::TestWithParam<std::tuple<past_damage_case, source>> {};

void expect_records(const std::vector<std::int64_t> &lengths) {
  const unsigned char *bytes = nullptr;
  std::int64_t length = -1;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    ASSERT_GE(kvdms_read_record(unit, &bytes, &length), 0) << "record " << k + 1;
    EXPECT_EQ(length, lengths[k]) << "record " << k + 1;
  }
  EXPECT_EQ(kvdms_read_record(unit, &bytes, &length), -1);
}

TEST_P(read_past_damage, RecordsAroundTheDamageEachStretchToldOnce) {
  const auto &[c, from] = GetParam();
  scratch_dir dir;
  const std::string path = dir.file("damaged.acct");
  problem_recorder heard;
  ASSERT_EQ(open_accounting_from(from, unit, path, c.build()), 0);
  EXPECT_EQ(kvdms_reads_past_damage(unit), 0);
  ASSERT_EQ(kvdms_read_past_damage(unit, 1), 0);
  EXPECT_EQ(kvdms_reads_past_damage(unit), 1);
  // A walk in place would not go past the damage.
  kvdms_offer_walk(unit, 1);
  EXPECT_EQ(kvdms_walk_offered(unit), 0);
  expect_records(c.delivered);
  std::string want;
  for (const stretch &s : c.dropped)
    want += "unit 9 (" + path + ") " + std::to_string(KVDMS_DROPPED) + " at " +
            std::to_string(s.first) + ": " + s.cause + "\n";
  if (c.incomplete >= 0)
    want += "unit 9 (" + path + ") " + std::to_string(KVDMS_INCOMPLETE_LAST) + " at " +
            std::to_string(c.incomplete) + ": \n";
  EXPECT_EQ(heard.take(), want);
  ASSERT_EQ(kvdms_dropped_count(unit), static_cast<std::int64_t>(c.dropped.size()));
  for (std::size_t k = 0; k < c.dropped.size(); ++k) {
    std::int64_t file = -1, first = -1, last = -1;
    const char *cause = nullptr;
    ASSERT_EQ(kvdms_dropped_range(unit, static_cast<std::int64_t>(k), &file, &first, &last, &cause),
              0);
    EXPECT_EQ(file, 0);
    EXPECT_EQ(first, c.dropped[k].first);
    EXPECT_EQ(last, c.dropped[k].last);
    EXPECT_STREQ(cause, c.dropped[k].cause);
  }
  EXPECT_NE(kvdms_dropped_range(unit, static_cast<std::int64_t>(c.dropped.size()), nullptr, nullptr,
                                nullptr, nullptr),
            0);

  // Again after a rewind, each record from the position told before it.
  ASSERT_EQ(kvdms_rewind(unit), 0);
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  for (std::int64_t expected : c.delivered) {
    std::int64_t at = -1;
    ASSERT_EQ(kvdms_tell(unit, &at), 0);
    ASSERT_GE(kvdms_read_record(unit, &bytes, &length), 0);
    EXPECT_EQ(length, expected);
    std::int64_t after = -1;
    ASSERT_EQ(kvdms_tell(unit, &after), 0);
    ASSERT_EQ(kvdms_seek(unit, at), 0) << at;
    ASSERT_GE(kvdms_read_record(unit, &bytes, &length), 0);
    EXPECT_EQ(length, expected);
    ASSERT_EQ(kvdms_seek(unit, after), 0);
  }
  EXPECT_EQ(kvdms_read_record(unit, &bytes, &length), -1);
  EXPECT_EQ(heard.take(), "");
  EXPECT_EQ(kvdms_close(unit), 0);
}

INSTANTIATE_TEST_SUITE_P(cases, read_past_damage,
                         testing::Combine(testing::ValuesIn(cases), testing::ValuesIn(sources)),
                         case_and_source_name());

TEST(ReadPastDamage, AStretchIsDroppedWithinItsOwnFile) {
  scratch_dir dir;
  const std::string a = dir.file("a.acct"), b = dir.file("b.acct");
  // The first file ends inside a record, which another file follows.
  write_file(a, record(4) + marker(40) + payload(10));
  write_file(b, record(6) + subrecord(3, 3, 4) + record(6, 1));
  const char *paths[] = {a.c_str(), b.c_str()};
  problem_recorder heard;
  ASSERT_EQ(kvdms_open_accounting_files(unit, paths, 2), 0);
  ASSERT_EQ(kvdms_read_past_damage(unit, 1), 0);
  expect_records({4, 6, 6});
  ASSERT_EQ(kvdms_dropped_count(unit), 2);
  std::int64_t file = -1, first = -1, last = -1;
  ASSERT_EQ(kvdms_dropped_range(unit, 0, &file, &first, &last, nullptr), 0);
  EXPECT_EQ(std::vector<std::int64_t>({file, first, last}), std::vector<std::int64_t>({0, 12, 25}));
  ASSERT_EQ(kvdms_dropped_range(unit, 1, &file, &first, &last, nullptr), 0);
  EXPECT_EQ(std::vector<std::int64_t>({file, first, last}), std::vector<std::int64_t>({1, 14, 24}));
  EXPECT_EQ(kvdms_close(unit), 0);
}

TEST(ReadPastDamage, OnlyForAnOpenAccountingUnit) {
  EXPECT_NE(kvdms_read_past_damage(55, 1), 0);
  EXPECT_EQ(kvdms_reads_past_damage(55), 0);
  EXPECT_EQ(kvdms_dropped_count(55), 0);
}

}  // namespace
}  // namespace zacc::platform_test
