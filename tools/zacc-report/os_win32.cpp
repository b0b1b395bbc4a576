// Windows implementation of os.h.
//
// Narrow paths are in the code page of the system's file functions, as they
// are to the C library and to kvdms; they are widened for every call.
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

#include "os.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace zacc::report_tool::os {

namespace {

UINT path_code_page() { return ::AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

std::wstring widen(const std::string &text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(path_code_page(), 0, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0)
    ::MultiByteToWideChar(path_code_page(), 0, text.data(), static_cast<int>(text.size()),
                          wide.data(), n);
  return wide;
}

std::string narrow(const std::wstring &wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(path_code_page(), 0, wide.data(),
                                      static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(n, 0)), '\0');
  if (n > 0)
    ::WideCharToMultiByte(path_code_page(), 0, wide.data(), static_cast<int>(wide.size()),
                          text.data(), n, nullptr, nullptr);
  return text;
}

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

bool write_all(HANDLE out, const char *p, std::size_t n) {
  while (n > 0) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 20));
    DWORD wrote = 0;
    if (!::WriteFile(out, p, piece, &wrote, nullptr) || wrote == 0) return false;
    p += wrote;
    n -= wrote;
  }
  return true;
}

// Fixed storage: the console handler thread and the exception handler read
// it, so nothing here may allocate or move once a path is in place.
constexpr std::size_t max_tracked = 8;
constexpr std::size_t max_tracked_path = 4096;
std::array<std::array<wchar_t, max_tracked_path>, max_tracked> tracked_paths;
std::array<std::atomic<bool>, max_tracked> tracked_in_use{};
std::array<std::string, max_tracked> tracked_names;  // as given, for untrack

std::array<char, 1024> bus_error_text;
std::size_t bus_error_length = 0;
UINT bus_error_exit = 1;

void remove_tracked() {
  for (std::size_t i = 0; i < max_tracked; ++i)
    if (tracked_in_use[i]) ::DeleteFileW(tracked_paths[i].data());
}

// The mapped accounting file could not be paged in (its volume went away or
// failed). Files cannot be cut short while mapped here, so this is the only
// way the read of the mapping fails.
LONG CALLBACK on_exception(EXCEPTION_POINTERS *e) {
  if (e->ExceptionRecord->ExceptionCode != EXCEPTION_IN_PAGE_ERROR)
    return EXCEPTION_CONTINUE_SEARCH;
  write_all(::GetStdHandle(STD_ERROR_HANDLE), bus_error_text.data(), bus_error_length);
  remove_tracked();
  ::TerminateProcess(::GetCurrentProcess(), bus_error_exit);
  return EXCEPTION_CONTINUE_SEARCH;
}

// Ctrl+C, Ctrl+Break, a closed console, logoff, shutdown: the temporary
// files go, then the default handler ends the process. A run started with
// Ctrl+C ignored never gets that event.
BOOL WINAPI on_console_event(DWORD) {
  remove_tracked();
  return FALSE;
}

}  // namespace

std::optional<file_identity> identify(const std::string &path, std::string &error, bool &missing) {
  missing = false;
  if (device_path(path)) return identity_of_name(path);
  const std::wstring wide = widen(path);
  // No access asked: the identity of a file that we may not read is known
  // all the same; directories open only with backup semantics.
  const handle h(::CreateFileW(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    const DWORD e = ::GetLastError();
    missing = errno_for_path(e, wide) == ENOENT;
    error = cause(e, wide);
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
  const std::wstring wide = widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return cause(::GetLastError(), wide);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::strerror(EISDIR);
  const handle h(::CreateFileW(wide.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return cause(::GetLastError(), wide);
  return {};
}

// Files here carry no mode bits of their own: a report, new or replaced,
// gets the permissions that its folder hands down.
std::optional<std::string> create_temporary(const std::string &directory, const std::string &stem,
                                            const std::string & /*final_path*/,
                                            std::string &error) {
  static std::atomic<unsigned> serial{0};
  const std::string base = (directory.empty() ? std::string(".") : directory) + "/." + stem + ".";
  if (base.size() + 8 >= max_tracked_path) {
    error = std::strerror(ENAMETOOLONG);
    return std::nullopt;
  }
  constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uint64_t seed =
      (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^ ::GetTickCount64();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t v = seed ^ (++serial * 0x9e3779b97f4a7c15ull);
    std::string name = base;
    for (int i = 0; i < 6; ++i, v /= 36) name += digits[v % 36];
    const std::wstring wide = widen(name);
    const handle h(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.valid()) return name;
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
      error = cause(e, wide);
      return std::nullopt;
    }
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  }
  error = std::strerror(EEXIST);
  return std::nullopt;
}

bool replace(const std::string &temporary, const std::string &final_path, std::string &error) {
  const std::wstring target = widen(final_path);
  if (::MoveFileExW(widen(temporary).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return true;
  error = cause(::GetLastError(), target);
  return false;
}

void remove_file(const std::string &path) { ::DeleteFileW(widen(path).c_str()); }

std::string temporary_directory() {
  std::array<wchar_t, MAX_PATH + 2> buffer{};
  const DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (n == 0 || n >= buffer.size()) return ".";
  std::wstring dir(buffer.data(), n);
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return narrow(dir);
}

bool copy_to_stdout(const std::string &path, std::string &error) {
  const std::wstring wide = widen(path);
  const handle in(::CreateFileW(wide.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) {
    error = cause(::GetLastError(), wide);
    return false;
  }
  // Raw bytes to the handle: the C library's text mode would turn each
  // "\n" into "\r\n".
  std::fflush(stdout);
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::array<char, 1 << 16> buffer;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      error = cause(::GetLastError(), wide);
      return false;
    }
    if (got == 0) break;
    if (!write_all(out, buffer.data(), got)) {
      error = cause(::GetLastError(), L"");
      return false;
    }
  }
  return true;
}

void track_temporary(const std::string &path) {
  const std::wstring wide = widen(path);
  if (wide.size() >= max_tracked_path) return;
  for (std::size_t i = 0; i < max_tracked; ++i) {
    if (tracked_in_use[i]) continue;
    std::copy(wide.begin(), wide.end(), tracked_paths[i].begin());
    tracked_paths[i][wide.size()] = L'\0';
    tracked_names[i] = path;
    tracked_in_use[i] = true;
    return;
  }
}

void untrack_temporary(const std::string &path) {
  for (std::size_t i = 0; i < max_tracked; ++i)
    if (tracked_in_use[i] && tracked_names[i] == path) tracked_in_use[i] = false;
}

void install_signal_handlers(const std::string &bus_error_message, int bus_error_status) {
  bus_error_length = std::min(bus_error_message.size(), bus_error_text.size() - 1);
  std::memcpy(bus_error_text.data(), bus_error_message.data(), bus_error_length);
  bus_error_text[bus_error_length++] = '\n';
  bus_error_exit = static_cast<UINT>(bus_error_status);
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::AddVectoredExceptionHandler(1, on_exception);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void use_binary_standard_streams() {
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

}  // namespace zacc::report_tool::os
