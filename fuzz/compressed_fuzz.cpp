// Fuzz target: kvdms's compressed accounting files (gzip, zstd) and units
// over several files. Input: a mode byte, two bytes of a cut position, then
// the payload. The mode chooses gzip or zstd and one of:
// - raw: the compression's magic bytes and the payload are the file, as a
//   damaged or hostile compressed file would be. The unit opens it or
//   refuses it with a cause; opened, two passes read the same records.
// - whole: the payload compressed (in two members or frames when the mode
//   says so) reads exactly as the payload itself does: the same records,
//   the same end, the same problems told.
// - cut: that compressed stream cut short at the cut position is refused
//   with a cause, or (cut between two zstd frames) reads as a prefix of the
//   payload: its records are the payload's first ones.
// - two files: the payload's records up to a frame boundary near the cut
//   as a plain file, the rest compressed as a second file, read as one
//   unit, give the payload's records at the same positions.
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/memory_file.h"
#include "zacc/format/content_kind.h"
#include "zacc/format/framing.h"
#include "zacc/kvdms.h"

namespace {

using bytes = std::vector<unsigned char>;

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "compressed fuzz: %s\n", what);
  std::abort();
}

// Decompressed content beyond this is a bomb the target does not need to
// open: the framing behind it is fuzzed elsewhere.
constexpr std::size_t max_inflated = std::size_t{4} << 20;

enum mode_bits : unsigned {
  use_zstd = 1,
  raw = 2,
  two_members = 4,
  cut_short = 8,
  two_files = 16,
};

// What the host hears: the last problem told.
struct heard {
  int kind = 0;
  std::int64_t offset = -1;
  std::string cause;
  int count = 0;
};
heard told;

void listen(void *, std::int32_t, const char *, int kind, std::int64_t offset, const char *cause) {
  told.kind = kind;
  told.offset = offset;
  told.cause = cause != nullptr ? cause : "";
  ++told.count;
}

bytes gzip(std::span<const unsigned char> in, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    fail("deflateInit2");
  bytes out(deflateBound(&z, in.size()) + 64);
  z.next_in = const_cast<unsigned char *>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) fail("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bytes zstd(std::span<const unsigned char> in, int level) {
  bytes out(ZSTD_compressBound(in.size()));
  const std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), level);
  if (ZSTD_isError(n)) fail("ZSTD_compress");
  out.resize(n);
  return out;
}

bytes compressed(bool z, std::span<const unsigned char> in, int level) {
  return z ? zstd(in, level) : gzip(in, level);
}

// The decompressed size of a raw input, counted without keeping it, up to
// just past max_inflated; decoding stops at the first error.
std::size_t inflated_size(bool z, std::span<const unsigned char> in) {
  static unsigned char sink[1 << 16];
  std::size_t total = 0;
  if (z) {
    ZSTD_DCtx *d = ZSTD_createDCtx();
    ZSTD_inBuffer source{in.data(), in.size(), 0};
    while (source.pos < source.size && total <= max_inflated) {
      ZSTD_outBuffer out{sink, sizeof sink, 0};
      const std::size_t r = ZSTD_decompressStream(d, &out, &source);
      total += out.pos;
      if (ZSTD_isError(r) || (out.pos == 0 && r != 0 && source.pos == source.size)) break;
    }
    ZSTD_freeDCtx(d);
    return total;
  }
  std::size_t at = 0;
  while (at < in.size() && total <= max_inflated) {
    z_stream s{};
    if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK) fail("inflateInit2");
    s.next_in = const_cast<unsigned char *>(in.data() + at);
    s.avail_in = static_cast<uInt>(in.size() - at);
    int status = Z_OK;
    while (status == Z_OK && total <= max_inflated) {
      s.next_out = sink;
      s.avail_out = sizeof sink;
      status = inflate(&s, Z_NO_FLUSH);
      total += sizeof sink - s.avail_out;
    }
    at += s.total_in;
    inflateEnd(&s);
    if (status != Z_STREAM_END || s.total_in == 0) break;
  }
  return total;
}

struct record {
  std::int64_t offset;
  bytes data;
};

// Everything a unit gives: its records with their positions, where it
// ends, the problem it told, and its close status.
struct reading {
  bool opened = false;
  std::vector<record> records;
  std::int64_t end = -1;
  heard problem;
  bool close_failed = false;
};

