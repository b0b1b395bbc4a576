// The most that the content of a stream (a pipe, standard input) or of a
// compressed file may hold in memory: kvdms_set_input_limit's, else half
// of the machine's physical memory. physical_memory() comes from each
// operating system's own source.
#ifndef ZACC_PLATFORM_KVDMS_INPUT_LIMIT_H
#define ZACC_PLATFORM_KVDMS_INPUT_LIMIT_H

#include <cstddef>

namespace zacc::kvdms {

std::size_t input_limit();
void set_input_limit(std::size_t bytes);  // 0: the default again

// The machine's physical memory in bytes (0 when the system does not say).
std::size_t physical_memory();

}  // namespace zacc::kvdms

#endif
