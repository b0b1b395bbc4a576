#ifdef _WIN32

#include <windows.h>

#include "zacc/temporary/temporary_directory.h"

namespace zacc::temporary {

std::string temporary_directory() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathA(sizeof path, path);
  if (n == 0 || n > sizeof path) return ".";
  std::string dir(path, n);
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

}  // namespace zacc::temporary

#endif
