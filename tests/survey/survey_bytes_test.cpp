// The survey over a file's bytes in place, in ranges on several threads,
// finds what taking every record in order finds, or declines (for the
// caller to read the records): never anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "common/sample_records.h"
#include "support/failing_starts.h"
#include "zacc/accounting/file_survey.h"
#include "zacc/format/framing.h"

namespace zacc::testing {
namespace {

using namespace format;
using accounting::survey_request;
using accounting::survey_result;
using bytes = std::vector<unsigned char>;

void put_marker(bytes &file, std::int32_t v) {
  unsigned char m[marker_size];
  store_marker(v, m);
  file.insert(file.end(), m, m + marker_size);
}

// One record as one subrecord, or split into pieces of `piece` bytes.
void append_frame(bytes &file, const bytes &payload, std::size_t piece = 0) {
  if (piece == 0 || payload.size() <= piece) {
    const auto n = static_cast<std::int32_t>(payload.size());
    put_marker(file, n);
    file.insert(file.end(), payload.begin(), payload.end());
    put_marker(file, n);
    return;
  }
  for (std::size_t at = 0; at < payload.size(); at += piece) {
    const std::size_t n = std::min(piece, payload.size() - at);
    const bool first = at == 0, last = at + n == payload.size();
    put_marker(file, static_cast<std::int32_t>(last ? n : -static_cast<std::int64_t>(n)));
    file.insert(file.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                payload.begin() + static_cast<std::ptrdiff_t>(at + n));
    put_marker(file, static_cast<std::int32_t>(first ? n : -static_cast<std::int64_t>(n)));
  }
}

bytes run_of(std::mt19937_64 &rng) {
  const char *accounts[] = {"ACC1", "ACC2", "ACC3", "", "ACC1XY"};
  tools::record_builder r = tools::full_record(1 + static_cast<std::int64_t>(rng() % 12),
                                               1 + static_cast<std::int64_t>(rng() % 28),
                                               1998 + static_cast<std::int64_t>(rng() % 3));
  r.text(f_account_no, accounts[rng() % 5]).text(f_logon_id, accounts[rng() % 5]);
  return {r.bytes().begin(), r.bytes().end()};
}

// A file of `count` records: mostly whole full records, some short ones,
// some shorter or longer than the layout, now and then split.
bytes random_file(std::mt19937_64 &rng, std::size_t count) {
  bytes file;
  for (std::size_t i = 0; i < count; ++i) {
    bytes r = run_of(rng);
    const std::uint64_t pick = rng() % 100;
    if (pick < 6) {
      tools::record_builder s = tools::short_record("USER01", "", "");
      s.text(f_account_no, rng() % 2 ? "ACC2" : "ACC9");
      r.assign(s.bytes().begin(), s.bytes().end());
    } else if (pick < 9) {
      r.resize(rng() % full_record_size);
    } else if (pick < 11) {
      r.resize(full_record_size + rng() % 100);
    }
    append_frame(file, r, pick == 99 ? 500 : 0);
  }
  return file;
}

survey_result in_order(const survey_request &request, const bytes &file) {
  accounting::file_survey survey(request);
  for (std::size_t at = 0; at < file.size();) {
    const format::frame f = read_frame({file.data(), file.size()}, at);
    if (f.outcome != frame_outcome::record) break;
    bytes payload(f.length);
    gather_frame(file.data(), at, payload.data());
    survey.take(payload.data(), static_cast<std::int64_t>(payload.size()));
    at = f.next;
  }
  return survey.finish();
}

void expect_same(const survey_result &a, const survey_result &b) {
  ASSERT_EQ(a.identifiers.size(), b.identifiers.size());
  for (std::size_t i = 0; i < a.identifiers.size(); ++i) {
    EXPECT_EQ(a.identifiers[i].name, b.identifiers[i].name) << i;
    EXPECT_EQ(a.identifiers[i].runs, b.identifiers[i].runs) << i;
  }
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.last, b.last);
}

struct request_case {
  const char *what;
  survey_request request;
};

const request_case requests[] = {
    {"accounts", {2, 2, 0, 0, true}},
    {"logon IDs of one word in a period", {1, 1, 19990101, 19991231, true}},
    {"dates alone", {2, 2, 0, 0, false}},
};

// Files of several ranges (the walk cuts ranges of 4 MiB), through 1, 3 and
// 8 threads.
TEST(survey_bytes, finds_what_taking_every_record_in_order_finds) {
  std::mt19937_64 rng(11);
  for (int round = 0; round < 3; ++round) {
    const bytes file = random_file(rng, 15000);
    for (const request_case &c : requests) {
      SCOPED_TRACE(c.what);
      const survey_result expected = in_order(c.request, file);
      for (int threads : {1, 3, 8}) {
        const auto found =
            accounting::survey_file_bytes(c.request, file.data(), file.size(), threads);
        ASSERT_TRUE(found.has_value()) << threads << " threads";
        expect_same(*found, expected);
      }
    }
  }
}

// Listed identifiers alone: the runs of those whose compared words are a
// listed one's, as the full survey counts them, in order and over threads.
TEST(survey_bytes, of_listed_identifiers_counts_theirs_as_the_full_survey_does) {
  std::mt19937_64 rng(14);
  const bytes file = random_file(rng, 15000);
  for (const request_case &c : requests) {
    if (!c.request.want_identifiers) continue;
    SCOPED_TRACE(c.what);
    const survey_result full = in_order(c.request, file);
    ASSERT_GE(full.identifiers.size(), 3u);
    accounting::identifier_name absent;
    absent.fill('Z');
    survey_request listed = c.request;
    listed.only = {full.identifiers[2].name, absent, full.identifiers[0].name};
    const std::size_t compared = static_cast<std::size_t>(c.request.name_words) * 8;
    survey_result expected = full;
    std::erase_if(expected.identifiers, [&](const accounting::surveyed_identifier &id) {
      return std::none_of(listed.only.begin(), listed.only.end(), [&](const auto &name) {
        return std::memcmp(name.data(), id.name.data(), compared) == 0;
      });
    });
    ASSERT_EQ(expected.identifiers.size(), 2u);
    expect_same(in_order(listed, file), expected);
    for (int threads : {1, 3, 8}) {
      const auto found = accounting::survey_file_bytes(listed, file.data(), file.size(), threads);
      ASSERT_TRUE(found.has_value()) << threads << " threads";
      expect_same(*found, expected);
    }
  }
}

// Helpers that cannot be started, however their start fails, leave their
// ranges to the others and to the calling thread (the file is cut into four
// ranges or more, for three helpers).
TEST(survey_bytes, finds_the_same_with_helpers_that_cannot_be_started) {
  using failing_starts::failing;
  using failing_starts::thrown;
  std::mt19937_64 rng(12);
  const bytes file = random_file(rng, 15000);
  const survey_result expected = in_order(requests[0].request, file);
  const thrown kinds[] = {thrown::system_error, thrown::bad_alloc, thrown::other};
  for (const failing how : {failing::only_the_nth, failing::from_the_nth_on}) {
    for (std::size_t nth = 1; nth <= 3; ++nth) {
      SCOPED_TRACE(::testing::Message() << "start " << nth << ", how " << static_cast<int>(how));
      const failing_starts::armed armed(how, nth, kinds[nth % 3]);
      const auto found =
          accounting::survey_file_bytes(requests[0].request, file.data(), file.size(), 4);
      ASSERT_TRUE(found.has_value());
      expect_same(*found, expected);
      EXPECT_EQ(armed.starts(), nth) << "no start is tried after one that failed";
      EXPECT_EQ(found->threads_not_started, 4 - nth) << "told, for the caller to say";
    }
  }
}

// A damaged frame, or a last record still being written: the walk declines,
// for the records to be read the usual way, which reports them.
TEST(survey_bytes, declines_a_file_that_is_not_sound) {
  std::mt19937_64 rng(12);
  const bytes sound = random_file(rng, 8000);
  bytes damaged = sound;
  damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() / 2), 3, 0x55);
  bytes being_written = sound;
  put_marker(being_written, 1472);
  being_written.resize(being_written.size() + 100);
  for (const bytes *file : {&damaged, &being_written}) {
    EXPECT_FALSE(accounting::survey_file_bytes(requests[0].request, file->data(), file->size(), 4))
        << (file == &damaged ? "damaged" : "being written");
  }
}

// A record whose bytes look like a run of frames, where a range is cut: the
// range that seems to start there runs into the record's end, and the survey
// declines rather than tally a record's bytes as records.
TEST(survey_bytes, declines_a_range_that_starts_inside_a_record) {
  std::mt19937_64 rng(13);
  bytes inner;
  for (int i = 0; i < 8000; ++i) append_frame(inner, run_of(rng));
  bytes file;
  append_frame(file, run_of(rng));
  append_frame(file, inner);  // one record of 11 MiB that holds 8000 frames
  append_frame(file, run_of(rng));
  EXPECT_FALSE(accounting::survey_file_bytes(requests[0].request, file.data(), file.size(), 4));
  // One range alone walks the file as it is.
  const auto whole =
      accounting::survey_file_bytes(requests[0].request, file.data(), file.size(), 1);
  if (whole) expect_same(*whole, in_order(requests[0].request, file));
}

}  // namespace
}  // namespace zacc::testing
