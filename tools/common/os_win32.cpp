// Windows implementation of os.h.
//
// Narrow paths are in the code page of the system's file functions, as they
// are to the C library and to kvdms; they are widened for every call, and a
// path that is not valid text in that code page (not valid UTF-8, when that
// is the code page) names no file.
// Causes are worded through errno where one fits, so that messages read as
// they do on other systems.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "common/os.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace zacc::tools::os {

namespace {

UINT path_code_page() { return ::AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

// Nullopt for bytes that are not text in the code page: replacing them
// would name some other file.
std::optional<std::wstring> widen(const std::string &text) {
  if (text.empty()) return std::wstring();
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int n =
      ::MultiByteToWideChar(path_code_page(), MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(path_code_page(), MB_ERR_INVALID_CHARS, text.data(), size, wide.data(),
                            n) != n)
    return std::nullopt;
  return wide;
}

std::string not_text() { return std::strerror(EILSEQ); }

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

 private:
  HANDLE h_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct errno_of_error {
  DWORD error;
  int err;
};

// System errors that have a counterpart in errno.
constexpr errno_of_error errno_of_errors[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},   {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},     {ERROR_INVALID_NAME, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},   {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},   {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC}, {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},       {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},           {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},      {ERROR_WRITE_PROTECT, EACCES},
    {ERROR_WRITE_FAULT, EIO},
};

int errno_of(DWORD error) {
  for (const errno_of_error &e : errno_of_errors)
    if (e.error == error) return e.err;
  return 0;
}

std::string system_message(DWORD error) {
  char *text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char *>(&text), 0, nullptr);
  std::string message = n > 0 ? std::string(text, n) : "system error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' '))
    message.pop_back();
  return message;
}

// A name below a file is "not found" to the system; other systems call it
// "not a directory", and so does this tool.
bool below_a_file(const std::wstring &path) {
  std::filesystem::path p(path);
  for (p = p.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    const DWORD attributes = ::GetFileAttributesW(p.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  return false;
}

int errno_for_path(DWORD error, const std::wstring &path) {
  const int err = errno_of(error);
  return err == ENOENT && below_a_file(path) ? ENOTDIR : err;
}

std::string cause(DWORD error, const std::wstring &path) {
  const int err = errno_for_path(error, path);
  return err != 0 ? std::strerror(err) : system_message(error);
}

// Pipes and devices named in the device namespace (\\.\pipe\...): looking at
// them by opening them would take a pipe instance from its real reader.
bool device_path(const std::string &path) {
  return path.size() > 4 && (path[0] == '\\' || path[0] == '/') &&
         (path[1] == '\\' || path[1] == '/') && path[2] == '.' &&
         (path[3] == '\\' || path[3] == '/');
}

// Identities of things that are not files on a volume: never equal to a
// file's, equal for two spellings only when the spelling is the same.
constexpr std::uint64_t named_device = ~std::uint64_t{0};
constexpr std::uint64_t handle_device = ~std::uint64_t{0} - 1;

file_identity identity_of_name(const std::string &path) {
  file_identity id;
  id.device = named_device;
  std::string folded = path;
  for (char &c : folded)
    c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  id.inode = std::hash<std::string>{}(folded);
  return id;
}

std::optional<file_identity> identity_of_handle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  file_identity id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  id.regular = !id.directory && ::GetFileType(h) == FILE_TYPE_DISK;
  return id;
}

// 0, or the system error that stopped the writing. A write that takes
// nothing is a failure: trying again would repeat forever.
DWORD write_all(HANDLE out, const char *p, std::size_t n) {
  while (n > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 20));
    DWORD wrote = 0;
    if (!::WriteFile(out, p, piece, &wrote, nullptr)) return ::GetLastError();
    if (wrote == 0) return ERROR_WRITE_FAULT;
    p += wrote;
    n -= wrote;
  }
  return 0;
}

// Fixed storage: the console handler thread and the exception handler read
// it, so nothing here may allocate or move once a path is in place. A
// slot's path is complete before the slot is marked in use.
constexpr std::size_t max_tracked = 16;
constexpr std::size_t max_tracked_path = 4096;
struct tracked_slot {
  std::atomic<bool> in_use{false};
  std::array<wchar_t, max_tracked_path> path;
  std::array<char, max_tracked_path> name;  // as given, for untrack
};
std::array<tracked_slot, max_tracked> tracked;

