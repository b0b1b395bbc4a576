// The distinct values of a text column, each coded by the order it was
// first seen: an open-addressing table over keys of `KeySize` bytes kept
// in one block, for the per-record path (no allocation but the table's
// growth). The size is a constant so that hashing and comparing a key are
// a few loads, not calls. Each slot keeps its key's hash beside the code,
// so that a probe reads a key only when the hashes agree and growing reads
// no key at all; the last key found is tried first, since runs come in
// stretches of one day, one account.
#ifndef ZACC_PYTHON_TEXT_DICTIONARY_H
#define ZACC_PYTHON_TEXT_DICTIONARY_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zacc::python {

template <std::size_t KeySize>
class text_dictionary {
 public:
  static_assert(KeySize > 0);
  text_dictionary() : slots_(64) {}

  // The code of the `KeySize` bytes at `key`, a new one for a value not
  // seen before.
  std::int32_t code_of(const unsigned char *key) {
    if (last_ != empty && std::memcmp(this->key(last_), key, KeySize) == 0) return last_;
    const std::uint32_t h = hash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      const slot s = slots_[at];
      if (s.code == empty) return last_ = add(key, h, at);
      if (s.hash == h && std::memcmp(this->key(s.code), key, KeySize) == 0) return last_ = s.code;
    }
  }

  std::size_t size() const { return count_; }
  // The key of `code`.
  const unsigned char *key(std::int32_t code) const {
    return keys_.data() + static_cast<std::size_t>(code) * KeySize;
  }

 private:
  static constexpr std::int32_t empty = -1;
  struct slot {
    std::int32_t code = empty;
    std::uint32_t hash = 0;
  };

  static std::uint32_t hash(const unsigned char *key) {
    std::uint64_t h = 0x9e3779b97f4a7c15u;
    for (std::size_t i = 0; i < KeySize; i += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, key + i, std::min<std::size_t>(8, KeySize - i));
      h = (h ^ w) * 0xff51afd7ed558ccdu;
      h ^= h >> 29;
    }
    // Every bit of the key into the low bits that pick the slot: the
    // identifiers differ in their last characters, the high bits of a word.
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
  }

  std::int32_t add(const unsigned char *key, std::uint32_t h, std::size_t at) {
    const auto code = static_cast<std::int32_t>(count_++);
    keys_.insert(keys_.end(), key, key + KeySize);
    slots_[at] = {code, h};
    if (count_ * 2 > slots_.size()) grow();
    return code;
  }

  void grow() {
    std::vector<slot> slots(slots_.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (const slot &s : slots_) {
      if (s.code == empty) continue;
      std::size_t at = s.hash & mask;
      while (slots[at].code != empty) at = (at + 1) & mask;
      slots[at] = s;
    }
    slots_ = std::move(slots);
  }

  std::size_t count_ = 0;
  std::int32_t last_ = empty;
  std::vector<unsigned char> keys_;
  std::vector<slot> slots_;
};

}  // namespace zacc::python

#endif
