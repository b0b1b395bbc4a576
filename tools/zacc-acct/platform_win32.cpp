// Windows implementation of platform.h.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform.h"

namespace zacc::acct {

// The C library opens the standard streams in text mode, which turns "\n"
// into "\r\n" on output and ends input at the first Ctrl+Z byte.
void use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool names_a_device(const std::string &path) {
  // Names in the device namespace (\\.\pipe\...) are not opened to be
  // looked at: that would take a pipe's instance from the reader it was
  // made for.
  if (path.size() > 4 && (path[0] == '\\' || path[0] == '/') &&
      (path[1] == '\\' || path[1] == '/') && path[2] == '.' && (path[3] == '\\' || path[3] == '/'))
    return true;
  // NUL, CON and the like, with or without a folder or an extension: open
  // with no access asked, which a file or a device allows.
  const HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(h);
  ::CloseHandle(h);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

}  // namespace zacc::acct