std::array<char, 1024> bus_error_text;
std::size_t bus_error_length = 0;
UINT bus_error_exit = 1;

void remove_all_tracked() {
  for (tracked_slot &s : tracked)
    if (s.in_use.load(std::memory_order_acquire)) ::DeleteFileW(s.path.data());
}

// The mapped accounting file could not be paged in (its volume went away or
// failed). Files cannot be cut short while mapped here, so this is the only
// way the read of the mapping fails.
LONG CALLBACK on_exception(EXCEPTION_POINTERS *e) {
  if (e->ExceptionRecord->ExceptionCode != EXCEPTION_IN_PAGE_ERROR)
    return EXCEPTION_CONTINUE_SEARCH;
  write_all(::GetStdHandle(STD_ERROR_HANDLE), bus_error_text.data(), bus_error_length);
  remove_all_tracked();
  ::TerminateProcess(::GetCurrentProcess(), bus_error_exit);
  return EXCEPTION_CONTINUE_SEARCH;
}

// Ctrl+C, Ctrl+Break, a closed console, logoff, shutdown: the temporary
// files go, then the default handler ends the process. A run started with
// Ctrl+C ignored never gets that event.
BOOL WINAPI on_console_event(DWORD) {
  remove_all_tracked();
  return FALSE;
}

void install_termination_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace

std::optional<file_identity> identify(const std::string &path, std::string &error, bool &missing) {
  missing = false;
  if (device_path(path)) return identity_of_name(path);
  const auto wide = widen(path);
  if (!wide) {
    error = not_text();
    return std::nullopt;
  }
  // No access asked: the identity of a file that we may not read is known
  // all the same; directories open only with backup semantics.
  const handle h(::CreateFileW(wide->c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    const DWORD e = ::GetLastError();
    missing = errno_for_path(e, *wide) == ENOENT;
    error = cause(e, *wide);
    return std::nullopt;
  }
  if (auto id = identity_of_handle(h.get())) return id;
  return identity_of_name(path);  // a device such as NUL
}

std::optional<file_identity> identify_stdout() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return std::nullopt;
  if (auto id = identity_of_handle(out)) return id;
  // A pipe or the console: never the accounting file.
  file_identity id;
  id.device = handle_device;
  id.inode = reinterpret_cast<std::uintptr_t>(out);
  return id;
}

