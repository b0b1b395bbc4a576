/*
 * Gives each distinct compared name a slot through a hash table, then reads the accounting channel
 * once and files every matching record under its name's slot. Slots are added only while the
 * call's names are entered; records merely look theirs up, so the table never grows during the
 * pass. A false result can leave the plan partly filled, so entries and the end position are to be
 * used only after a true one.
 */
#include "engine/batch_plan.h"

#include <algorithm>
#include <bit>

#include "accounting/record_match.h"

namespace zacc::engine {

namespace {

using namespace accounting;

std::uint64_t hash_key(const std::uint64_t *key, std::size_t words) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i < words; ++i) {
    // Equal hashes for different keys cost only extra probes, since the lookup compares the whole
    // key.
    h ^= key[i];
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
  }
  return h;
}

// Where the fields a short record is judged on end: the identifier field
// of the kind (as far as it is compared), the date, the record kind and the
// SP CPU seconds.
std::size_t judged_fields_end(std::int64_t id_kind, std::size_t compared) {
  std::size_t end =
      std::max(full_layout[f_record_kind].offset + 8, full_layout[f_sp_cpu_seconds].offset + 8);
  if (is_identifier_kind(id_kind) && compared > 0) {
    const field &f = full_layout[identifier_kind_of(id_kind).field];
    end = std::max(end, f.offset + compared * 8);
  }
  return end;
}

}  // namespace

std::int32_t batch_plan::find_or_add_slot(const std::uint64_t *key, bool add) {
  const std::size_t mask = table_.size() - 1;
  // The mask works because the table size is a power of two, and the probing ends because at least
  // half the cells stay empty.
  for (std::size_t at = hash_key(key, key_words_) & mask;; at = (at + 1) & mask) {
    const std::int32_t slot = table_[at];
    // Nothing is ever removed, so an empty cell proves that the key is absent.
    if (slot < 0) {
      if (!add) return -1;
      const auto added = static_cast<std::int32_t>(slot_entries_.size());
      // Keys and entries grow together: slot s has its key at word s * key_words_ and its records
      // at slot_entries_[s].
      slot_keys_.insert(slot_keys_.end(), key, key + key_words_);
      slot_entries_.emplace_back();
      table_[at] = added;
      return added;
    }
    if (std::equal(key, key + key_words_,
                   slot_keys_.data() + static_cast<std::size_t>(slot) * key_words_))
      return slot;
  }
}

bool batch_plan::collect(const report_call &call, std::int64_t lower_key, std::int64_t upper_key,
                         accounting_channel &channel, record_buffer &buffer, pass_meter &meter) {
  const bool valid_kind = is_identifier_kind(call.id_kind);
  // Out-of-limit counts are left to the sequential passes.
  if (!valid_kind || call.name_words < 0 ||
      call.name_words > identifier_kind_of(call.id_kind).width)
    return false;
  key_words_ = compared_words(call.name_words);

  const auto count = static_cast<std::size_t>(std::max<std::int64_t>(call.id_count, 0));
  // Twice the count, at least 16, rounded up to a power of two: 3 names get 16 cells, 20 names get
  // 64.
  table_.assign(std::bit_ceil(std::max<std::size_t>(2 * count, 16)), -1);
  slot_of_position_.assign(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    if (call.id_selected[i] == 0) continue;
    const std::int64_t row = row_at(call, static_cast<std::int64_t>(i) + 1);
    std::uint64_t key[name_word_count];
    // A row below 1 is entered as a blank name, just as the driver's copy_name fills it.
    for (std::size_t w = 0; w < key_words_; ++w)
      key[w] = row < 1 ? blank_word
                       : static_cast<std::uint64_t>(
                             call.id_names[(row - 1) * 8 + static_cast<std::int64_t>(w)]);
    slot_of_position_[i] = find_or_add_slot(key, true);
  }

  const std::size_t needed_end = judged_fields_end(call.id_kind, key_words_);
  std::int64_t longest = 0;  // longest record so far: the fields it covered are this pass's own
  std::int64_t window = 0;
  std::int64_t position = 0;
  channel.rewind();
  // Asked before the meter starts, so that a channel without positions leaves the meter untouched
  // for the sequential passes.
  if (!channel.tell(position)) return false;  // no positions: no pass
  meter.start(0);
  record_view record;
  for (;;) {
    // Taken before the read, so it is where this record begins; at the end of the file it is the
    // end position.
    if (!channel.tell(position)) return false;
    if (!channel.read(record)) break;
    meter.count_record();
    buffer.read_full(record);
    if (record.length < static_cast<std::int64_t>(full_record_size)) {
      if (buffer.integer(f_record_kind) == full_record_kind) return false;
      // If the fields end at byte 400, a 300-byte record is accepted after one of 450 bytes but
      // refused after nothing longer than 350: bytes 350 to 400 would be left from before this
      // pass.
      if (static_cast<std::int64_t>(needed_end) > std::max(record.length, longest)) return false;
    }
    longest = std::max(longest, record.length);

    if (!inside_period(record_date_key(buffer), lower_key, upper_key)) continue;
    // Counted before the name is looked at, so the number covers the period's records of all
    // names. It has to fit the entry's 32 bits, hence the limit below.
    ++window;
    if (window > static_cast<std::int64_t>(UINT32_MAX)) return false;
    const name_words_t compared = comparison_name(buffer, call.id_kind, call.name_words);
    const std::int32_t slot = find_or_add_slot(compared.data(), false);
    if (slot < 0) continue;
    if (dropped_by_project_rule(call.id_kind, window, compared)) continue;
    match_entry entry{};
    entry.window_count = static_cast<std::uint32_t>(window);
    if (buffer.integer(f_record_kind) != full_record_kind) {
      // Copied now, because the next record read overwrites the buffer.
      entry.sp_cpu_seconds = buffer.real(f_sp_cpu_seconds);
      entry.kind = entry_kind::short_record;
    } else if (record.stable) {
      // Full-kind records shorter than the full layout were refused above.
      entry.bytes = record.bytes;
      entry.kind = entry_kind::full_bytes;
    } else {
      entry.position = position;
      entry.kind = entry_kind::full_position;
    }
    // Appended as read, so each slot's records stay in file order.
    slot_entries_[static_cast<std::size_t>(slot)].push_back(entry);
  }
  end_position_ = position;
  return true;
}

std::span<const match_entry> batch_plan::entries_for(std::int64_t position) const {
  // The position has to lie within the call's list, as it is not checked. An unselected position
  // gives an empty span, and so does a name without matches.
  const std::int32_t slot = slot_of_position_[static_cast<std::size_t>(position - 1)];
  if (slot < 0) return {};
  return slot_entries_[static_cast<std::size_t>(slot)];
}

}  // namespace zacc::engine
