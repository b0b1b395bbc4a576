// Fuzz target: a whole report call on an arbitrary accounting file with
// arguments inside the entry's limits (decoded from the input's first bytes,
// see report_input.h).
//
// The records go through the library core over an in-memory channel, once
// with the batch engine allowed and, when it could apply, once as
// sequential passes; some inputs also go through the exported entry over a
// kvdms unit on the same bytes, and some through the core again with worker
// threads for the identifiers' work (their spools held to a few lines, so
// that they spill to temporary files, when the input says so). Every way
// must write the same lines to the same units and leave the same host
// word: they are one report.
//
// Read past damage (kvdms_read_past_damage), the kvdms unit gives exactly
// the records of the resync rule (zacc/format/resync.h) and drops exactly
// its ranges; every record outside the ranges it reports is recovered (the
// records, the ranges and a last record being written cover every byte),
// again after a rewind; and the report over that unit is the report of the
// core over those records.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/driver.h"
#include "fuzz/memory_file.h"
#include "fuzz/report_input.h"
#include "support/memory_host.h"
#include "zacc/format/content_kind.h"
#include "zacc/format/frame_reader.h"
#include "zacc/format/resync.h"
#include "zacc/kvdms.h"
#include "zacc/zacc.h"

namespace {

using zacc::fuzz::header_size;
using zacc::fuzz::report_input;

// A digest of every line with its unit, in write order.
struct line_digest {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  std::uint64_t lines = 0;

  // The standard library's hash is not instrumented, which keeps hashing
  // out of the coverage the fuzzer steers by.
  void add(std::int32_t unit, const char *text, std::size_t length) {
    const std::uint64_t h = std::hash<std::string_view>{}(std::string_view(text, length));
    hash = (hash ^ h ^ static_cast<std::uint32_t>(unit)) * 0x100000001b3ull;
    hash ^= hash >> 29;
    ++lines;
  }
  bool operator==(const line_digest &) const = default;
};

class digest_output final : public zacc::reports::report_output {
 public:
  explicit digest_output(char carriage) : carriage_(carriage) {}
  bool write_line(std::int32_t unit, std::string_view line) override {
    digest.add(unit, line.data(), line.size());
    return true;
  }
  char carriage_control() const override { return carriage_; }
  line_digest digest;

 private:
  char carriage_;
};

// The header words of the installation record, the same for every way.
constexpr std::int64_t site_words[4] = {0x2020202031544953, 0x2020202020202020, 0x2020202020202020,
                                        0x2020202020202020};
constexpr std::int64_t version_words[2] = {0x202020202e312e31, 0x2020202020202020};
constexpr std::int64_t platform_words[2] = {0x20202020585a5546, 0x2020202020202020};

std::vector<std::vector<unsigned char>> records_of(const std::uint8_t *data, std::size_t size) {
  std::vector<std::vector<unsigned char>> records;
  if (size == 0) return records;
  std::FILE *in = ::fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
  if (in == nullptr) std::abort();
  zacc::format::frame_reader reader(in);
  while (reader.next() == zacc::format::frame_status::record) {
    const auto r = reader.record();
    records.emplace_back(r.begin(), r.end());
  }
  std::fclose(in);
  return records;
}

zacc::engine::report_call call_of(const report_input &in) {
  zacc::engine::report_call call;
  call.id_kind = in.id_kind;
  call.id_names = in.id_names.data();
  call.id_order = in.id_order.data();
  call.name_words = in.name_words;
  call.id_count = static_cast<std::int64_t>(in.id_order.size());
  call.file_first = in.file_first;
  call.file_last = in.file_last;
  call.report_from = in.report_from;
  call.report_to = in.report_to;
  call.id_selected = in.id_selected.data();
  return call;
}

struct outcome {
  line_digest digest;
  std::int64_t host_word = 0;
};

outcome through_core(const report_input &in, const std::vector<std::vector<unsigned char>> &records,
                     bool positions, bool workers = false) {
  zacc::testing::memory_channel channel(records, in.stable);
  channel.offer_positions(positions);
  digest_output output(in.carriage);
  outcome result;
  result.host_word = -1;
  zacc::engine::host_side host;
  host.units = {1, in.diagnostic, in.summary, in.detail, in.progress, in.page_length};
  std::memcpy(host.header.site_id_words.data(), site_words, sizeof site_words);
  std::memcpy(host.header.version_words.data(), version_words, sizeof version_words);
  std::memcpy(host.header.platform_words.data(), platform_words, sizeof platform_words);
  host.host_word_target = &result.host_word;
  host.output = &output;
  host.accounting = &channel;
  if (workers) {
    host.workers = in.workers;
    host.spool_memory = in.spool_memory;
  }
  zacc::engine::run_report(call_of(in), host);
  result.digest = output.digest;
  return result;
}

void observe(void *context, std::int32_t unit, const char *text, std::int64_t length) {
  if (text == nullptr) return;  // a record read
  static_cast<line_digest *>(context)->add(unit, text, static_cast<std::size_t>(length));
}

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "report fuzz: %s\n", what);
  std::abort();
}