reading read_unit(const std::vector<std::string> &paths) {
  constexpr std::int32_t unit = 7;
  told = {};
  reading r;
  std::vector<const char *> names;
  for (const std::string &p : paths) names.push_back(p.c_str());
  if (kvdms_open_accounting_files(unit, names.data(), static_cast<std::int64_t>(names.size())) !=
      0) {
    r.problem = told;
    if (told.kind != KVDMS_FAILURE || told.cause.empty()) fail("refused without a cause");
    return r;
  }
  r.opened = true;
  for (;;) {
    std::int64_t at = -1;
    if (kvdms_tell(unit, &at) != 0) fail("tell");
    const unsigned char *p = nullptr;
    std::int64_t length = 0;
    if (kvdms_read_record(unit, &p, &length) < 0) {
      r.end = at;
      break;
    }
    r.records.push_back({at, bytes(p, p + length)});
  }
  r.problem = told;
  // A second pass gives the same records.
  if (kvdms_rewind(unit) != 0) fail("rewind");
  for (const record &want : r.records) {
    const unsigned char *p = nullptr;
    std::int64_t length = 0;
    if (kvdms_read_record(unit, &p, &length) < 0 ||
        length != static_cast<std::int64_t>(want.data.size()) ||
        (length > 0 && std::memcmp(p, want.data.data(), want.data.size()) != 0))
      fail("the second pass reads another record");
  }
  r.close_failed = kvdms_close(unit) != 0;
  return r;
}

bool same_records(const std::vector<record> &a, const std::vector<record> &b, std::size_t n) {
  if (a.size() < n || b.size() < n) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (a[k].offset != b[k].offset || a[k].data != b[k].data) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3) return -1;
  const unsigned mode = data[0];
  const std::size_t cut_at = data[1] | std::size_t{data[2]} << 8;
  const std::span<const unsigned char> payload(data + 3, size - 3);
  const bool z = (mode & use_zstd) != 0;
  const int level = static_cast<int>(mode >> 5) + 1;

  static bool once = [] {
    kvdms_set_reporter(&listen, nullptr);
    return true;
  }();
  (void)once;
  static zacc::fuzz::memory_file plain("zacc-fuzz-plain");
  static zacc::fuzz::memory_file packed("zacc-fuzz-packed");

  if (mode & raw) {
    // The magic, then whatever the payload holds.
    const zacc::format::compression kind =
        z ? zacc::format::compression::zstd : zacc::format::compression::gzip;
    bytes file;
    for (const auto &m : zacc::format::compression_magics)
      if (m.kind == kind && m.mask.empty()) {
        file.assign(m.magic.begin(), m.magic.end());
        break;
      }
    file.insert(file.end(), payload.begin(), payload.end());
    if (inflated_size(z, file) > max_inflated) return -1;
    packed.fill(file.data(), file.size());
    read_unit({packed.path()});
    return 0;
  }

  // Plain payloads that look compressed are read decompressed: not the
  // payload this compares against.
  if (zacc::format::compression_of(payload) != nullptr) return -1;
  plain.fill(payload.data(), payload.size());
  const reading want = read_unit({plain.path()});
  if (!want.opened) fail("the plain payload was refused");

  if (mode & two_files) {
    // The first file ends at the frame boundary nearest before the cut: a
    // record's position, or where the plain reading ended.
    std::size_t split = 0;
    for (const record &r : want.records)
      if (static_cast<std::size_t>(r.offset) <= cut_at) split = static_cast<std::size_t>(r.offset);
    if (static_cast<std::size_t>(want.end) <= cut_at) split = static_cast<std::size_t>(want.end);
    plain.fill(payload.data(), split);
    const bytes rest = compressed(z, payload.subspan(split), level);
    packed.fill(rest.data(), rest.size());
    const reading got = read_unit({plain.path(), packed.path()});
    if (!got.opened) fail("two files refused");
    if (got.records.size() != want.records.size() ||
        !same_records(got.records, want.records, want.records.size()))
      fail("two files read otherwise than one");
    if (got.end != want.end || got.close_failed != want.close_failed)
      fail("two files end otherwise than one");
    return 0;
  }

  bytes stream;
  if (mode & two_members) {
    const std::size_t half = std::min(cut_at, payload.size());
    stream = compressed(z, payload.first(half), level);
    const bytes second = compressed(z, payload.subspan(half), level);
    stream.insert(stream.end(), second.begin(), second.end());
  } else {
    stream = compressed(z, payload, level);
  }
  const bool cut = (mode & cut_short) != 0 && !stream.empty();
  if (cut) stream.resize(cut_at % stream.size());
  packed.fill(stream.data(), stream.size());
  const reading got = read_unit({packed.path()});

  if (!cut) {
    if (!got.opened) fail("a whole stream was refused");
    if (got.records.size() != want.records.size() ||
        !same_records(got.records, want.records, want.records.size()))
      fail("the decompressed file reads otherwise than the plain one");
    if (got.end != want.end || got.close_failed != want.close_failed ||
        got.problem.kind != want.problem.kind || got.problem.offset != want.problem.offset ||
        got.problem.cause != want.problem.cause)
      fail("the decompressed file ends otherwise than the plain one");
    return 0;
  }
  // Cut short: refused, or a prefix of the payload (an empty file, or the
  // stream cut between two zstd frames).
  if (got.opened) {
    if (got.records.size() > want.records.size() ||
        !same_records(got.records, want.records, got.records.size()))
      fail("a stream cut short reads records the payload does not begin with");
  }
  return 0;
}
