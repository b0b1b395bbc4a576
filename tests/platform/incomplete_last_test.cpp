// A last frame cut by the end of the file as a writer leaves a record it is
// still writing is the end of the file, not damage: the records before it
// come out, the host hears one notice, and the unit closes sound. The same
// bytes with a record after them are damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fifo.h"
#include "platform/scratch.h"
#include "zacc/format/framing.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

constexpr std::int32_t unit = 9;
constexpr std::size_t full = format::largest_written_record;

struct cut_case {
  const char *name;
  std::size_t record_length;  // of the record being written
  std::size_t kept;           // bytes of its frame that reached the file
};

// Every place a writer can be interrupted: inside the head, after it, in
// the payload, before and inside the tail.
const cut_case cuts[] = {
    {"one_byte_of_the_head", full, 1},
    {"three_bytes_of_the_head", full, 3},
    {"the_head_alone", full, 4},
    {"part_of_the_payload", full, 4 + 700},
    {"the_payload_without_its_tail", full, 4 + full},
    {"part_of_the_tail", full, 4 + full + 2},
    {"a_short_record_cut", 128, 4 + 60},
    {"an_empty_record_without_its_tail", 0, 4},
};

bytes written_in_part(const cut_case &c) {
  bytes frame;
  put_record(frame, payload(c.record_length, 3));
  frame.resize(c.kept);
  return frame;
}

class incomplete_last : public testing::TestWithParam<std::tuple<cut_case, source>> {};

TEST_P(incomplete_last, ends_the_file_before_it_with_one_notice) {
  const auto &[c, from] = GetParam();
  scratch_dir dir;
  const std::string path = dir.file("live.acct");
  bytes content;
  put_record(content, payload(full, 1));
  put_record(content, payload(128, 2));
  const std::size_t cut_at = content.size();
  const bytes tail = written_in_part(c);
  content.insert(content.end(), tail.begin(), tail.end());

  stderr_capture captured;
  ASSERT_EQ(open_accounting_from(from, unit, path, content), 0);
  const unsigned char *bytes_out = nullptr;
  std::int64_t length = 0;
  ASSERT_EQ(kvdms_read_record(unit, &bytes_out, &length), 0);
  EXPECT_EQ(length, static_cast<std::int64_t>(full));
  ASSERT_EQ(kvdms_read_record(unit, &bytes_out, &length), 0);
  EXPECT_EQ(length, 128);
  EXPECT_EQ(kvdms_read_record(unit, &bytes_out, &length), -1);
  // Read again: the same end, and no second notice.
  ASSERT_EQ(kvdms_rewind(unit), 0);
  EXPECT_EQ(kvdms_read_record(unit, &bytes_out, &length), 0);
  EXPECT_EQ(kvdms_read_record(unit, &bytes_out, &length), 0);
  EXPECT_EQ(kvdms_read_record(unit, &bytes_out, &length), -1);
  EXPECT_EQ(captured.take(), "kvdms: " + path + ": incomplete last record at byte offset " +
                                 std::to_string(cut_at) + "\n");
  EXPECT_EQ(kvdms_close(unit), 0);
}

TEST_P(incomplete_last, is_damage_when_a_record_follows) {
  const auto &[c, from] = GetParam();
  scratch_dir dir;
  const std::string path = dir.file("damaged.acct");
  bytes content;
  put_record(content, payload(128, 2));
  const bytes part = written_in_part(c);
  content.insert(content.end(), part.begin(), part.end());
  put_record(content, payload(full, 4));

  problem_recorder heard;
  ASSERT_EQ(open_accounting_from(from, unit, path, content), 0);
  const unsigned char *bytes_out = nullptr;
  std::int64_t length = 0;
  ASSERT_EQ(kvdms_read_record(unit, &bytes_out, &length), 0);
  // Some bytes of the frame may still make a frame that checks out; none
  // makes the following record readable in place.
  while (kvdms_read_record(unit, &bytes_out, &length) == 0) {
  }
  const std::string said = heard.take();
  EXPECT_EQ(said.rfind("unit 9 (" + path + ") " + std::to_string(KVDMS_DAMAGE) + " at ", 0), 0u)
      << said;
  EXPECT_NE(kvdms_close(unit), 0);
}

TEST(incomplete_last_bound, larger_or_negative_claims_at_the_end_stay_damage) {
  struct claim {
    const char *name;
    bytes content;
  };
  bytes over_bound;
  put_marker(over_bound, static_cast<std::int32_t>(full + 1));
  over_bound.resize(over_bound.size() + full);
  bytes two_gib;
  put_marker(two_gib, 0x7fffffff);
  two_gib.resize(two_gib.size() + 20);
  bytes negative;
  put_marker(negative, -100);
  negative.resize(negative.size() + 30);
  bytes continuation_missing;
  put_subrecord(continuation_missing, -8, payload(8), 8);
  const claim claims[] = {{"one byte over the bound", over_bound},
                          {"2 GiB", two_gib},
                          {"negative", negative},
                          {"continuation missing", continuation_missing}};
  for (const claim &c : claims) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const std::string path = dir.file("claim.acct");
    problem_recorder heard;
    ASSERT_EQ(open_accounting_from(source::file, unit, path, c.content), 0);
    const unsigned char *bytes_out = nullptr;
    std::int64_t length = 0;
    EXPECT_EQ(kvdms_read_record(unit, &bytes_out, &length), -1);
    EXPECT_EQ(
        heard.take().rfind("unit 9 (" + path + ") " + std::to_string(KVDMS_DAMAGE) + " at 0: ", 0),
        0u);
    EXPECT_NE(kvdms_close(unit), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(cuts, incomplete_last,
                         testing::Combine(testing::ValuesIn(cuts), testing::ValuesIn(sources)),
                         case_and_source_name());

}  // namespace
}  // namespace zacc::platform_test
