#include "engine/replay.h"

namespace zacc::engine {

namespace {

// Records ahead of the one in hand whose bytes are fetched into the cache:
// an identifier's records lie scattered over the file, and each costs a
// trip to memory that the processor cannot foresee.
constexpr std::size_t prefetch_distance = 8;

}  // namespace

void replay(accounting::identifier_scan &scan, std::span<const match_entry> entries,
            accounting::accounting_channel &channel, accounting::record_buffer &buffer,
            accounting::pass_meter &meter) {
  accounting::record_view record;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    meter.count_record();
    if (i + prefetch_distance < entries.size() &&
        entries[i + prefetch_distance].kind == entry_kind::full_bytes)
      accounting::prefetch_full_record(entries[i + prefetch_distance].bytes);
    const match_entry &e = entries[i];
    switch (e.kind) {
      case entry_kind::short_record:
        scan.count_matching(e.window_count, e.sp_cpu_seconds);
        scan.take_short();
        continue;
      case entry_kind::full_bytes:  // a longer record reads as its full-layout part
        record = {e.bytes, static_cast<std::int64_t>(accounting::full_record_size), true};
        break;
      case entry_kind::full_position:
        if (!channel.seek(e.position) || !channel.read(record)) continue;
        break;
    }
    buffer.read_full(record);
    scan.count_matching(e.window_count, buffer.real(accounting::f_sp_cpu_seconds));
    scan.take_full();
  }
}

}  // namespace zacc::engine
