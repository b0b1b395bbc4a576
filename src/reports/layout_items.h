// The values of one write of a layout: an item per value item, in order.
#ifndef ZACC_REPORTS_LAYOUT_ITEMS_H
#define ZACC_REPORTS_LAYOUT_ITEMS_H

#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zacc::reports {

// One value of a write.
struct item {
  enum class kind : std::uint8_t { integer, real, text, character };
  kind k;
  union {
    std::int64_t i;
    double r;
    const char *t;
    char c;
  };

  static constexpr item integer(std::int64_t v) {
    item x;
    x.k = kind::integer;
    x.i = v;
    return x;
  }
  static constexpr item real(double v) {
    item x;
    x.k = kind::real;
    x.r = v;
    return x;
  }
  // `word` points at one 8-byte text word.
  static constexpr item text(const char *word) {
    item x;
    x.k = kind::text;
    x.t = word;
    return x;
  }
  // The carriage-control character, for A1.
  static constexpr item character(char c) {
    item x;
    x.k = kind::character;
    x.c = c;
    return x;
  }
};

// The values of one write, in the order of the layout's value items. Fixed
// capacity, never allocates; the text words it points at must outlive it.
class item_list {
 public:
  static constexpr std::size_t capacity = 64;

  item_list &add(std::int64_t v) { return push(item::integer(v)); }
  item_list &add(double v) { return push(item::real(v)); }
  // Other integer types; char and bool are left out so that they cannot be
  // passed by mistake for a character or a count.
  template <std::integral T>
  requires(!std::same_as<T, std::int64_t> && !std::same_as<T, bool> &&
           !std::same_as<T, char>) item_list &add(T v) {
    return add(static_cast<std::int64_t>(v));
  }
  // `count` consecutive 8-byte text words starting at `words`.
  item_list &add_text(const void *words, std::size_t count) {
    const char *w = static_cast<const char *>(words);
    for (std::size_t n = 0; n < count; ++n) push(item::text(w + 8 * n));
    return *this;
  }
  item_list &add_char(char c) { return push(item::character(c)); }

  std::span<const item> items() const { return {items_.data(), count_}; }
  std::size_t size() const { return count_; }

 private:
  item_list &push(const item &v) {
    assert(count_ < capacity && "item_list full");
    if (count_ < capacity) items_[count_++] = v;
    return *this;
  }

  std::array<item, capacity> items_;  // left uninitialised: only [0, count_) is read
  std::size_t count_ = 0;
};

}  // namespace zacc::reports

#endif