std::string read_problem(const std::string &path) {
  if (device_path(path)) return {};
  const auto wide = widen(path);
  if (!wide) return not_text();
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return cause(::GetLastError(), *wide);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::strerror(EISDIR);
  const handle h(::CreateFileW(wide->c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return cause(::GetLastError(), *wide);
  return {};
}

void file_handle::reset() {
  if (f_ != no_file) ::CloseHandle(reinterpret_cast<HANDLE>(f_));
  f_ = no_file;
}

namespace {

HANDLE handle_of(const file_handle &f) { return reinterpret_cast<HANDLE>(f.get()); }

std::string joined(const std::string &directory, const std::string &name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  return directory + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + name;
}

// Tracks `wide` (the file's full name) in a free slot; false when none is.
bool track(const std::wstring &wide, const std::string &name) {
  const auto slot = std::find_if(tracked.begin(), tracked.end(), [](const tracked_slot &s) {
    return !s.in_use.load(std::memory_order_relaxed);
  });
  if (slot == tracked.end()) return false;
  std::copy(wide.begin(), wide.end(), slot->path.begin());
  slot->path[wide.size()] = L'\0';
  std::memcpy(slot->name.data(), name.c_str(), name.size() + 1);
  slot->in_use.store(true, std::memory_order_release);
  return true;
}

void untrack(const std::string &name) {
  for (tracked_slot &s : tracked)
    if (s.in_use.load(std::memory_order_relaxed) && name == s.name.data())
      s.in_use.store(false, std::memory_order_release);
}

}  // namespace

// The directory is held open without letting others delete or rename it, so
// that the name its files are made by leads to it until the run ends. A
// directory that is itself a reparse point (a symbolic link or a junction)
// is refused: who made one is not told as simply as on other systems.
file_handle open_directory(const std::string &path, std::vector<made_directory> *made,
                           std::string &error) {
  if (made != nullptr) {
    std::filesystem::path so_far;
    for (const auto &part : std::filesystem::path(path)) {
      so_far /= part;
      if (part == so_far.root_name() || part == so_far.root_directory() || part == "." ||
          part == "..")
        continue;
      if (::CreateDirectoryW(so_far.c_str(), nullptr)) {
        made->push_back({file_handle(), so_far.string()});
      } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        error = cause(::GetLastError(), so_far.wstring());
        return {};
      }
    }
  }
  const auto wide = widen(path);
  if (!wide) {
    error = not_text();
    return {};
  }
  const HANDLE h = ::CreateFileW(
      wide->c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = cause(::GetLastError(), *wide);
    return {};
  }
  file_handle dir(reinterpret_cast<native_file>(h), path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    error = cause(::GetLastError(), *wide);
    return {};
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = std::strerror(ENOTDIR);
    return {};
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    error = path + ": a symbolic link or junction; not followed";
    return {};
  }
  return dir;
}

void remove_made_directories(std::vector<made_directory> &made) {
  for (auto d = made.rbegin(); d != made.rend(); ++d)
    if (const auto wide = widen(d->name)) ::RemoveDirectoryW(wide->c_str());
  made.clear();
}

void keep_made_directories(std::vector<made_directory> &made) { made.clear(); }

std::optional<entry> look_at(const file_handle &directory, const std::string &name,
                             std::string &error) {
  const auto wide = widen(joined(directory.path(), name));
  if (!wide) {
    error = not_text();
    return std::nullopt;
  }
  entry e;
  const DWORD attributes = ::GetFileAttributesW(wide->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    if (errno_for_path(err, *wide) == ENOENT) return e;
    error = cause(err, *wide);
    return std::nullopt;
  }
  e.type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? entry_type::link
           : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? entry_type::directory
                                                       : entry_type::regular;
  e.mode = 0666;
  return e;
}

// Files here carry no mode bits of their own: a file, new or replacing
// another, gets the permissions that its folder hands down.
create_result create_file(const file_handle &directory, const std::string &name, file_handle &file,
                          std::string &error) {
  const std::string full = joined(directory.path(), name);
  const auto wide = widen(full);
  if (!wide) {
    error = not_text();
    return create_result::failed;
  }
  if (wide->size() >= max_tracked_path || name.size() >= max_tracked_path) {
    error = std::strerror(ENAMETOOLONG);
    return create_result::failed;
  }
  install_termination_handlers();
  // CREATE_NEW makes nothing where any name is, a link included. DELETE
  // access lets the file be renamed by its handle.
  const HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) return create_result::exists;
    error = cause(e, *wide);
    return create_result::failed;
  }
  file = file_handle(reinterpret_cast<native_file>(h), name);
  if (!track(*wide, full)) {
    file.reset();
    ::DeleteFileW(wide->c_str());
    error = "too many temporary files";
    return create_result::failed;
  }
  return create_result::created;
}

file_handle open_device(const std::string &path, std::string &error) {
  const auto wide = widen(path);
  if (!wide) {
    error = not_text();
    return {};
  }
  const HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = cause(::GetLastError(), *wide);
    return {};
  }
  file_handle f(reinterpret_cast<native_file>(h), path);
  if (::GetFileType(h) == FILE_TYPE_DISK) {
    error = "changed while being opened; left as it is";
    return {};
  }
  return f;
}

bool finish_file(const file_handle &file, unsigned, std::string &error) {
  if (::FlushFileBuffers(handle_of(file))) return true;
  error = cause(::GetLastError(), L"");
  return false;
}

// The file is renamed by its handle here, so whatever its name leads to now
// is never what is renamed.
bool names_file(const file_handle &, const std::string &, const file_handle &) { return true; }

unsigned new_file_mode() { return 0666; }

