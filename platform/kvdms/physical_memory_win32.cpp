#ifdef _WIN32

#include <windows.h>

#include "input_limit.h"

namespace zacc::kvdms {

std::size_t physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<std::size_t>(status.ullTotalPhys);
}

}  // namespace zacc::kvdms

#endif
