// Reading past damage (zacc/format/resync.h): a table of damage kinds at the
// start, the middle and the end of a file. Every record whose frame the
// damage left alone comes back, in order; nothing comes back that was not
// written; the records, the dropped ranges and an incomplete last record
// between them account for every byte.
#include "zacc/format/resync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acct_test_support.h"
#include "common/sample_records.h"
#include "support/frame_damage.h"

namespace zacc::acct_test {
namespace {

using bytes_t = std::vector<unsigned char>;
using format::dropped_range;

struct written_file {
  bytes_t bytes;
  std::vector<bytes_t> payloads;
  std::vector<std::pair<std::size_t, std::size_t>> frames;  // [start, end)
};

written_file some_records() {
  std::vector<tools::record_builder> records;
  for (int i = 0; i < 12; ++i) {
    if (i % 3 == 1) {
      records.push_back(tools::short_record("U" + std::to_string(10 + i)));
    } else {
      records.push_back(tools::full_record(1 + i % 12, 1 + i, 2024));
    }
  }
  written_file w;
  w.bytes = framed(records);
  std::size_t at = 0;
  for (const auto &r : records) {
    const auto b = r.bytes();
    w.payloads.emplace_back(b.begin(), b.end());
    w.frames.emplace_back(at, at + b.size() + 8);
    at += b.size() + 8;
  }
  EXPECT_EQ(at, w.bytes.size());
  return w;
}

using damage = test_support::damage<bytes_t>;
using damage_kind = test_support::damage_kind<written_file>;

// The payload and tail overwritten with a frame of plausible length that
// leads nowhere.
damage marker_like_payload(const written_file &w, std::size_t k) {
  const std::size_t first = w.frames[k].first + 4;
  const std::size_t end = w.frames[k].second;
  damage d{w.bytes, first, end};
  bytes_t fake;
  append_marker(fake, 40);
  fake.insert(fake.end(), 40, 0x5A);
  append_marker(fake, 40);
  fake.insert(fake.end(), 8, 0x5A);
  const std::size_t room = end - first;
  fake.resize(room, 0x5A);
  std::copy(fake.begin(), fake.end(), d.bytes.begin() + static_cast<std::ptrdiff_t>(first));
  return d;
}

struct walked {
  std::vector<bytes_t> records;
  std::vector<std::pair<std::size_t, std::size_t>> frames;
  std::vector<dropped_range> dropped;
  std::optional<std::size_t> incomplete;
};

walked walk(const bytes_t &bytes) {
  walked out;
  format::salvage_walk w({bytes.data(), bytes.size()});
  for (;;) {
    const format::frame f = w.next();
    if (w.dropped()) out.dropped.push_back(*w.dropped());
    if (f.outcome == format::frame_outcome::end) break;
    EXPECT_EQ(f.outcome, format::frame_outcome::record);
    bytes_t r(f.length);
    format::gather_frame(bytes.data(), w.record_offset(), r.data());
    out.records.push_back(r);
    out.frames.emplace_back(w.record_offset(), f.next);
  }
  out.incomplete = w.incomplete();
  return out;
}

// Records, dropped ranges and the incomplete tail, in offset order, cover
// [0, size) without gaps or overlaps.
void expect_every_byte_accounted(const walked &got, std::size_t size) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces = got.frames;
  for (const auto &d : got.dropped) pieces.emplace_back(d.first, d.last + 1);
  if (got.incomplete) pieces.emplace_back(*got.incomplete, size);
  std::sort(pieces.begin(), pieces.end());
  std::size_t at = 0;
  for (const auto &[first, end] : pieces) {
    EXPECT_EQ(first, at) << "gap or overlap";
    EXPECT_LT(first, end);
    at = end;
  }
  EXPECT_EQ(at, size);
}

TEST(Resync, SoundFileReadsWholeWithNothingDropped) {
  const written_file w = some_records();
  const walked got = walk(w.bytes);
  EXPECT_EQ(got.records, w.payloads);
  EXPECT_TRUE(got.dropped.empty());
  EXPECT_FALSE(got.incomplete);
}

TEST(Resync, RecoversEveryRecordOutsideTheDamageAndInventsNone) {
  const std::vector<std::pair<const char *, damage_kind>> kinds{
      {"flipped head byte", test_support::flip_head_byte<written_file>},
      {"flipped tail byte", test_support::flip_tail_byte<written_file>},
      {"cut-out stretch", test_support::cut_out<written_file>},
      {"inserted inside a frame", test_support::insert_inside<written_file>},
      {"inserted between frames", test_support::insert_between<written_file>},
      {"zeroed page", test_support::zero_page<written_file>},
      {"payload like markers", marker_like_payload},
  };
  const written_file w = some_records();
  for (const auto &[name, kind] : kinds) {
    for (const std::size_t k : {std::size_t{0}, w.frames.size() / 2, w.frames.size() - 1}) {
      SCOPED_TRACE(std::string(name) + " at record " + std::to_string(k));
      const damage d = kind(w, k);
      const walked got = walk(d.bytes);
      // In order and none invented: a subsequence of what was written.
      std::size_t next = 0;
      for (const bytes_t &r : got.records) {
        while (next < w.payloads.size() && w.payloads[next] != r) ++next;
        ASSERT_LT(next, w.payloads.size()) << "a record that was not written, or out of order";
        ++next;
      }
      // Every record the damage did not touch.
      for (std::size_t i = 0; i < w.frames.size(); ++i) {
        const auto [first, end] = w.frames[i];
        const bool touched = first < d.end && d.first < end;
        if (touched) continue;
        EXPECT_NE(std::find(got.records.begin(), got.records.end(), w.payloads[i]),
                  got.records.end())
            << "record " << i << " lost";
      }
      const bool harmless = d.first == d.end && d.bytes.size() == w.bytes.size();
      EXPECT_EQ(got.dropped.empty() && !got.incomplete, harmless);
      expect_every_byte_accounted(got, d.bytes.size());
    }
  }
}

TEST(Resync, DropsEmptyFramesAndKeepsTheLiveFileRule) {
  written_file w = some_records();
  bytes_t bytes(16, 0);  // two empty frames
  bytes.insert(bytes.end(), w.bytes.begin(), w.bytes.end());
  bytes.resize(bytes.size() - 100);  // the last record still being written
  const walked got = walk(bytes);
  ASSERT_EQ(got.dropped.size(), 1u);
  EXPECT_EQ(got.dropped[0], (dropped_range{0, 15}));
  EXPECT_EQ(got.records, std::vector<bytes_t>(w.payloads.begin(), w.payloads.end() - 1));
  EXPECT_EQ(got.incomplete, 16 + w.frames.back().first);
}

TEST(Resync, ResumesOnlyWhereTwoFramesCheckOutOrOneEndsTheBytes) {
  bytes_t bytes;
  append_marker(bytes, 4);
  bytes.insert(bytes.end(), 4, 1);
  append_marker(bytes, 4);
  bytes.insert(bytes.end(), 3, 0x5A);  // leads nowhere
  EXPECT_EQ(format::resync_offset({bytes.data(), bytes.size()}, 0), bytes.size());
  bytes.resize(12);  // now it ends the bytes
  EXPECT_EQ(format::resync_offset({bytes.data(), bytes.size()}, 0), 0u);
  bytes_t big;
  append_marker(big, 1473);  // longer than the engine writes
  big.insert(big.end(), 1473, 0);
  append_marker(big, 1473);
  EXPECT_EQ(format::resync_offset({big.data(), big.size()}, 0), big.size());
}

}  // namespace
}  // namespace zacc::acct_test
