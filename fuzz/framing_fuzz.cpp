// Fuzz target: the two readers of the accounting file's framing on arbitrary
// bytes. The kvdms accounting unit (over a mapped file) and the tools'
// stream reader are separate implementations of one format, so besides
// surviving every input they must agree on every record and on the offset
// where the damage starts; the unit's positions, step back and rewind must
// give the same records again. The survey that walks a file's bytes in
// place (zacc-report's, before the reports) must give what the survey of
// the records in order gives, or decline a file that is not sound.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz/memory_file.h"
#include "zacc/accounting/file_survey.h"
#include "zacc/format/content_kind.h"
#include "zacc/format/frame_reader.h"
#include "zacc/format/resync.h"
#include "zacc/kvdms.h"

namespace {

using zacc::format::frame_status;

struct reference_record {
  std::int64_t offset;
  std::vector<unsigned char> bytes;
};

struct reference {
  std::vector<reference_record> records;
  std::int64_t end = 0;  // where reading stops: the size, or the damaged frame
  bool damaged = false;
};

[[noreturn]] void fail(const char *what, std::size_t k) {
  std::fprintf(stderr, "framing fuzz: %s (record %zu)\n", what, k);
  std::abort();
}

reference read_with_stream_reader(int fd, std::size_t size) {
  reference ref;
  std::FILE *in = ::fdopen(::dup(fd), "rb");
  if (in == nullptr) std::abort();
  std::rewind(in);
  zacc::format::frame_reader reader(in);
  frame_status status;
  std::uint64_t expected_offset = 0;
  while ((status = reader.next()) == frame_status::record) {
    if (reader.record_offset() != expected_offset)
      fail("stream reader: offsets not contiguous", ref.records.size());
    expected_offset = reader.offset();
    const auto r = reader.record();
    ref.records.push_back(
        {static_cast<std::int64_t>(reader.record_offset()), {r.begin(), r.end()}});
  }
  if (status == frame_status::read_error) fail("stream reader: read error", ref.records.size());
  // A record still being written ends the file as damage does, but the
  // unit stays sound.
  ref.damaged = status == frame_status::damaged;
  if (ref.damaged || status == frame_status::incomplete) {
    if (reader.damage_offset() != expected_offset)
      fail("stream reader: damage offset", ref.records.size());
    if (reader.damage() == zacc::format::frame_damage::none)
      fail("stream reader: damage without a reason", ref.records.size());
    ref.end = static_cast<std::int64_t>(reader.damage_offset());
  } else {
    if (reader.offset() != size) fail("stream reader: sound end before the end of the file", 0);
    ref.end = static_cast<std::int64_t>(size);
  }
  if (reader.next() != status) fail("stream reader: final status changed", 0);
  std::fclose(in);
  return ref;
}

void expect_record(std::int32_t unit, const reference_record &want, std::size_t k) {
  const unsigned char *bytes = nullptr;
  std::int64_t length = -1;
  const int status = kvdms_read_record(unit, &bytes, &length);
  if (status != 0 && status != 1) fail("unit: record missing", k);
  if (length != static_cast<std::int64_t>(want.bytes.size())) fail("unit: record length", k);
  if (length > 0 && std::memcmp(bytes, want.bytes.data(), want.bytes.size()) != 0)
    fail("unit: record bytes", k);
}

void expect_end(std::int32_t unit, std::int64_t end) {
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  if (kvdms_read_record(unit, &bytes, &length) != -1)
    fail("unit: no end where the stream reader ended", 0);
  std::int64_t at = -1;
  if (kvdms_tell(unit, &at) != 0 || at != end) fail("unit: position at the end", 0);
}

void check_unit(const std::string &path, const reference &ref) {
  constexpr std::int32_t unit = 5;
  if (kvdms_open_accounting(unit, path.c_str()) != 0) fail("unit: open failed", 0);
  for (std::size_t k = 0; k < ref.records.size(); ++k) {
    std::int64_t at = -1;
    if (kvdms_tell(unit, &at) != 0 || at != ref.records[k].offset) fail("unit: tell", k);
    expect_record(unit, ref.records[k], k);
    if (kvdms_step_back(unit) != 0) fail("unit: step back", k);
    if (kvdms_step_back(unit) != 0) fail("unit: second step back", k);
    if (kvdms_tell(unit, &at) != 0 || at != ref.records[k].offset)
      fail("unit: tell after step back", k);
    expect_record(unit, ref.records[k], k);
  }
  expect_end(unit, ref.end);
  expect_end(unit, ref.end);

  if (kvdms_rewind(unit) != 0) fail("unit: rewind", 0);
  if (kvdms_step_back(unit) == 0) fail("unit: step back with nothing read", 0);
  if (!ref.records.empty()) expect_record(unit, ref.records[0], 0);
  for (std::size_t k = ref.records.size(); k-- > 0;) {
    if (kvdms_seek(unit, ref.records[k].offset) != 0) fail("unit: seek to a record", k);
    expect_record(unit, ref.records[k], k);
  }
  if (kvdms_seek(unit, ref.end) != 0) fail("unit: seek to the end", 0);
  expect_end(unit, ref.end);
  if (kvdms_seek(unit, ref.end + 1) == 0) fail("unit: seek past the end", 0);
  if (kvdms_seek(unit, -1) == 0) fail("unit: seek before the start", 0);
  if ((kvdms_close(unit) != 0) != ref.damaged) fail("unit: close status", 0);
}

// Seeks to positions a host should not hand in (any byte offset), reading
// on from wherever the unit accepts one: nothing to compare, only to survive.
void wander(const std::string &path, std::size_t size) {
  constexpr std::int32_t unit = 6;
  if (kvdms_open_accounting(unit, path.c_str()) != 0) fail("unit: second open failed", 0);
  const std::size_t step = size / 97 + 1;
  for (std::size_t at = 0; at <= size; at += step) {
    if (kvdms_seek(unit, static_cast<std::int64_t>(at)) != 0) continue;
    const unsigned char *bytes = nullptr;
    std::int64_t length = 0;
    if (kvdms_read_record(unit, &bytes, &length) >= 0 && length > 0) {
      volatile unsigned char touch = bytes[0] ^ bytes[length - 1];
      (void)touch;
      kvdms_step_back(unit);
    }
  }
  kvdms_close(unit);
}

bool same_survey(const zacc::accounting::survey_result &a,
                 const zacc::accounting::survey_result &b) {
  if (a.first != b.first || a.last != b.last || a.identifiers.size() != b.identifiers.size())
    return false;
  for (std::size_t k = 0; k < a.identifiers.size(); ++k)
    if (a.identifiers[k].name != b.identifiers[k].name ||
        a.identifiers[k].runs != b.identifiers[k].runs)
      return false;
  return true;
}

// The in-place survey against the survey of the records the stream reader
// found, with a request chosen by the input's last byte. Inputs of fuzzing
// size are one range: the walk is the survey's own reading of frames.
void check_survey(const std::uint8_t *data, std::size_t size, const reference &ref) {
  const unsigned pick = size > 0 ? data[size - 1] : 0;
  zacc::accounting::survey_request request;
  request.id_kind = 1 + pick % 5;
  request.name_words = (pick >> 3) % 9;
  zacc::accounting::file_survey in_order(request);
  for (const reference_record &r : ref.records)
    in_order.take(r.bytes.data(), static_cast<std::int64_t>(r.bytes.size()));
  const zacc::accounting::survey_result want = in_order.finish();
  const auto got = zacc::accounting::survey_file_bytes(request, data, size, 1 + (pick >> 7));
  const bool sound = !ref.damaged && ref.end == static_cast<std::int64_t>(size);
  if (got.has_value() != sound) fail("in-place survey: declined a sound file or took a bad one", 0);
  if (got && !same_survey(*got, want)) fail("in-place survey: not the survey of the records", 0);
}

}  // namespace

