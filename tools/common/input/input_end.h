// How the reading of an accounting unit ended, as kvdms told it.
#ifndef ZACC_TOOLS_COMMON_INPUT_INPUT_END_H
#define ZACC_TOOLS_COMMON_INPUT_INPUT_END_H

#include <cstdint>
#include <string>

namespace zacc::tools {

struct input_end {
  enum class kind { end_of_file, damaged, incomplete_last_record };
  kind end = kind::end_of_file;
  std::int64_t offset = 0;  // of the damaged or incomplete frame, in its file
  std::string cause;        // of the damage
  std::string file;         // the accounting file it is in, as kvdms names it
};

}  // namespace zacc::tools

#endif
