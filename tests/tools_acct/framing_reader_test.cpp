// The framing reader gives back what the writer framed, and stops at the
// first damaged frame with its offset and a short reason, never reading
// outside the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "acct_test_support.h"
#include "zacc/format/frame_reader.h"

namespace zacc::acct_test {
namespace {

using format::frame_status;

// What one pass over a file gave. records and offsets run in parallel; reason stays empty when the
// reader reports no damage, and is also filled for a frame that counts as still being written.
struct read_outcome {
  std::vector<std::vector<unsigned char>> records;
  std::vector<std::uint64_t> offsets;
  frame_status last = frame_status::record;
  std::uint64_t damage_offset = 0;
  std::string reason;
};

// Puts the bytes in a temporary file and reads frames until next() returns something other than a
// record. If there is no file, the outcome returned still has last == record, which a finished
// loop cannot leave behind, so the callers' checks on last fail as well.
read_outcome read_all(const std::vector<unsigned char> &bytes) {
  scratch_stream stream;
  std::FILE *f = stream.get();
  if (f == nullptr) {
    ADD_FAILURE() << "no temporary file: " << std::strerror(errno);
    return {};
  }
  // A temporary file that could not take the bytes would read as damage.
  if (!bytes.empty()) {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size())
        << "temporary file: " << std::strerror(errno);
  }
  // Buffered output may only fail when it is flushed, so a full disk shows up here and not as a
  // damaged frame.
  EXPECT_EQ(std::fflush(f), 0) << "temporary file: " << std::strerror(errno);
  // A stream that was just written must be repositioned before it is read, and the reader has to
  // start at byte 0.
  std::rewind(f);
  format::frame_reader reader(f);
  read_outcome o;
  while ((o.last = reader.next()) == frame_status::record) {
    // Copied, since the reader is local and the outcome outlives it.
    o.records.emplace_back(reader.record().begin(), reader.record().end());
    o.offsets.push_back(reader.record_offset());
  }
  o.damage_offset = reader.damage_offset();
  if (reader.damage() != format::frame_damage::none)
    o.reason = std::string(format::damage_text(reader.damage()));
  // The end and the damage are final.
  EXPECT_EQ(reader.next(), o.last);
  return o;
}

// Makes a record of n bytes counting up from v and wrapping after 255, so lost, repeated or
// swapped bytes show in a comparison. n = 0 gives an empty record.
tools::record_builder filled(std::size_t n, unsigned char v) {
  tools::record_builder r(n);
  for (std::size_t i = 0; i < n; ++i) r.byte(i, static_cast<unsigned char>(v + i));
  return r;
}

TEST(FramingReader, ReadsBackWhatTheWriterFramed) {
  const std::vector<tools::record_builder> records{filled(1472, 1), filled(0, 0), filled(21, 9),
                                                   filled(128, 3)};
  // The small limits force splitting: the 21-byte record becomes six subrecords at 4 and three at
  // 8. The record boundaries must come back the same at every limit.
  for (std::int64_t max : {std::int64_t{4}, std::int64_t{8}, format::default_max_subrecord}) {
    SCOPED_TRACE("max subrecord " + std::to_string(max));
    const auto o = read_all(framed(records, max));
    EXPECT_EQ(o.last, frame_status::end);
    // Fatal, because the loop below indexes o.records by the position in records.
    ASSERT_EQ(o.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(o.records[i],
                std::vector<unsigned char>(records[i].bytes().begin(), records[i].bytes().end()));
    }
    // Offsets count the markers, 8 bytes per unsplit record: 1472 + 8 = 1480, then 1480 + 0 + 8 =
    // 1488, then 1488 + 21 + 8 = 1517. Each further subrecord adds another 8 bytes, so these
    // numbers hold only when nothing is split.
    if (max == format::default_max_subrecord) {
      EXPECT_EQ(o.offsets, (std::vector<std::uint64_t>{0, 1480, 1488, 1517}));
    }
  }
}

// The payload buffer grows in pieces as bytes arrive: a record longer than
// the largest piece, whole or in subrecords that do not line up with the
// pieces, comes back byte for byte.
TEST(FramingReader, ReadsRecordsLongerThanOnePiece) {
  // The first record has 2621443 bytes, 3 more than two and a half MiB.
  const std::vector<tools::record_builder> records{filled((std::size_t{5} << 19) + 3, 7),
                                                   filled(70001, 2), filled(3, 1)};
  // With the first limit, 1048583, the long record is cut into 1048583 + 1048583 + 524277 bytes;
  // with the default it stays whole.
  for (std::int64_t max : {std::int64_t{(1 << 20) + 7}, format::default_max_subrecord}) {
    SCOPED_TRACE("max subrecord " + std::to_string(max));
    const auto o = read_all(framed(records, max));
    EXPECT_EQ(o.last, frame_status::end);
    ASSERT_EQ(o.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_TRUE(o.records[i] ==
                  std::vector<unsigned char>(records[i].bytes().begin(), records[i].bytes().end()))
          << "record " << i;
    }
  }
}

// One damaged tail end for a file and what the reader must say about it. A row that leaves out
// status expects real damage; the rows ending in written expect an incomplete last record, and the
// reason is checked for both.
struct damage_case {
  const char *name;
  std::vector<unsigned char> bytes;  // after one good record of 4 bytes (12 bytes framed)
  std::uint64_t offset;              // of the damaged frame
  const char *reason;
  // Cut by the end as a record being written: the end, not damage.
  frame_status status = frame_status::damaged;
};

// Lays the markers down in order, with the filler payload between the first and the second. For
// example {4, 5} with 4 filler bytes gives 12 bytes: head 4, payload, tail 5.
std::vector<unsigned char> marker_bytes(std::initializer_list<std::int32_t> markers,
                                        std::size_t payload_after_first = 0) {
  std::vector<unsigned char> v;
  bool first = true;
  for (std::int32_t m : markers) {
    append_marker(v, m);
    if (first) v.insert(v.end(), payload_after_first, 0xab);
    first = false;
  }
  return v;
}

TEST(FramingReader, StopsAtTheFirstDamagedFrame) {
  constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
  // The negative head promises another subrecord, but the file ends right after the tail.
  std::vector<unsigned char> continued_then_cut = marker_bytes({-4, 4}, 4);
  std::vector<unsigned char> bad_second_tail = marker_bytes({-4, 4}, 4);
  append_marker(bad_second_tail, 2);
  bad_second_tail.insert(bad_second_tail.end(), {1, 2});
  append_marker(bad_second_tail, 2);  // must be -2: it continues a record
  constexpr frame_status written = frame_status::incomplete;
  // A short tail counts as a record being written only if its claim is believable: 100 bytes with
  // 50 present is, but 1473, one more than a full record, is not, and neither is a cut-off
  // negative head. The smallest marker is bad in itself, as its absolute value does not fit in 32
  // bits. A fault in a second subrecord is still reported at 12, where the record starts, and not
  // at 24, where that subrecord starts.
  const std::vector<damage_case> cases{
      {"one stray byte", {0x07}, 12, "truncated length marker", written},
      {"three stray bytes", {1, 0, 0}, 12, "truncated length marker", written},
      {"payload cut short", marker_bytes({100}, 50), 12, "record length past end of file", written},
      {"claim past the largest record", marker_bytes({1473}, 50), 12,
       "record length past end of file"},
      {"huge length on a small file", marker_bytes({int_max}, 10), 12,
       "record length past end of file"},
      {"no trailing marker", marker_bytes({3}, 3), 12, "truncated tail marker", written},
      {"half a trailing marker", {3, 0, 0, 0, 9, 9, 9, 3, 0}, 12, "truncated tail marker", written},
      {"negative claim cut short", marker_bytes({-100}, 10), 12, "record length past end of file"},
      {"markers differ", marker_bytes({4, 5}, 4), 12, "head and tail markers disagree"},
      {"first tail negative", marker_bytes({4, -4}, 4), 12, "bad subrecord continuation"},
      {"unsplit record with negative tail", marker_bytes({-4, -4}, 4), 12,
       "bad subrecord continuation"},
      {"smallest marker", marker_bytes({int_min}), 12, "bad length marker"},
      {"continuation missing", continued_then_cut, 12, "bad subrecord continuation"},
      {"continuation with positive tail", bad_second_tail, 12, "bad subrecord continuation"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The good record takes 4 + 4 + 4 = 12 bytes, which is why every row expects offset 12.
    std::vector<unsigned char> bytes = framed({filled(4, 1)});
    bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
    const auto o = read_all(bytes);
    EXPECT_EQ(o.last, c.status);
    // The record before the damage must still be delivered.
    EXPECT_EQ(o.records.size(), 1u);
    EXPECT_EQ(o.damage_offset, c.offset);
    EXPECT_EQ(o.reason, c.reason);
    // The reader over bytes in memory judges the frame alike.
    const format::frame f = format::read_frame(bytes, c.offset);
    // read_frame calls an unfinished record damaged too and tells it apart by being_written, where
    // the stream reader has a status of its own.
    EXPECT_EQ(f.outcome, format::frame_outcome::damaged);
    EXPECT_EQ(format::damage_text(f.damage), c.reason);
    EXPECT_EQ(f.being_written, c.status == written);
  }
}

TEST(FramingReader, EmptyFileHasNoRecords) {
  // No bytes at all is a clean end, unlike the single stray byte above, which is a cut marker.
  const auto o = read_all({});
  EXPECT_EQ(o.last, frame_status::end);
  EXPECT_TRUE(o.records.empty());
  EXPECT_EQ(o.reason, "");
}

}  // namespace
}  // namespace zacc::acct_test
