#ifdef _WIN32

#include <windows.h>

#include <vector>

#include "engine/temporary_file.h"

namespace zacc::engine {

temporary_file::~temporary_file() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool temporary_file::create(const std::string &directory) {
  char name[MAX_PATH + 1] = {};
  if (::GetTempFileNameA(directory.c_str(), "zsp", 0, name) == 0) {
    error_ = static_cast<int>(::GetLastError());
    return false;
  }
  // Removed by the system when the handle closes, also when the process
  // ends without closing it.
  const HANDLE h = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error_ = static_cast<int>(::GetLastError());
    ::DeleteFileA(name);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

bool temporary_file::append(const unsigned char *bytes, std::size_t length) {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  while (length > 0) {
    const DWORD piece = length > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(length);
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;  // at the end of the file
    at.OffsetHigh = 0xFFFFFFFF;
    DWORD done = 0;
    if (!::WriteFile(h, bytes, piece, &done, &at) || done == 0) {
      error_ = static_cast<int>(::GetLastError());
      if (error_ == 0) error_ = ERROR_HANDLE_DISK_FULL;
      return false;
    }
    bytes += done;
    length -= done;
  }
  return true;
}

bool temporary_file::append(std::span<const range> ranges) {
  for (const range &r : ranges)
    if (!append(r.bytes, r.length)) return false;
  return true;
}

int write_at(std::intptr_t file, const unsigned char *bytes, std::size_t length,
             std::int64_t offset) {
  const HANDLE h = reinterpret_cast<HANDLE>(file);
  while (length > 0) {
    const DWORD piece = length > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(length);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD done = 0;
    if (!::WriteFile(h, bytes, piece, &done, &at)) return static_cast<int>(::GetLastError());
    if (done == 0) return ERROR_HANDLE_DISK_FULL;
    bytes += done;
    offset += done;
    length -= done;
  }
  return 0;
}

int temporary_file::copy_to(std::int64_t offset, std::size_t length, std::intptr_t file,
                            std::int64_t to, bool &reading_failed) const {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  unsigned char buffer[64 * 1024];
  while (length > 0) {
    const DWORD piece = static_cast<DWORD>(length < sizeof buffer ? length : sizeof buffer);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD done = 0;
    if (!::ReadFile(h, buffer, piece, &done, &at)) {
      reading_failed = true;
      return static_cast<int>(::GetLastError());
    }
    if (done == 0) {
      reading_failed = true;
      return ERROR_HANDLE_EOF;
    }
    if (const int failed = write_at(file, buffer, done, to)) return failed;
    offset += done;
    to += done;
    length -= done;
  }
  return 0;
}

bool temporary_file::read_at(std::int64_t offset, unsigned char *to, std::size_t length) {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  while (length > 0) {
    const DWORD piece = length > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(length);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD done = 0;
    if (!::ReadFile(h, to, piece, &done, &at) || done == 0) {
      const DWORD err = ::GetLastError();
      error_ = err == ERROR_HANDLE_EOF ? 0 : static_cast<int>(err);
      return false;
    }
    to += done;
    offset += done;
    length -= done;
  }
  return true;
}

bounded_text<256> system_words(int error) {
  char buffer[256] = {};
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, buffer, sizeof buffer, nullptr);
  while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == '.')) --n;
  bounded_text<256> words;
  words.assign(n > 0 ? std::string_view(buffer, n) : std::string_view("input/output error"));
  return words;
}

}  // namespace zacc::engine

#endif
