// Accounting files cut short by someone else while a unit has them open:
// the unit notices before it reads past the new end (the pages there would
// fault), reports the first frame that no longer fits once, as damage, and
// ends the file there for reads, rewinds and seeks alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/scratch.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

constexpr std::int32_t unit = 21;
constexpr std::int32_t report = 22;

// Frames of 256 KiB: the unit looks at the file's size at least once in
// every MiB it reads, so a cut a few frames ahead is seen in time.
constexpr std::size_t frame_size = std::size_t{1} << 18;
constexpr std::size_t payload_size = frame_size - 8;
constexpr std::size_t record_count = 24;

std::int64_t frame_at(std::size_t k) { return static_cast<std::int64_t>(k * frame_size); }

// What the unit does after the cut.
enum class then {
  read_on,    // reads the next record
  rewind,     // rewinds and reads from the start
  seek_back,  // seeks to record 2, far from where it stands, and reads
  seek_past,  // seeks to record 12, past the cut
  output,     // writes a report unit's buffer out, then reads the next record
};

struct cut_case {
  const char *name;
  std::size_t read_before;  // records read before the cut
  std::size_t cut_to;       // bytes left
  then next;
  std::size_t first_lost;  // the record frame reported; those before it stay
};

void PrintTo(const cut_case &c, std::ostream *os) { *os << c.name; }

const cut_case cut_cases[] = {
    {"ahead_of_the_reader_inside_a_frame", 2, 16 * frame_size + 1000, then::read_on, 16},
    {"at_a_frame_boundary_before_a_rewind", record_count, 10 * frame_size, then::rewind, 10},
    {"before_a_seek_to_a_record_left", record_count, 5 * frame_size + 100, then::seek_back, 5},
    {"before_a_seek_to_a_record_cut_off", record_count, 5 * frame_size + 100, then::seek_past, 5},
    {"behind_the_reader_while_output_went_out", 10, 4 * frame_size + 7, then::output, 4},
    {"to_nothing_before_a_rewind", 3, 0, then::rewind, 0},
};

// Reads record k (0-based) and checks its bytes.
void expect_record(std::size_t k) {
  const unsigned char *got = nullptr;
  std::int64_t length = -1;
  ASSERT_EQ(kvdms_read_record(unit, &got, &length), 0) << "record " << k;
  ASSERT_EQ(length, static_cast<std::int64_t>(payload_size)) << "record " << k;
  const bytes expected = payload(payload_size, static_cast<unsigned>(k));
  EXPECT_EQ(std::memcmp(got, expected.data(), payload_size), 0) << "record " << k;
}

void expect_end() {
  const unsigned char *got = nullptr;
  std::int64_t length = -1;
  EXPECT_EQ(kvdms_read_record(unit, &got, &length), -1);
}

void write_report_buffers() {
  const std::string line(100, 'x');
  for (int k = 0; k < 4096; ++k)
    ASSERT_EQ(kvdms_write_line(report, line.data(), static_cast<std::int64_t>(line.size())), 0);
}

class cut_short : public testing::TestWithParam<cut_case> {};

