/*
 * Groups the selected entries of a call by compared name, using an open-addressing hash table
 * whose places index a flat key array. The constructor does all the writing: it numbers the
 * distinct names through find_or_add, then lays out the members of each slot by a counting sort.
 * Afterwards find only probes, so a record's name leads to its list positions without changing
 * anything.
 */
#include "engine/identifier_slots.h"

#include <algorithm>
#include <bit>

#include "accounting/record_match.h"

namespace zacc::engine {

namespace {

std::uint64_t hash_key(const std::uint64_t *key, std::size_t words) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i < words; ++i) {
    h ^= key[i];
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
  }
  return h;
}

// Word by word: keys are a word or two, where a call of memcmp costs more
// than the comparing (it sits on the path of every record).
bool same_key(const std::uint64_t *a, const std::uint64_t *b, std::size_t words) {
  for (std::size_t i = 0; i < words; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

identifier_slots::identifier_slots(const report_call &call, std::size_t key_words)
    : key_words_(key_words) {
  const auto count = static_cast<std::size_t>(std::max<std::int64_t>(call.id_count, 0));
  // At least twice as many places as entries, so a free place (-1) remains and every probe ends;
  // the power of two lets a mask wrap the index. Ten entries give 32 places.
  table_.assign(std::bit_ceil(std::max<std::size_t>(2 * count, 16)), -1);
  std::vector<std::int32_t> slot_of;  // by selected entry
  for (std::size_t i = 0; i < count; ++i) {
    if (call.id_selected[i] == 0) continue;
    const std::int64_t row = row_at(call, static_cast<std::int64_t>(i) + 1);
    std::uint64_t key[accounting::name_word_count];
    // Needs key_words_ no larger than name_word_count, the size of key.
    for (std::size_t w = 0; w < key_words_; ++w)
      key[w] = row < 1 ? accounting::blank_word
                       : static_cast<std::uint64_t>(
                             call.id_names[(row - 1) * 8 + static_cast<std::int64_t>(w)]);
    positions_.push_back(static_cast<std::int64_t>(i) + 1);
    slot_of.push_back(find_or_add(key));
  }
  const std::size_t slots = keys_.size() / std::max<std::size_t>(key_words_, 1);
  // Counts go in one place up, so the running sum turns them into starts: entries in slots 0, 1, 0
  // give starts 0, 2, 3 and members 0, 2, 1, in list order within a slot.
  member_start_.assign(slots + 1, 0);
  for (std::int32_t s : slot_of) ++member_start_[static_cast<std::size_t>(s) + 1];
  for (std::size_t s = 0; s < slots; ++s) member_start_[s + 1] += member_start_[s];
  member_list_.resize(slot_of.size());
  std::vector<std::size_t> next(member_start_.begin(), member_start_.end() - 1);
  for (std::size_t m = 0; m < slot_of.size(); ++m)
    member_list_[next[static_cast<std::size_t>(slot_of[m])]++] = static_cast<std::uint32_t>(m);
}

std::int32_t identifier_slots::find_or_add(const std::uint64_t *key) {
  const std::size_t mask = table_.size() - 1;
  // With no words compared all keys are equal and share one slot; its filler word and a stride of
  // 1 keep the slot arithmetic valid.
  const std::size_t stride = std::max<std::size_t>(key_words_, 1);
  for (std::size_t at = hash_key(key, key_words_) & mask;; at = (at + 1) & mask) {
    const std::int32_t slot = table_[at];
    if (slot < 0) {
      const auto added = static_cast<std::int32_t>(keys_.size() / stride);
      keys_.insert(keys_.end(), key, key + key_words_);
      if (key_words_ == 0) keys_.push_back(0);  // a slot still takes a place
      table_[at] = added;
      return added;
    }
    if (same_key(key, keys_.data() + static_cast<std::size_t>(slot) * stride, key_words_))
      return slot;
  }
}

std::int32_t identifier_slots::find(const std::uint64_t *key) const {
  const std::size_t mask = table_.size() - 1;
  const std::size_t stride = std::max<std::size_t>(key_words_, 1);
  for (std::size_t at = hash_key(key, key_words_) & mask;; at = (at + 1) & mask) {
    const std::int32_t slot = table_[at];
    if (slot < 0) return -1;
    if (same_key(key, keys_.data() + static_cast<std::size_t>(slot) * stride, key_words_))
      return slot;
  }
}

}  // namespace zacc::engine
