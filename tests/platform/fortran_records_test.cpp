// Files written by a Fortran program, read back through the accounting
// units: the compiler's own framing, with whole and with split records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/scratch.h"
#include "zacc/format/record_layout.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

#ifndef ZACC_FORTRAN_WRITER
// Runs a writer program once per case to get two files: one in the compiler's framing and one with
// the same payloads back to back. SetUp turns the table of lengths into offsets in the raw bytes,
// and expect_record compares each record the unit returns with its slice, so the table must match
// the order the program writes in. The tests share one unit number, opened in SetUp and closed in
// TearDown, and expect_record reads whatever comes next, so the caller must first stand at record
// k. The layout test recomputes field values from seed and indices instead.
#define ZACC_FORTRAN_WRITER ""
#define ZACC_FORTRAN_SPLIT_WRITER ""
#endif

constexpr std::int32_t unit = 31;

// The records write_records.f90 writes, in order.
constexpr std::int64_t record_lengths[] = {1472, 128, 0, 2000, 1};

struct writer_case {
  const char *name;
  const char *program;
  // The return value expected from kvdms_read_record for each record. With 100-byte subrecords,
  // 1472 bytes take 15 pieces and 128 take 2, while lengths 0 and 1 fit in one and so stay 0 even
  // in the split case.
  int statuses[5];  // 1 where the record is split into 100-byte subrecords
};

const writer_case writer_cases[] = {
    {"whole", ZACC_FORTRAN_WRITER, {0, 0, 0, 0, 0}},
    {"split", ZACC_FORTRAN_SPLIT_WRITER, {1, 1, 0, 1, 0}},
};

void PrintTo(const writer_case &c, std::ostream *os) { *os << c.name; }

