// The identifiers of a call by their compared name: identical compared names
// share one slot, and a record's compared name finds its slot, and so every
// list position it is for, with one lookup.
#ifndef ZACC_ENGINE_IDENTIFIER_SLOTS_H
#define ZACC_ENGINE_IDENTIFIER_SLOTS_H

#include <cstdint>
#include <span>
#include <vector>

#include "engine/driver.h"

namespace zacc::engine {

class identifier_slots {
 public:
  // The selected entries of `call`, compared on `key_words` words.
  identifier_slots(const report_call &call, std::size_t key_words);

  // The slot of a compared name (key_words words), or -1.
  std::int32_t find(const std::uint64_t *key) const;
  // Indexes into positions() of the slot's list positions, in list order.
  std::span<const std::uint32_t> members(std::int32_t slot) const {
    const auto s = static_cast<std::size_t>(slot);
    return {member_list_.data() + member_start_[s], member_start_[s + 1] - member_start_[s]};
  }
  // The selected list positions (1-based), in list order.
  const std::vector<std::int64_t> &positions() const { return positions_; }

 private:
  std::int32_t find_or_add(const std::uint64_t *key);

  std::size_t key_words_;
  std::vector<std::uint64_t> keys_;  // key_words_ per slot
  std::vector<std::int32_t> table_;  // open addressing over slot numbers
  std::vector<std::int64_t> positions_;
  std::vector<std::uint32_t> member_list_;  // by slot
  std::vector<std::size_t> member_start_;   // slot count + 1
};

}  // namespace zacc::engine

#endif
