// Damaged framing: each case is a small crafted file, with the records that
// must still come out, and the one message naming where the damage starts.
// (A last frame cut as a record being written is not damage: see
// incomplete_last_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/fifo.h"
#include "platform/scratch.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

constexpr std::int32_t unit = 7;

struct damage_case {
  const char *name;
  std::function<bytes()> build;
  std::vector<std::int64_t> delivered;  // lengths of the records before the damage
  std::uint64_t offset;
  const char *reason;
};

void PrintTo(const damage_case &c, std::ostream *os) { *os << c.name; }

const damage_case damage_cases[] = {
    {"two_gib_claim_in_small_file",
     [] { return marker(0x7fffffff) + payload(20); },
     {},
     0,
     "record length past end of file"},
    {"markers_disagree",
     [] { return subrecord(8, 8, 9); },
     {},
     0,
     "head and tail markers disagree"},
    {"first_subrecord_claims_a_predecessor",
     [] { return subrecord(8, 8, -8); },
     {},
     0,
     "bad subrecord continuation"},
    {"continuation_missing_at_end",
     [] { return record(3) + subrecord(-8, 8, 8); },
     {3},
     11,
     "bad subrecord continuation"},
    {"continuation_that_does_not_say_so",
     [] { return subrecord(-8, 8, 8) + subrecord(4, 4, 4); },
     {},
     0,
     "bad subrecord continuation"},
    {"split_record_with_a_bad_middle",
     [] { return record(4) + subrecord(-8, 8, 8) + subrecord(-8, 8, -9) + subrecord(4, 4, -4); },
     {4},
     12,
     "head and tail markers disagree"},
    {"continuation_past_end_of_file",
     [] { return subrecord(-8, 8, 8) + marker(-1000) + payload(3); },
     {},
     0,
     "record length past end of file"},
    {"most_negative_marker",
     [] { return marker(std::numeric_limits<std::int32_t>::min()) + payload(16); },
     {},
     0,
     "bad length marker"},
    {"good_records_after_the_damage_are_not_read",
     [] { return record(8) + subrecord(5, 5, 6) + record(8); },
     {8},
     16,
     "head and tail markers disagree"},
};

class damaged_frame : public testing::TestWithParam<std::tuple<damage_case, source>> {};

// Reads to end of file, checking the lengths of the records that come out.
void expect_records(const std::vector<std::int64_t> &lengths) {
  const unsigned char *bytes = nullptr;
  std::int64_t length = -1;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    ASSERT_EQ(kvdms_read_record(unit, &bytes, &length), 0) << "record " << k + 1;
    EXPECT_EQ(length, lengths[k]) << "record " << k + 1;
  }
  EXPECT_EQ(kvdms_read_record(unit, &bytes, &length), -1);
}

TEST_P(damaged_frame, records_before_damage_then_one_report_and_end_of_file) {
  const auto &[c, from] = GetParam();
  scratch_dir dir;
  const std::string path = dir.file("damaged.acct");
  const bytes content = c.build();

  stderr_capture captured;
  const int opened = open_accounting_from(from, unit, path, content);
  expect_records(c.delivered);
  const std::string reported = captured.take();
  ASSERT_EQ(opened, 0);
  // A host without a reporter of its own hears of damage on stderr.
  EXPECT_EQ(reported, "kvdms: " + path + ": damaged record frame at byte offset " +
                          std::to_string(c.offset) + ": " + c.reason + "\n");

  // The damage stays the end of the file, and is not reported again.
  stderr_capture later;
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  EXPECT_EQ(kvdms_read_record(unit, &bytes, &length), -1);
  ASSERT_EQ(kvdms_rewind(unit), 0);
  expect_records(c.delivered);
  std::int64_t end = -1;
  ASSERT_EQ(kvdms_tell(unit, &end), 0);
  EXPECT_EQ(end, static_cast<std::int64_t>(c.offset));
  EXPECT_EQ(kvdms_seek(unit, end), 0);
  EXPECT_NE(kvdms_seek(unit, end + 1), 0);
  EXPECT_EQ(kvdms_read_record(unit, &bytes, &length), -1);
  EXPECT_EQ(later.take(), "");

  EXPECT_NE(kvdms_close(unit), 0);
}

INSTANTIATE_TEST_SUITE_P(cases, damaged_frame,
                         testing::Combine(testing::ValuesIn(damage_cases),
                                          testing::ValuesIn(sources)),
                         case_and_source_name());

}  // namespace
}  // namespace zacc::platform_test
