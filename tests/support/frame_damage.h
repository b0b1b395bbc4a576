// Damage done to a file of framed records, for the tests of reading past
// it. A file here is anything with `bytes` (a std::string or a vector of
// bytes) and `frames`, the [start, end) of each record's frame.
#ifndef ZACC_TESTS_SUPPORT_FRAME_DAMAGE_H
#define ZACC_TESTS_SUPPORT_FRAME_DAMAGE_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace zacc::test_support {

// A file's bytes after the damage, and the stretch [first, end) of the
// original it touched (an insertion inside a frame touches that frame; one
// between frames touches none).
template <class Bytes>
struct damage {
  Bytes bytes;
  std::size_t first = 0, end = 0;
};

template <class File>
using damage_of = damage<decltype(File::bytes)>;

// Where in the file: the frame of this record, counted from the start.
template <class File>
using damage_kind = std::function<damage_of<File>(const File &, std::size_t record)>;

template <class File>
damage_of<File> flip_head_byte(const File &w, std::size_t k) {
  damage_of<File> d{w.bytes, w.frames[k].first, w.frames[k].first + 4};
  d.bytes[w.frames[k].first + 1] ^= 0x40;
  return d;
}

template <class File>
damage_of<File> flip_tail_byte(const File &w, std::size_t k) {
  damage_of<File> d{w.bytes, w.frames[k].second - 4, w.frames[k].second};
  d.bytes[w.frames[k].second - 4] ^= 0x01;
  return d;
}

// From inside this record's payload to inside the next one's, if any.
template <class File>
damage_of<File> cut_out(const File &w, std::size_t k) {
  const std::size_t first = w.frames[k].first + 20;
  const std::size_t end = std::min(w.bytes.size(), w.frames[k].second + 30);
  damage_of<File> d{w.bytes, first, end};
  d.bytes.erase(d.bytes.begin() + static_cast<std::ptrdiff_t>(first),
                d.bytes.begin() + static_cast<std::ptrdiff_t>(end));
  return d;
}

template <class File>
damage_of<File> insert_inside(const File &w, std::size_t k) {
  using byte = typename decltype(File::bytes)::value_type;
  const std::size_t at = w.frames[k].first + 50;
  damage_of<File> d{w.bytes, at - 1, at + 1};  // the frame around it
  d.bytes.insert(d.bytes.begin() + static_cast<std::ptrdiff_t>(at), 300, static_cast<byte>(0xA5));
  return d;
}

template <class File>
damage_of<File> insert_between(const File &w, std::size_t k) {
  using byte = typename decltype(File::bytes)::value_type;
  const std::size_t at = w.frames[k].first;
  damage_of<File> d{w.bytes, at, at};  // no frame touched
  d.bytes.insert(d.bytes.begin() + static_cast<std::ptrdiff_t>(at), 77, static_cast<byte>(0xA5));
  return d;
}

// Two empty frames (eight zero bytes each) before a record: frames that
// check out, but no record the engine writes.
template <class File>
damage_of<File> empty_frames(const File &w, std::size_t k) {
  const std::size_t at = w.frames[k].first;
  damage_of<File> d{w.bytes, at, at};
  d.bytes.insert(d.bytes.begin() + static_cast<std::ptrdiff_t>(at), 16, 0);
  return d;
}

// The page of the file this record starts in, zeroed.
template <class File>
damage_of<File> zero_page(const File &w, std::size_t k) {
  constexpr std::size_t page = 4096;
  const std::size_t first = w.frames[k].first / page * page;
  const std::size_t end = std::min(w.bytes.size(), first + page);
  damage_of<File> d{w.bytes, first, end};
  std::fill(d.bytes.begin() + static_cast<std::ptrdiff_t>(first),
            d.bytes.begin() + static_cast<std::ptrdiff_t>(end), 0);
  return d;
}

}  // namespace zacc::test_support

#endif