// What the resync rule recovers of the bytes.
struct salvaged {
  std::vector<std::vector<unsigned char>> records;
  std::vector<std::pair<std::size_t, std::size_t>> frames;  // [start, end)
  std::vector<zacc::format::dropped_range> dropped;
  std::size_t end = 0;  // where a last record being written starts, or the size
};

salvaged salvage_of(const std::uint8_t *data, std::size_t size) {
  salvaged s;
  zacc::format::salvage_walk walk({data, size});
  for (;;) {
    const zacc::format::frame f = walk.next();
    if (walk.dropped()) s.dropped.push_back(*walk.dropped());
    if (f.outcome != zacc::format::frame_outcome::record) break;
    std::vector<unsigned char> r(f.length);
    zacc::format::gather_frame(data, walk.record_offset(), r.data());
    s.records.push_back(std::move(r));
    s.frames.emplace_back(walk.record_offset(), f.next);
  }
  s.end = walk.incomplete() ? *walk.incomplete() : size;
  return s;
}

// The unit read past damage, twice (the second pass after a rewind, which
// meets the ranges already found): the resync rule's records at its frames,
// and its ranges, which with them cover every byte before `end`.
void check_unit_past_damage(std::int32_t unit, const salvaged &want) {
  for (int pass = 0; pass < 2; ++pass) {
    if (kvdms_rewind(unit) != 0) fail("rewind refused");
    std::size_t k = 0;
    for (;;) {
      std::int64_t at = 0;
      if (kvdms_tell(unit, &at) != 0) fail("tell refused");
      const unsigned char *bytes = nullptr;
      std::int64_t length = 0;
      if (kvdms_read_record(unit, &bytes, &length) < 0) break;
      if (k >= want.records.size()) fail("read past damage: a record the rule does not recover");
      const std::vector<unsigned char> &r = want.records[k];
      if (static_cast<std::size_t>(length) != r.size() ||
          (length > 0 && std::memcmp(bytes, r.data(), r.size()) != 0))
        fail("read past damage: a record other than the rule's");
      // A tell before the read lies at the record's frame, or at a dropped
      // range just before it.
      std::int64_t after = 0;
      kvdms_tell(unit, &after);
      if (static_cast<std::size_t>(after) != want.frames[k].second)
        fail("read past damage: the record ends elsewhere than its frame");
      if (kvdms_seek(unit, at) != 0) fail("read past damage: a told position refused");
      if (kvdms_read_record(unit, &bytes, &length) < 0 ||
          static_cast<std::size_t>(length) != r.size())
        fail("read past damage: a seek to a told position reads another record");
      ++k;
    }
    if (k != want.records.size()) fail("read past damage: records the rule recovers are missing");
  }
  const std::int64_t count = kvdms_dropped_count(unit);
  if (static_cast<std::size_t>(count) != want.dropped.size())
    fail("read past damage: other ranges dropped than the rule's");
  // Every byte before the end: in a recovered frame or a reported range.
  std::vector<std::pair<std::size_t, std::size_t>> pieces = want.frames;
  for (std::int64_t i = 0; i < count; ++i) {
    std::int64_t file = -1, first = 0, last = 0;
    if (kvdms_dropped_range(unit, i, &file, &first, &last, nullptr) != 0 || file != 0)
      fail("read past damage: a range not told");
    const zacc::format::dropped_range &d = want.dropped[static_cast<std::size_t>(i)];
    if (static_cast<std::uint64_t>(first) != d.first || static_cast<std::uint64_t>(last) != d.last)
      fail("read past damage: a range other than the rule's");
    pieces.emplace_back(static_cast<std::size_t>(first), static_cast<std::size_t>(last) + 1);
  }
  std::sort(pieces.begin(), pieces.end());
  std::size_t covered = 0;
  for (const auto &[first, end] : pieces) {
    if (first != covered || end <= first)
      fail("read past damage: bytes outside the dropped ranges not recovered");
    covered = end;
  }
  if (covered != want.end) fail("read past damage: bytes before the end not accounted for");
}

