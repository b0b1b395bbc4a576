// How the reading of an accounting unit ended, as kvdms told it.
#ifndef ZACC_TOOLS_COMMON_INPUT_INPUT_END_H
#define ZACC_TOOLS_COMMON_INPUT_INPUT_END_H

#include <cstdint>
#include <string>
#include <vector>

namespace zacc::tools {

// A stretch of an accounting file dropped when the input was read past
// damage: bytes `first` to `last` of `file`, both included.
struct dropped_stretch {
  std::string file;  // as messages name it
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::string cause;  // of the damage that began it
  std::int64_t bytes() const { return last - first + 1; }
};

struct input_end {
  enum class kind { end_of_file, damaged, incomplete_last_record };
  kind end = kind::end_of_file;
  std::int64_t offset = 0;  // of the damaged or incomplete frame, in its file
  std::string cause;        // of the damage
  std::string file;         // the accounting file it is in, as kvdms names it
};

}  // namespace zacc::tools

#endif