TEST_P(cut_short, ends_the_file_at_the_first_frame_lost_and_reports_it_once) {
#ifdef _WIN32
  GTEST_SKIP() << "a mapped file cannot be cut short here";
#endif
  const cut_case &c = GetParam();
  scratch_dir dir;
  const std::string path = dir.file("cut.acct");
  bytes content;
  for (std::size_t k = 0; k < record_count; ++k)
    put_record(content, payload(payload_size, static_cast<unsigned>(k)));
  ASSERT_EQ(content.size(), record_count * frame_size);
  write_file(path, content);
  ASSERT_EQ(kvdms_open_accounting(unit, path.c_str()), 0);
  ASSERT_EQ(kvdms_open_report(report, dir.file("report.txt").c_str()), 0);

  for (std::size_t k = 0; k < c.read_before; ++k) expect_record(k);
  problem_recorder captured;
  std::error_code cut_error;
  std::filesystem::resize_file(path, c.cut_to, cut_error);
  ASSERT_FALSE(cut_error) << cut_error.message();

  switch (c.next) {
    case then::read_on:
      for (std::size_t k = c.read_before; k < c.first_lost; ++k) expect_record(k);
      expect_end();
      break;
    case then::rewind:
      ASSERT_EQ(kvdms_rewind(unit), 0);
      for (std::size_t k = 0; k < c.first_lost; ++k) expect_record(k);
      expect_end();
      break;
    case then::seek_back:
      ASSERT_EQ(kvdms_seek(unit, frame_at(2)), 0);
      for (std::size_t k = 2; k < c.first_lost; ++k) expect_record(k);
      expect_end();
      break;
    case then::seek_past:
      EXPECT_NE(kvdms_seek(unit, frame_at(12)), 0);
      expect_end();
      break;
    case then::output:
      write_report_buffers();
      expect_end();
      break;
  }
  EXPECT_EQ(captured.take(), "unit 21 (" + path + ") " + std::to_string(KVDMS_DAMAGE) + " at " +
                                 std::to_string(frame_at(c.first_lost)) + ": file cut short to " +
                                 std::to_string(c.cut_to) + " bytes while being read\n");

  // The records before the first frame lost stay, nothing after it comes
  // back by any way, and nothing more is reported.
  problem_recorder later;
  std::int64_t end = -1;
  ASSERT_EQ(kvdms_tell(unit, &end), 0);
  EXPECT_EQ(end, frame_at(c.first_lost));
  ASSERT_EQ(kvdms_rewind(unit), 0);
  for (std::size_t k = 0; k < c.first_lost; ++k) expect_record(k);
  expect_end();
  for (std::size_t k = c.first_lost + 1; k < record_count; ++k)
    EXPECT_NE(kvdms_seek(unit, frame_at(k)), 0) << "record " << k;
  if (c.first_lost > 0) {
    ASSERT_EQ(kvdms_seek(unit, frame_at(c.first_lost - 1)), 0);
    expect_record(c.first_lost - 1);
  }
  EXPECT_EQ(kvdms_seek(unit, end), 0);
  expect_end();
  EXPECT_EQ(later.take(), "");

  EXPECT_EQ(kvdms_close(report), 0);
  EXPECT_NE(kvdms_close(unit), 0);
}

INSTANTIATE_TEST_SUITE_P(cases, cut_short, testing::ValuesIn(cut_cases),
                         [](const testing::TestParamInfo<cut_case> &info) {
                           return std::string(info.param.name);
                         });

// A large mapped file let go of by several threads when its unit closes,
// whole or after it was cut short while mapped: its pages past the cut are
// dropped without being touched, so the close neither faults nor tells
// anything but what a close by one thread tells.
TEST(cut_short, a_large_file_let_go_of_by_several_threads_closes_as_by_one) {
#ifdef _WIN32
  GTEST_SKIP() << "a mapped file cannot be cut short here";
#endif
  // Sparse past its two records: large enough to be let go of by several
  // threads, while taking no room on disk.
  constexpr std::uintmax_t large = std::uintmax_t{320} << 20;
  for (const bool cut : {false, true}) {
    std::vector<int> closed;
    for (const int threads : {1, 4}) {
      SCOPED_TRACE((cut ? "cut, " : "whole, ") + std::to_string(threads) + " threads");
      scratch_dir dir;
      const std::string path = dir.file("large.acct");
      bytes content;
      for (std::size_t k = 0; k < 2; ++k)
        put_record(content, payload(payload_size, static_cast<unsigned>(k)));
      write_file(path, content);
      std::error_code error;
      std::filesystem::resize_file(path, large, error);
      ASSERT_FALSE(error) << error.message();
      ASSERT_EQ(kvdms_open_accounting(unit, path.c_str()), 0);
      ASSERT_EQ(kvdms_release_threads(unit, threads), 0);
      expect_record(0);
      if (cut) std::filesystem::resize_file(path, frame_size, error);
      ASSERT_FALSE(error) << error.message();
      problem_recorder captured;
      closed.push_back(kvdms_close(unit));
    }
    EXPECT_EQ(closed[0], closed[1]);
  }
  EXPECT_NE(kvdms_release_threads(unit, 4), 0);
}

}  // namespace
}  // namespace zacc::platform_test
