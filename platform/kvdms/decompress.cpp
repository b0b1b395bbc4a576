#include "decompress.h"

#include <algorithm>
#include <climits>

#ifdef ZACC_KVDMS_GZIP
#include <zlib.h>
#endif
#ifdef ZACC_KVDMS_ZSTD
#include <zstd.h>
#endif

namespace zacc::kvdms {

namespace {

#if defined(ZACC_KVDMS_GZIP) || defined(ZACC_KVDMS_ZSTD)
// The output grows by doubling; each step of a decompressor gets at least
// this much room.
constexpr std::size_t least_room = std::size_t{1} << 16;
constexpr const char *out_of_memory = "not enough memory for the decompressed content";

std::string no_room(const growing_memory &out) {
  if (!out.at_limit()) return out_of_memory;
  return "decompressed content larger than the input limit of " + std::to_string(out.limit()) +
         " bytes held in memory";
}
#endif

#ifdef ZACC_KVDMS_GZIP
// zlib counts bytes in 32 bits: larger spans go in pieces.
constexpr std::size_t zlib_piece = std::size_t{1} << 30;
#endif

}  // namespace

struct decompressor::state {
#ifdef ZACC_KVDMS_GZIP
  z_stream z{};
  bool z_open = false;
#endif
#ifdef ZACC_KVDMS_ZSTD
  ZSTD_DCtx *d = nullptr;
#endif
  std::size_t at = 0;  // bytes of the input taken

  ~state() {
#ifdef ZACC_KVDMS_GZIP
    if (z_open) inflateEnd(&z);
#endif
#ifdef ZACC_KVDMS_ZSTD
    if (d != nullptr) ZSTD_freeDCtx(d);
#endif
  }

#ifdef ZACC_KVDMS_GZIP
  std::string gunzip(std::span<const unsigned char> in, growing_memory &out, std::size_t target,
                     bool &finished) {
    // 16 + the largest window: the gzip wrapper only.
    if (!z_open) {
      if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return out_of_memory;
      z_open = true;
    }
    while (out.size() < target) {
      if (!out.make_room(least_room)) return no_room(out);
      z.next_in = const_cast<unsigned char *>(in.data() + at);
      z.avail_in = static_cast<uInt>(std::min(in.size() - at, zlib_piece));
      z.next_out = out.free_space();
      z.avail_out = static_cast<uInt>(std::min(out.room(), zlib_piece));
      const uInt room = z.avail_out;
      const int status = inflate(&z, Z_NO_FLUSH);
      out.add(room - z.avail_out);
      at = static_cast<std::size_t>(z.next_in - in.data());
      switch (status) {
        case Z_OK: break;
        case Z_STREAM_END: {
          if (at == in.size()) {
            finished = true;
            return "";
          }
          // Another member follows, as `cat a.gz b.gz` makes.
          const format::compression_magic *next = format::compression_of(in.subspan(at));
          if (next == nullptr || next->kind != format::compression::gzip)
            return "data after the end of the gzip stream at byte " + std::to_string(at);
          if (inflateReset(&z) != Z_OK) return out_of_memory;
          break;
        }
        case Z_BUF_ERROR:
          // No progress: with room to write, the input has run out.
          if (at == in.size()) return "truncated gzip stream";
          break;
        case Z_MEM_ERROR: return out_of_memory;
        default:
          return std::string("corrupt gzip stream") + (z.msg != nullptr ? ": " : "") +
                 (z.msg != nullptr ? z.msg : "");
      }
    }
    return "";
  }
#endif

#ifdef ZACC_KVDMS_ZSTD
  std::string unzstd(std::span<const unsigned char> in, growing_memory &out, std::size_t target,
                     bool &finished) {
    if (d == nullptr) d = ZSTD_createDCtx();
    if (d == nullptr) return out_of_memory;
    while (out.size() < target) {
      if (!out.make_room(least_room)) return no_room(out);
      ZSTD_inBuffer source{in.data(), in.size(), at};
      ZSTD_outBuffer sink{out.free_space(), out.room(), 0};
      const std::size_t status = ZSTD_decompressStream(d, &sink, &source);
      out.add(sink.pos);
      at = source.pos;
      if (ZSTD_isError(status))
        return std::string("corrupt zstd stream: ") + ZSTD_getErrorName(status);
      if (source.pos < source.size) continue;
      // All input taken: done when the last frame is whole and flushed; a
      // frame still wanting input with nothing left to flush is cut short.
      if (status == 0) {
        finished = true;
        return "";
      }
      if (sink.pos < sink.size) return "truncated zstd stream";
    }
    return "";
  }
#endif
};

bool reads_compression(format::compression c) {
  switch (c) {
#ifdef ZACC_KVDMS_GZIP
    case format::compression::gzip: return true;
#endif
#ifdef ZACC_KVDMS_ZSTD
    case format::compression::zstd: return true;
#endif
    default: return false;
  }
}

decompressor::decompressor(format::compression c) : kind_(c), state_(std::make_unique<state>()) {}

decompressor::~decompressor() = default;

std::string decompressor::more([[maybe_unused]] std::span<const unsigned char> in,
                               [[maybe_unused]] growing_memory &out,
                               [[maybe_unused]] std::size_t target) {
  if (!failed_.empty() || finished_) return failed_;
  switch (kind_) {
#ifdef ZACC_KVDMS_GZIP
    case format::compression::gzip: failed_ = state_->gunzip(in, out, target, finished_); break;
#endif
#ifdef ZACC_KVDMS_ZSTD
    case format::compression::zstd: failed_ = state_->unzstd(in, out, target, finished_); break;
#endif
    default:
      failed_ = std::string(format::compression_name(kind_)) + ": not read by this build";
      break;
  }
  return failed_;
}

}  // namespace zacc::kvdms
