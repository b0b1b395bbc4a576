// The record builder writes each field where the layout table puts it, in
// the encodings the reader expects, and touches nothing else.
#include "common/record_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "common/record_decode.h"
#include "common/sample_records.h"

namespace zacc::tools {
namespace {

using namespace format;

// Builds records one field at a time and compares their raw bytes with the layout tables, so that
// the builder and the decoding functions are held to the same offsets and encodings. bytes_at cuts
// out the bytes a write should have produced, and only_changed shows that the rest of the record
// is still zero. That second check holds only for a new builder with a single write, so the field
// loops make one for each field. The later tests cover cutting, refused calls, resizing and the
// sample records.
std::string bytes_at(const record_builder &r, std::size_t offset, std::size_t n) {
  return {reinterpret_cast<const char *>(r.bytes().data() + offset), n};
}

// Every byte outside [offset, offset + n) is still zero.
testing::AssertionResult only_changed(const record_builder &r, std::size_t offset, std::size_t n) {
  for (std::size_t i = 0; i < r.size(); ++i) {
    // The range is half open: for offset 48 and n 16, bytes 48 to 63 may hold anything and byte 64
    // must be zero.
    if ((i < offset || i >= offset + n) && r.bytes()[i] != 0) {
      return testing::AssertionFailure() << "byte " << i << " changed";
    }
  }
  return testing::AssertionSuccess();
}

TEST(RecordBuilder, EveryFullFieldLandsAtItsOffsetAndNowhereElse) {
  // Field numbers are used as table indexes from 0 up to the count, so a field added to the table
  // is tested here without a new case.
  for (std::size_t i = 0; i < full_field_count; ++i) {
    const auto f = static_cast<full_field>(i);
    const field &d = full_layout[f];
    SCOPED_TRACE(std::string(d.name));
    record_builder r;
    std::size_t written = d.size;
    switch (d.type) {
      case field_type::text:
        r.text(f, "ABCDEFG");
        // Text is stored four characters to an 8-byte word, each word filled up with blanks, so
        // "ABCDEFG" takes two words: "ABCD    " and "EFG     ".
        EXPECT_EQ(bytes_at(r, d.offset, 16), "ABCD    EFG     ");
        // The words past the text are blanks, not zeros. For a 16-byte field both sides are empty
        // strings.
        EXPECT_EQ(bytes_at(r, d.offset + 16, d.size - 16), std::string(d.size - 16, ' '));
        break;
      case field_type::integer:
        r.integer(f, -2);
        EXPECT_EQ(load<std::int64_t>(r.bytes().data() + d.offset), -2);
        break;
      case field_type::real:
        r.real(f, 1234.5);
        EXPECT_EQ(load<double>(r.bytes().data() + d.offset), 1234.5);
        break;
      case field_type::int64s:
      case field_type::int16s: {
        const std::size_t es = element_size(d.type);
        // The last element is written because its place depends on both the count and the element
        // size; a mistake in either would move it.
        r.element(f, d.count - 1, -3);
        written = es;
        const auto *p = r.bytes().data() + d.offset + (d.count - 1) * es;
        EXPECT_EQ(es == 8 ? load<std::int64_t>(p) : load<std::int16_t>(p), -3);
        EXPECT_TRUE(only_changed(r, d.offset + (d.count - 1) * es, es));
        // The check after the switch starts at the field's first byte, but this write is at its
        // last element, so the case makes its own check and skips that one.
        continue;
      }
      case field_type::real32s:
        // Elements are 4 bytes, so element 2 starts 8 bytes into the field. 25.5 has an exact
        // float value, which lets the comparison be exact.
        r.element_real(f, 2, 25.5);
        EXPECT_EQ(load<float>(r.bytes().data() + d.offset + 8), 25.5f);
        EXPECT_TRUE(only_changed(r, d.offset + 8, 4));
        continue;
    }
    EXPECT_TRUE(only_changed(r, d.offset, written));
  }
}

TEST(RecordBuilder, EveryShortFieldLandsAtItsOffset) {
  for (std::size_t i = 0; i < short_field_count; ++i) {
    const auto f = static_cast<short_field>(i);
    const field &d = short_layout[f];
    SCOPED_TRACE(std::string(d.name));
    record_builder r(short_record_size);
    if (d.type == field_type::text) {
      r.text(f, "WXYZ");
      EXPECT_EQ(bytes_at(r, d.offset, 8), "WXYZ    ");
    } else if (d.type == field_type::integer) {
      // Each byte has a different value, so a swapped byte order cannot pass.
      r.integer(f, 0x0102030405060708);
      EXPECT_EQ(r.bytes()[d.offset], 0x08);  // little-endian
      EXPECT_EQ(r.bytes()[d.offset + 7], 0x01);
    } else {
      r.real(f, -0.25);
      EXPECT_EQ(load<double>(r.bytes().data() + d.offset), -0.25);
    }
    EXPECT_TRUE(only_changed(r, d.offset, d.size));
  }
}

TEST(RecordBuilder, TextIsCutToTheFieldAndRawTextKeepsItsBytes) {
  record_builder r;
  r.text(f_account_no, "123456789");  // 2 words: 8 characters
  EXPECT_EQ(bytes_at(r, 48, 16), "1234    5678    ");
  // Byte 64 begins the next field, project_id. The ninth character must be dropped, not spill over
  // into it.
  EXPECT_EQ(r.bytes()[64], 0);

  // Raw text is not spread four characters to a word: the eight bytes stay together and blanks
  // fill the rest. The literal is split because C++ would otherwise read the C, D, E and F as more
  // hex digits after \xff.
  r.raw_text(f_project_id, std::string("AB\x01\xff"
                                       "CDEF",
                                       8));
  EXPECT_EQ(bytes_at(r, 64, 16), std::string("AB\x01\xff"
                                             "CDEF        ",
                                             16));
}

TEST(RecordBuilder, WrongFieldTypesAndIndexesThrow) {
  record_builder r;
  EXPECT_THROW(r.integer(f_logon_id, 1), std::invalid_argument);
  EXPECT_THROW(r.text(f_run_month, "x"), std::invalid_argument);
  EXPECT_THROW(r.real(f_record_kind, 1.0), std::invalid_argument);
  EXPECT_THROW(r.element(f_resource_units, 0, 1), std::invalid_argument);
  EXPECT_THROW(r.element_real(f_resource_usage, 0, 1.0), std::invalid_argument);
  EXPECT_THROW(r.element(f_characteristics, 40, 1), std::out_of_range);
  EXPECT_THROW(r.element_real(f_resource_units, 100, 1.0), std::out_of_range);
  // Index 0 is valid here; it is the value that is refused, as 40000 is above 32767, the largest a
  // 16-bit element holds.
  EXPECT_THROW(r.element(f_resource_usage, 0, 40000), std::out_of_range);
  EXPECT_THROW(r.text(s_short_value, "x"), std::invalid_argument);
}

TEST(RecordBuilder, WritesBeyondAShortenedRecordAreClipped) {
  record_builder r;
  r.resize(500).integer(f_host_word, 7);
  // Element 8 of characteristics spans bytes 496 to 503: half of it fits.
  r.element(f_characteristics, 8, 0x0102030405060708).element(f_characteristics, 9, 9);
  ASSERT_EQ(r.size(), 500u);
  // Only bytes 496 to 499 exist, and they receive the low half of the value, lowest byte first.
  // The write is cut without throwing or growing the record.
  EXPECT_EQ(bytes_at(r, 496, 4), "\x08\x07\x06\x05");
  r.resize(600);
  // Growing the record again gives zeros: the half of element 8 that was cut off, and all of
  // element 9 at 504 to 511, were not kept anywhere.
  EXPECT_EQ(bytes_at(r, 500, 12), std::string(12, '\0'));
  EXPECT_EQ(load<std::int64_t>(r.bytes().data() + 424), 7);
  r.resize(100);
  EXPECT_EQ(r.size(), 100u);
}

TEST(SampleRecords, FullRecordHasPlausibleDefaults) {
  const record_builder r = full_record(3, 5, 2024);
  ASSERT_EQ(r.size(), full_record_size);
  EXPECT_EQ(layout_of(r.bytes()), layout_kind::full);
  const auto b = r.bytes();
  auto integer = [&](full_field f) { return load_integer(b, full_layout[f]); };
  EXPECT_EQ(integer(f_run_month), 3);
  EXPECT_EQ(integer(f_run_day), 5);
  EXPECT_EQ(integer(f_run_year), 2024);
  EXPECT_EQ(integer(f_record_kind), 1);
  EXPECT_EQ(integer(f_run_type_code), 1);
  EXPECT_EQ(integer(f_edit_flag), 0);
  EXPECT_EQ(integer(f_it_ran), 1);
  EXPECT_EQ(integer(f_sp_ran), 1);
  // The date is "03/05/2024" in words of four characters, so month and day are padded to two
  // digits before the text is split.
  EXPECT_EQ(bytes_at(r, 112, 24), "03/0    5/20    24      ");
  EXPECT_EQ(bytes_at(r, 136, 16), "12:0    0:00    ");
  EXPECT_EQ(bytes_at(r, 0, 48), std::string(48, ' '));
  EXPECT_EQ(bytes_at(r, 832, 40), std::string(40, ' '));
}

TEST(SampleRecords, ShortRecordNeverReadsAsAFullOne) {
  // An empty time, a single digit and a control byte must all leave the record recognisable as a
  // short one.
  for (const char *time : {"", "1", "12:34:56", "\x01"}) {
    const record_builder r = short_record("JONES", "01/02/2024", time);
    ASSERT_EQ(r.size(), short_record_size);
    EXPECT_EQ(layout_of(r.bytes()), layout_kind::short_layout) << time;
    EXPECT_EQ(bytes_at(r, 0, 16), "JONE    S       ");
  }
}

}  // namespace
}  // namespace zacc::tools
