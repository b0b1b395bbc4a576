// The distinct values of a text column, each coded by the order it was
// first seen: an open-addressing table over fixed-size keys kept in one
// block, for the per-record path (no allocation but the table's growth).
#ifndef ZACC_PYTHON_TEXT_DICTIONARY_H
#define ZACC_PYTHON_TEXT_DICTIONARY_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zacc::python {

class text_dictionary {
 public:
  explicit text_dictionary(std::size_t key_size) : key_size_(key_size), slots_(64, empty) {}

  // The code of the `key_size` bytes at `key`, a new one for a value not
  // seen before.
  std::int32_t code_of(const unsigned char *key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      const std::int32_t code = slots_[at];
      if (code == empty) return add(key, at);
      if (std::memcmp(keys_.data() + static_cast<std::size_t>(code) * key_size_, key, key_size_) ==
          0)
        return code;
    }
  }

  std::size_t size() const { return count_; }
  // The key of `code`.
  const unsigned char *key(std::int32_t code) const {
    return keys_.data() + static_cast<std::size_t>(code) * key_size_;
  }

 private:
  static constexpr std::int32_t empty = -1;

  std::uint64_t hash(const unsigned char *key) const {
    std::uint64_t h = 0x9e3779b97f4a7c15u;
    std::size_t i = 0;
    for (; i + 8 <= key_size_; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, key + i, 8);
      h = (h ^ w) * 0xff51afd7ed558ccdu;
      h ^= h >> 29;
    }
    for (; i < key_size_; ++i) h = (h ^ key[i]) * 0x100000001b3u;
    return h ^ (h >> 32);
  }

  std::int32_t add(const unsigned char *key, std::size_t at) {
    const auto code = static_cast<std::int32_t>(count_++);
    keys_.insert(keys_.end(), key, key + key_size_);
    slots_[at] = code;
    if (count_ * 2 > slots_.size()) rehash();
    return code;
  }

  void rehash() {
    std::vector<std::int32_t> slots(slots_.size() * 2, empty);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t c = 0; c < count_; ++c) {
      std::size_t at = hash(key(static_cast<std::int32_t>(c))) & mask;
      while (slots[at] != empty) at = (at + 1) & mask;
      slots[at] = static_cast<std::int32_t>(c);
    }
    slots_ = std::move(slots);
  }

  std::size_t key_size_;
  std::size_t count_ = 0;
  std::vector<unsigned char> keys_;
  std::vector<std::int32_t> slots_;
};

}  // namespace zacc::python

#endif