class fortran_file : public testing::TestWithParam<writer_case> {
 protected:
  void SetUp() override {
    const std::string program = GetParam().program;
    // Skipping here also skips the test body, but TearDown still runs, on a unit that was never
    // opened.
    if (program.empty() || !std::filesystem::exists(program)) {
      GTEST_SKIP() << "no Fortran compiler was found when the tests were built";
    }
    seq_ = dir_.file("records.seq");
    const std::string raw = dir_.file("records.raw");
    const std::string command = "'" + program + "' '" + seq_ + "' '" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    raw_ = read_file(raw);
    std::size_t at = 0;
    for (std::int64_t n : record_lengths) {
      // Gives offsets 0, 1472, 1600, 1600, 3600 and a total of 3601; the empty third record shares
      // its offset with the fourth.
      offsets_.push_back(at);
      at += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(raw_.size(), at);
    ASSERT_EQ(kvdms_open_accounting(unit, seq_.c_str()), 0);
  }
  // The result is ignored because a test may have closed the unit already, or SetUp may have
  // stopped before opening it.
  void TearDown() override { kvdms_close(unit); }

  // Reads the next record and checks it is record k, with its status.
  void expect_record(std::size_t k) {
    SCOPED_TRACE("record " + std::to_string(k + 1));
    const unsigned char *got = nullptr;
    std::int64_t length = -1;
    ASSERT_EQ(kvdms_read_record(unit, &got, &length), GetParam().statuses[k]);
    // Fatal on a mismatch, so the comparison below never runs over a wrong length.
    ASSERT_EQ(length, record_lengths[k]);
    const auto *want = raw_.data() + offsets_[k];
    EXPECT_EQ(bytes(got, got + length), bytes(want, want + length));
  }

  scratch_dir dir_;
  std::string seq_;
  bytes raw_;
  std::vector<std::size_t> offsets_;
};

TEST_P(fortran_file, every_record_reads_back_byte_for_byte) {
  for (std::size_t k = 0; k < std::size(record_lengths); ++k) expect_record(k);
  const unsigned char *got = nullptr;
  std::int64_t length = 0;
  EXPECT_EQ(kvdms_read_record(unit, &got, &length), -1);
  // A second read at the end must give -1 again rather than start over or fail differently.
  EXPECT_EQ(kvdms_read_record(unit, &got, &length), -1);
  EXPECT_EQ(kvdms_close(unit), 0);
}

TEST_P(fortran_file, positions_and_step_back_revisit_records) {
  std::vector<std::int64_t> positions;
  for (std::size_t k = 0; k < std::size(record_lengths); ++k) {
    std::int64_t p = -1;
    // Taken before the read, so positions[k] is where record k starts, not where it ends.
    ASSERT_EQ(kvdms_tell(unit, &p), 0);
    positions.push_back(p);
    expect_record(k);
  }
  // Backwards through the file by position.
  for (std::size_t k = std::size(record_lengths); k-- > 0;) {
    // Each read moves forward past record k, so going backwards needs a seek every time.
    ASSERT_EQ(kvdms_seek(unit, positions[k]), 0);
    expect_record(k);
  }
  // The long record (split when subrecords are small), read twice.
  ASSERT_EQ(kvdms_seek(unit, positions[3]), 0);
  expect_record(3);
  // One step goes back over the whole record, even when it is stored as 20 subrecords.
  ASSERT_EQ(kvdms_step_back(unit), 0);
  expect_record(3);
  expect_record(4);
  ASSERT_EQ(kvdms_rewind(unit), 0);
  expect_record(0);
}

// Views into the file stay valid while the unit moves about.
TEST_P(fortran_file, records_in_the_file_stay_valid_across_rewinds) {
  std::vector<std::pair<const unsigned char *, bytes>> views;
  for (std::size_t k = 0; k < std::size(record_lengths); ++k) {
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    // Keeps only records returned with status 0, each with a copy made now to compare against
    // later. In the split case that leaves just the last, one-byte record.
    if (kvdms_read_record(unit, &got, &length) == 0 && length > 0) {
      views.emplace_back(got, bytes(got, got + length));
    }
  }
  ASSERT_FALSE(views.empty());
  ASSERT_EQ(kvdms_rewind(unit), 0);
  for (std::size_t k = 0; k < std::size(record_lengths); ++k) expect_record(k);
  ASSERT_EQ(kvdms_seek(unit, 0), 0);
  expect_record(0);
  for (const auto &[view, content] : views) {
    EXPECT_EQ(bytes(view, view + content.size()), content);
  }
}

INSTANTIATE_TEST_SUITE_P(writers, fortran_file, testing::ValuesIn(writer_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The values write_records.f90 puts into element i (from 1) of field f (from
// 1) of a record written with seed s.
void expect_field(const format::field &fd, std::size_t f, int s, const unsigned char *at) {
  SCOPED_TRACE(std::string(fd.name));
  for (std::size_t i = 1; i <= fd.count; ++i) {
    // Elements of a field lie next to each other from its offset; i counts from 1, hence the i -
    // 1.
    const unsigned char *e = at + fd.offset + (i - 1) * format::element_size(fd.type);
    switch (fd.type) {
      case format::field_type::text: {
        // For s = 1, f = 1, i = 1 this is 'A' + 9 = 'J', so the eight-byte word is JJJJ and four
        // blanks.
        const char letter = static_cast<char>('A' + (7 * s + static_cast<int>(f + i)) % 26);
        const std::string word = std::string(4, letter) + "    ";
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(e), 8), word) << "word " << i;
        break;
      }
      case format::field_type::integer:
      case format::field_type::int64s: {
        std::int64_t v;
        // Copied out because nothing here guarantees that the record's bytes are aligned for the
        // type.
        std::memcpy(&v, e, sizeof v);
        // Seed 2, field 3, element 1 gives 200301.
        EXPECT_EQ(v,
                  100000 * s + 100 * static_cast<std::int64_t>(f) + static_cast<std::int64_t>(i));
        break;
      }
      case format::field_type::real: {
        double v;
        std::memcpy(&v, e, sizeof v);
        // Every element of the field holds the same value. Quarters are exact in binary, so plain
        // equality works: seed 1, field 3 gives 1.75.
        EXPECT_EQ(v, s + static_cast<double>(f) / 4.0);
        break;
      }
      case format::field_type::int16s: {
        std::int16_t v;
        std::memcpy(&v, e, sizeof v);
        EXPECT_EQ(v, 1000 * s + static_cast<int>(i)) << "element " << i;
        break;
      }
      case format::field_type::real32s: {
        float v;
        std::memcpy(&v, e, sizeof v);
        EXPECT_EQ(v, static_cast<float>(s) + static_cast<float>(i) / 4.0f) << "element " << i;
        break;
      }
    }
  }
}

// The Fortran item lists of the two layouts land where the layout tables
// say: field by field, element by element.
TEST_P(fortran_file, items_land_where_the_layouts_place_them) {
  const unsigned char *got = nullptr;
  std::int64_t length = 0;
  // Accepts 0 and 1, since the same test runs on whole and on split records.
  ASSERT_GE(kvdms_read_record(unit, &got, &length), 0);
  ASSERT_EQ(length, 1472);
  for (std::size_t f = 0; f < format::full_layout.size(); ++f) {
    expect_field(format::full_layout[f], f + 1, 1, got);
  }
  ASSERT_GE(kvdms_read_record(unit, &got, &length), 0);
  ASSERT_EQ(length, 128);
  for (std::size_t f = 0; f < format::short_layout.size(); ++f) {
    expect_field(format::short_layout[f], f + 1, 2, got);
  }
}

}  // namespace
}  // namespace zacc::platform_test
