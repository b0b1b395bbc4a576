// Compressed accounting files, decompressed whole into memory before they
// are read: gzip (with zlib) and zstd (with libzstd), on builds that have
// the libraries (ZACC_KVDMS_GZIP, ZACC_KVDMS_ZSTD).
#ifndef ZACC_PLATFORM_KVDMS_DECOMPRESS_H
#define ZACC_PLATFORM_KVDMS_DECOMPRESS_H

#include <span>
#include <string>

#include "growing_memory.h"
#include "zacc/format/content_kind.h"

namespace zacc::kvdms {

// Whether this build decompresses `c`.
bool reads_compression(format::compression c);

// Decompresses the whole of `in`, a stream of `c` (one this build reads),
// into `out`: every member of concatenated gzip, every frame of zstd. ""
// when done, else the cause: corrupt or truncated data, or memory running
// out.
std::string decompress(format::compression c, std::span<const unsigned char> in,
                       growing_memory &out);

}  // namespace zacc::kvdms

#endif