outcome through_entry(const report_input &in, const std::uint8_t *data, std::size_t size,
                      const salvaged *past_damage = nullptr) {
  static zacc::fuzz::memory_file file("zacc-fuzz-report");
  file.fill(data, size);
  constexpr std::int32_t accounting = 1;
  if (kvdms_open_accounting(accounting, file.path().c_str()) != 0) std::abort();
  if (past_damage != nullptr) {
    if (kvdms_read_past_damage(accounting, 1) != 0) std::abort();
    check_unit_past_damage(accounting, *past_damage);
  }
  // Units named by several words are opened once.
  std::vector<std::int32_t> report_units;
  for (std::int32_t u : {in.diagnostic, in.summary, in.detail, in.progress}) {
    if (std::find(report_units.begin(), report_units.end(), u) != report_units.end()) continue;
    if (kvdms_open_report(u, "/dev/null") != 0) std::abort();
    report_units.push_back(u);
  }
  outcome result;
  kvdms_set_observer(observe, &result.digest);
  ZACC_ACRCOM[0] = accounting;
  ZACC_ACRCOM[1] = in.diagnostic;
  ZACC_ACRCOM[2] = in.summary;
  ZACC_ACRCOM[3] = in.detail;
  ZACC_ACRCOM[8] = in.progress;
  ZACC_ACRCOM[10] = in.page_length;
  std::memcpy(&DMS_TINFO[19], platform_words, sizeof platform_words);
  std::memcpy(&DMS_TINFO[21], version_words, sizeof version_words);
  std::memcpy(&DMS_TINFO[23], site_words, sizeof site_words);
  DMS_TINFO[223] = -1;
  DMS_CARRC[0] = in.carriage;
  const std::int64_t id_count = static_cast<std::int64_t>(in.id_order.size());
  ZACC_ACTRPT(&in.id_kind, in.id_names.data(), in.id_order.data(), &in.name_words, &id_count,
              in.file_first.data(), in.file_last.data(), in.report_from.data(), in.report_to.data(),
              nullptr, in.id_selected.data());
  kvdms_set_observer(nullptr, nullptr);
  result.host_word = DMS_TINFO[223];
  kvdms_close(accounting);
  for (std::int32_t u : report_units) kvdms_close(u);
  return result;
}

[[noreturn]] void differ(const char *what, const outcome &a, const outcome &b) {
  std::fprintf(stderr,
               "report fuzz: %s: %llu lines (digest %016llx, host word %lld) against %llu lines "
               "(digest %016llx, host word %lld)\n",
               what, static_cast<unsigned long long>(a.digest.lines),
               static_cast<unsigned long long>(a.digest.hash), static_cast<long long>(a.host_word),
               static_cast<unsigned long long>(b.digest.lines),
               static_cast<unsigned long long>(b.digest.hash), static_cast<long long>(b.host_word));
  std::abort();
}

bool same(const outcome &a, const outcome &b) {
  return a.digest == b.digest && a.host_word == b.host_word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < header_size) return -1;  // not an input of this target; keep it out of the corpus
  const std::uint8_t *file = data + header_size;
  const std::size_t file_size = size - header_size;
  const auto records = records_of(file, file_size);
  const report_input in = zacc::fuzz::decode_report_input(
      std::span<const unsigned char, header_size>(data, header_size), records);

  const outcome batched = through_core(in, records, true);
  std::int64_t selected = 0;
  for (std::int64_t s : in.id_selected) selected += s != 0;
  if (selected >= 2) {
    const outcome sequential = through_core(in, records, false);
    if (!same(batched, sequential))
      differ("batch engine and sequential passes differ", batched, sequential);
  }
  if (in.workers > 1) {
    const outcome threaded = through_core(in, records, true, true);
    if (!same(batched, threaded)) differ("worker threads change the report", batched, threaded);
  }
  // kvdms reads a file with a compression's magic bytes as its decompressed
  // content, which these records are not.
  if (in.through_kvdms && zacc::format::compression_of({file, file_size}) == nullptr) {
    const outcome entry = through_entry(in, file, file_size);
    if (!same(batched, entry)) differ("core and exported entry over kvdms differ", batched, entry);
    // The same call over the unit read past damage is the core's report
    // of the records the resync rule recovers.
    const salvaged recovered = salvage_of(file, file_size);
    const outcome salvaged_core = through_core(in, recovered.records, true);
    const outcome salvaged_entry = through_entry(in, file, file_size, &recovered);
    if (!same(salvaged_core, salvaged_entry))
      differ("read past damage, the entry over kvdms differs from the core over the records",
             salvaged_core, salvaged_entry);
  }
  return 0;
}
