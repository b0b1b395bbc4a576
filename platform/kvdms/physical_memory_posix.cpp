#ifndef _WIN32

#include <unistd.h>

#include "input_limit.h"

namespace zacc::kvdms {

std::size_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
}

}  // namespace zacc::kvdms

#endif
