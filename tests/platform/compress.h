// Compressed files made in the tests with the libraries kvdms reads them
// with, on builds that have them (ZACC_TEST_COMPRESSION).
#ifndef ZACC_TESTS_PLATFORM_COMPRESS_H
#define ZACC_TESTS_PLATFORM_COMPRESS_H

#include <cstdint>
#include <vector>

#ifdef ZACC_TEST_COMPRESSION
#include <zlib.h>
#include <zstd.h>
#endif

namespace zacc::platform_test {

#ifdef ZACC_TEST_COMPRESSION
// One gzip member holding `plain`.
inline std::vector<unsigned char> gzip(const std::vector<unsigned char> &plain) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(deflateBound(&z, plain.size()));
  z.next_in = const_cast<unsigned char *>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One zstd frame holding `plain`.
inline std::vector<unsigned char> zstd(const std::vector<unsigned char> &plain) {
  std::vector<unsigned char> out(ZSTD_compressBound(plain.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 3));
  return out;
}

// A zstd skippable frame of `n` bytes, which decompresses to nothing.
// zstd of a record and then a frame whose head claims nearly 2 GiB,
// followed by 256 MiB of zeros: a reader that holds only a window of the
// content must grow it past any sensible limit to judge that frame.
inline std::vector<unsigned char> zstd_of_a_frame_past_any_window() {
  std::vector<unsigned char> content{8, 0, 0, 0, 1, 2, 3,    4,    5,    6,
                                     7, 8, 8, 0, 0, 0, 0xf0, 0xff, 0xff, 0x7f};
  content.resize(content.size() + (std::size_t{256} << 20), 0);
  return zstd(content);
}

inline std::vector<unsigned char> zstd_skippable(std::uint32_t n) {
  std::vector<unsigned char> out{0x50, 0x2a, 0x4d, 0x18};
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(n >> shift));
  out.resize(out.size() + n, 0xab);
  return out;
}
#endif

}  // namespace zacc::platform_test

#endif