struct walked {
  std::vector<std::vector<unsigned char>> records;
  std::vector<unsigned char> frames;  // the recovered frames, one after another
  std::uint64_t dropped = 0;          // ranges
};

walked walk_past_damage(std::span<const unsigned char> bytes) {
  using namespace zacc::format;
  walked out;
  salvage_walk walk(bytes);
  std::size_t at = 0;  // the end of what is accounted for
  for (;;) {
    const frame f = walk.next();
    if (const auto &d = walk.dropped()) {
      if (d->first != at || d->last < d->first) fail("salvage: a dropped range out of place", 0);
      at = d->last + 1;
      ++out.dropped;
    }
    if (f.outcome == frame_outcome::end) break;
    if (f.outcome != frame_outcome::record || walk.record_offset() != at || f.next <= at ||
        f.length == 0)
      fail("salvage: a record out of place", out.records.size());
    if (walk.dropped()) {
      // Taken up again only where the rule allows.
      std::size_t next = 0, after = 0;
      if (!plausible_frame(bytes, at, next) ||
          (next != bytes.size() && !plausible_frame(bytes, next, after)))
        fail("salvage: taken up again at a frame the rule refuses", out.records.size());
    }
    std::vector<unsigned char> r(f.length);
    gather_frame(bytes.data(), at, r.data());
    out.records.push_back(std::move(r));
    out.frames.insert(out.frames.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(f.next));
    at = f.next;
  }
  if (walk.incomplete()) {
    if (*walk.incomplete() != at) fail("salvage: the incomplete record out of place", 0);
    at = bytes.size();
  }
  if (at != bytes.size()) fail("salvage: bytes neither recovered nor dropped", out.records.size());
  return out;
}

void check_salvage(const std::uint8_t *data, std::size_t size, const reference &ref) {
  const walked w = walk_past_damage({data, size});
  // Up to the first damage (or empty frame) the stream reader's records.
  std::size_t k = 0;
  while (k < ref.records.size() && !ref.records[k].bytes.empty()) ++k;
  if (w.records.size() < k) fail("salvage: fewer records than before the damage", k);
  for (std::size_t i = 0; i < k; ++i)
    if (w.records[i] != ref.records[i].bytes) fail("salvage: not the stream reader's record", i);
  const walked again = walk_past_damage(w.frames);
  if (again.dropped != 0 || again.records != w.records)
    fail("salvage: the recovered records do not read back whole", 0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // kvdms reads a file with a compression's magic bytes as its decompressed
  // content: not a framing for the stream reader to agree on.
  if (zacc::format::compression_of({data, size}) != nullptr) return -1;
  static zacc::fuzz::memory_file file("zacc-fuzz-framing");
  file.fill(data, size);
  const reference ref = read_with_stream_reader(file.fd(), size);
  check_unit(file.path(), ref);
  wander(file.path(), size);
  check_survey(data, size, ref);
  check_salvage(data, size, ref);
  return 0;
}
