// An accounting file held whole in memory, for the commands that walk its
// bytes past damage (zacc/format/resync.h) rather than read its records.
#ifndef ZACC_ACCT_WHOLE_INPUT_H
#define ZACC_ACCT_WHOLE_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "zacc/format/resync.h"

namespace zacc::acct {

// The most such a command holds unless --max-input-size says otherwise.
inline constexpr std::uint64_t default_whole_input_limit = std::uint64_t{4} << 30;

// The bytes of `path` ("-" standard input). Throws an input tool_error
// naming it when it cannot be read, holds more than `limit` bytes, or is
// compressed (the message gives the command line that reads its content).
std::vector<unsigned char> read_whole_input(const std::string &path, std::uint64_t limit);

// Whether `path` is a regular file that read_whole_input can read (not
// compressed): check walks such files again to list their damage.
bool can_read_again(const std::string &path);

// "bytes FIRST to LAST (N bytes)", both offsets included.
std::string range_text(const format::dropped_range &d);

}  // namespace zacc::acct

#endif
