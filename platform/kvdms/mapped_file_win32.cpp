#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "mapped_file.h"

namespace zacc::kvdms {

namespace {

class handle {
 public:
  explicit handle(HANDLE h) : h_(h) {}
  handle(const handle &) = delete;
  handle &operator=(const handle &) = delete;
  ~handle() {
    if (valid()) ::CloseHandle(h_);
  }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  // Hands the handle over; this object no longer closes it.
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  HANDLE h_;
};

// Narrow paths mean what they mean to the C library's fopen: text in the
// code page of the system's file functions. The wide calls take UTF-16.
std::wstring widen(const char *path) {
  const UINT code_page = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, path, -1, wide.data(), n) != n)
    return {};
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

// Reads to end of file; false on a read error. A pipe whose writer has gone
// ends with ERROR_BROKEN_PIPE, which is its end of file.
bool read_all(HANDLE file, std::vector<unsigned char> &to) {
  constexpr std::size_t piece = std::size_t{1} << 16;
  std::size_t used = 0;
  for (;;) {
    if (to.size() - used < piece) to.resize(to.size() < piece ? 4 * piece : 2 * to.size());
    const std::size_t room = to.size() - used;
    const DWORD ask = room > std::numeric_limits<DWORD>::max() / 2
                          ? std::numeric_limits<DWORD>::max() / 2
                          : static_cast<DWORD>(room);
    DWORD got = 0;
    if (!::ReadFile(file, to.data() + used, ask, &got, nullptr)) {
      if (::GetLastError() == ERROR_BROKEN_PIPE) break;
      return false;
    }
    if (got == 0) break;
    used += got;
  }
  to.resize(used);
  return true;
}

// A read-only view of the whole of a disk file, or null; `mapping_taken`
// receives the mapping's handle.
void *map_whole(HANDLE file, HANDLE &mapping_taken) {
  handle mapping(::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping.valid()) return nullptr;
  void *view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
  if (view != nullptr) mapping_taken = mapping.release();
  return view;
}

// The size of a disk file with content that a view can hold, else 0: a
// mapping of an empty file cannot be made, and pipes and devices have none.
std::size_t mappable_size(HANDLE file) {
  LARGE_INTEGER length{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &length) ||
      length.QuadPart <= 0 ||
      static_cast<std::uint64_t>(length.QuadPart) > std::numeric_limits<std::size_t>::max())
    return 0;
  return static_cast<std::size_t>(length.QuadPart);
}

}  // namespace

bool mapped_file::open(const char *path) {
  close();
  if (path == nullptr || *path == '\0') return false;
  const std::wstring wide = widen(path);
  if (wide.empty()) return false;
  // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, so it
  // fails here like a missing file. Others may write or delete the file
  // meanwhile, as they may on other systems.
  const handle file(::CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;

  if (const std::size_t length = mappable_size(file.get()); length > 0) {
    HANDLE mapping = nullptr;
    if (void *view = map_whole(file.get(), mapping)) {
      mapping_ = view;
      mapping_size_ = length;
      mapping_handle_ = mapping;
      data_ = static_cast<const unsigned char *>(view);
      size_ = mapping_size_;
      return true;
    }
  }
  if (!read_all(file.get(), copy_)) {
    copy_ = {};
    return false;
  }
  data_ = copy_.data();
  size_ = copy_.size();
  return true;
}

bool mapped_file::open_standard_input() {
  close();
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  // A disk file is read from where its file pointer stands, as any reader
  // of standard input would.
  LARGE_INTEGER here{};
  const std::size_t length = mappable_size(in);
  if (length > 0 && ::SetFilePointerEx(in, LARGE_INTEGER{}, &here, FILE_CURRENT) &&
      here.QuadPart >= 0 && static_cast<std::uint64_t>(here.QuadPart) < length) {
    HANDLE mapping = nullptr;
    if (void *view = map_whole(in, mapping)) {
      mapping_ = view;
      mapping_size_ = length;
      mapping_handle_ = mapping;
      start_ = static_cast<std::size_t>(here.QuadPart);
      data_ = static_cast<const unsigned char *>(view) + start_;
      size_ = length - start_;
      return true;
    }
  }
  if (!read_all(in, copy_)) {
    copy_ = {};
    return false;
  }
  data_ = copy_.data();
  size_ = copy_.size();
  return true;
}

// Streams are read whole when opened here.
int mapped_file::take_stream() { return -1; }

// A file that is mapped cannot be cut short here: the system refuses to.
std::size_t mapped_file::current_size() const { return size_; }

void mapped_file::close() {
  if (mapping_ != nullptr) ::UnmapViewOfFile(mapping_);
  if (mapping_handle_ != nullptr) ::CloseHandle(static_cast<HANDLE>(mapping_handle_));
  mapping_ = nullptr;
  mapping_size_ = 0;
  mapping_handle_ = nullptr;
  start_ = 0;
  copy_ = {};
  data_ = nullptr;
  size_ = 0;
}

}  // namespace zacc::kvdms

#endif