bool rename_file(const file_handle &directory, const file_handle &file, const std::string &from,
                 const std::string &to, std::string &error) {
  const std::string full_from = joined(directory.path(), from);
  const auto named = widen(joined(directory.path(), to));
  std::error_code ec;
  const auto target =
      named ? std::optional(std::filesystem::absolute(*named, ec).wstring()) : std::nullopt;
  untrack(full_from);
  if (!target) {
    error = not_text();
    if (const auto w = widen(full_from)) ::DeleteFileW(w->c_str());
    return false;
  }
  // Renamed by its handle (the name it was made by is not looked up
  // again), to the full path of the final name.
  std::vector<unsigned char> info(sizeof(FILE_RENAME_INFO) + target->size() * sizeof(wchar_t));
  auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(info.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target->size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target->c_str(), rename->FileNameLength);
  if (::SetFileInformationByHandle(handle_of(file), FileRenameInfo, rename,
                                   static_cast<DWORD>(info.size())))
    return true;
  error = cause(::GetLastError(), *target);
  if (const auto w = widen(full_from)) ::DeleteFileW(w->c_str());
  return false;
}

void remove_file(const file_handle &directory, const std::string &name) {
  const std::string full = joined(directory.path(), name);
  if (const auto wide = widen(full)) ::DeleteFileW(wide->c_str());
  untrack(full);
}

file_handle create_unnamed_temporary(std::string &error) {
  std::array<wchar_t, MAX_PATH + 2> buffer{};
  const DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  const std::wstring dir = n == 0 || n >= buffer.size() ? L"." : std::wstring(buffer.data(), n);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = dir + L"\\zacc-stdout-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(::GetTickCount()) + L"-" +
                              std::to_wstring(++counter);
    const HANDLE h = ::CreateFileW(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
    if (h != INVALID_HANDLE_VALUE) return file_handle(reinterpret_cast<native_file>(h));
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
      error = cause(e, name);
      return {};
    }
  }
  error = std::strerror(EEXIST);
  return {};
}

bool write_all(const file_handle &file, const char *data, std::size_t size, std::string &error) {
  if (const DWORD e = write_all(handle_of(file), data, size); e != 0) {
    error = cause(e, L"");
    return false;
  }
  return true;
}

std::FILE *stream_on(const file_handle &file, std::string &error) {
  HANDLE copy = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, handle_of(file), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    error = cause(::GetLastError(), L"");
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(copy);
    error = std::strerror(errno);
    return nullptr;
  }
  std::FILE *stream = _fdopen(fd, "wb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    _close(fd);
  }
  return stream;
}

bool copy_to_stdout(const file_handle &file, std::string &error) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle_of(file), start, nullptr, FILE_BEGIN)) {
    error = cause(::GetLastError(), L"");
    return false;
  }
  // Raw bytes to the handle: the C library's text mode would turn each
  // "\n" into "\r\n".
  std::fflush(stdout);
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::array<char, 1 << 16> buffer;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle_of(file), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                    nullptr)) {
      error = cause(::GetLastError(), L"");
      return false;
    }
    if (got == 0) return true;
    if (const DWORD e = write_all(out, buffer.data(), got); e != 0) {
      error = cause(e, L"");
      return false;
    }
  }
}

bool stdout_is_terminal() {
  DWORD mode = 0;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode);
}

void install_bus_error_handler(const std::string &message, int status) {
  bus_error_length = std::min(message.size(), bus_error_text.size() - 1);
  std::memcpy(bus_error_text.data(), message.data(), bus_error_length);
  bus_error_text[bus_error_length++] = '\n';
  bus_error_exit = static_cast<UINT>(status);
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::AddVectoredExceptionHandler(1, on_exception);
}

void use_binary_standard_streams() {
  // The C library opens them in text mode, which turns "\n" into "\r\n" on
  // output and ends input at the first Ctrl+Z byte.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool stderr_is_smart_terminal() {
  const char *term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (err == nullptr || err == INVALID_HANDLE_VALUE || !::GetConsoleMode(err, &mode)) return false;
  // The status line is redrawn with escape sequences, which a console
  // follows only in virtual-terminal mode.
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

const char *platform_name() { return "WIN64"; }

// Windows has no cheap look at what of a file is cached.
bool mapping_in_memory(const void *, std::size_t) { return true; }

void tune_allocator_pools() {}

int usable_processors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int n = 0;
  for (; process != 0; process &= process - 1) ++n;
  return n;
}

}  // namespace zacc::tools::os
