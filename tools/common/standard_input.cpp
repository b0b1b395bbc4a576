/*
 * Asks the operating system which disk file standard input is open on, through the handle on
 * Windows and the descriptor elsewhere. Anything but a regular file, or a failed query, gives
 * nullopt.
 */
#include "common/standard_input.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zacc::tools::os {

#ifdef _WIN32

// As os_win32.cpp names disk files: by volume and file index.
std::optional<file_identity> identify_stdin() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE || ::GetFileType(in) != FILE_TYPE_DISK)
    return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(in, &info)) return std::nullopt;
  file_identity id;
  id.device = info.dwVolumeSerialNumber;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.regular = true;
  return id;
}

#else

// As os_posix.cpp names files: by device and inode.
std::optional<file_identity> identify_stdin() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  file_identity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.regular = true;
  return id;
}

#endif

}  // namespace zacc::tools::os
