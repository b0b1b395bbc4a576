// Windows implementation of child_process.h: CreateProcess with the
// standard handles given, and no pseudo-terminals (a pseudo console redraws
// what the child writes rather than passing its bytes on).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwctype>
#include <stdexcept>

#include "support/child_process.h"

namespace zacc::test_support {

namespace {

// Starts a child with CreateProcessW, which takes one command line and one environment block in
// place of separate lists. The constructor quotes the arguments into the line, merges the
// environment, opens inheritable handles for the three streams and then creates the process. Text
// passes through widen, which converts from the ANSI code page. The parent closes its copies of
// the stream handles once the start is decided and keeps the process handle, which wait uses and
// then closes.
std::wstring widen(const std::string &text) {
  if (text.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One argument as the C runtime's parser reads it back: quotes around it
// when needed, backslashes doubled only before a quote.
void append_argument(std::wstring &line, const std::wstring &arg) {
  if (!line.empty()) line += L' ';
  // An empty argument still needs quotes, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more backslash escapes the quote itself: one
    // backslash and a quote become three backslashes and a quote. Before other characters the run
    // is copied as it is.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // A trailing run stands before the closing quote, so it is doubled without the extra one;
  // otherwise the last backslash would escape that quote.
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// Environment names on Windows do not depend on case, so Path and PATH have to count as one name.
bool same_name(const std::wstring &a, const std::wstring &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  return true;
}

// The parent's environment without the names unset or set, then those set.
std::wstring environment_block(const child_setup &setup) {
  std::vector<std::wstring> dropped;
  for (const std::string &v : setup.unset) dropped.push_back(widen(v));
  // Names about to be set are dropped too, so that the inherited value does not stay beside the
  // new one.
  for (const auto &kv : setup.env) dropped.push_back(widen(kv.first));
  std::wstring block;
  wchar_t *const strings = ::GetEnvironmentStringsW();
  // The block is a row of null-terminated strings closed by an empty one, hence the step of length
  // + 1.
  for (const wchar_t *p = strings; p != nullptr && *p != L'\0'; p += std::wcslen(p) + 1) {
    const std::wstring entry(p);
    // Names may start with '=' (the current folder of each drive).
    const std::size_t equals = entry.find(L'=', 1);
    // For "=C:=C:\dir" the search from index 1 finds the second equals sign and the name is "=C:";
    // without a match the whole entry is the name.
    const std::wstring name = entry.substr(0, equals);
    bool drop = false;
    for (const std::wstring &d : dropped) drop = drop || same_name(name, d);
    if (!drop) block += entry + L'\0';
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  for (const auto &[k, v] : setup.env) block += widen(k) + L'=' + widen(v) + L'\0';
  // This extra null is the empty string that closes the block.
  block += L'\0';
  return block;
}

HANDLE open_inheritable(const std::string &path, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable, without which the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h = ::CreateFileW(widen(path).c_str(), access,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw std::runtime_error("child_process: cannot open " + path + " (error " +
                             std::to_string(::GetLastError()) + ")");
  return h;
}

std::wstring full_path(const std::string &path) {
  const std::wstring wide = widen(path);
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  // The first call returns the size with the terminating null, the second the length without it:
  // 11 and then 10 for "C:\t\a.exe". The resize cuts off the null.
  full.resize(got);
  return full;
}

}  // namespace

child_process::child_process(const child_setup &setup) {
  if (setup.stderr_terminal || setup.stdout_terminal)
    throw std::runtime_error("child_process: no pseudo-terminals here");
  // The program is found from the test's own folder, not the child's.
  const std::wstring program = full_path(setup.program);
  std::wstring line;
  append_argument(line, program);
  for (const std::string &a : setup.args) append_argument(line, widen(a));
  std::wstring environment = environment_block(setup);

  const HANDLE in = open_inheritable(setup.stdin_path.empty() ? null_device() : setup.stdin_path,
                                     GENERIC_READ, OPEN_EXISTING);
  const HANDLE out =
      setup.stdout_append
          ? open_inheritable(setup.stdout_path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS)
          : open_inheritable(setup.stdout_path, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = open_inheritable(setup.stderr_path, GENERIC_WRITE, CREATE_ALWAYS);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  const std::wstring directory = setup.directory.empty() ? L"" : widen(setup.directory);
  // Wine's process start fails now and then with an internal error when
  // many tests start programs at once; it succeeds when tried again.
  constexpr int tries = 5;
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < tries; ++attempt) {
    started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT, environment.data(),
                               directory.empty() ? nullptr : directory.c_str(), &startup, &info);
    error = ::GetLastError();
    if (started || error != ERROR_INTERNAL_ERROR) break;
    ::Sleep(50 * (attempt + 1));
  }
  ::CloseHandle(in);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!started)
    throw std::runtime_error("child_process: cannot start " + setup.program + " (error " +
                             std::to_string(error) + ")");
  ::CloseHandle(info.hThread);
  id_ = info.dwProcessId;
  process_ = reinterpret_cast<std::intptr_t>(info.hProcess);
}

child_process::~child_process() { wait(); }

std::string child_process::read_terminal() { return {}; }

child_end child_process::wait() {
  // A second call, such as the destructor's after an explicit wait, returns the stored result and
  // does not touch the closed handle.
  if (waited_ || process_ == -1) return end_;
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  ::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (::GetExitCodeProcess(process, &code)) end_.status = static_cast<int>(code);
  ::CloseHandle(process);
  waited_ = true;
  return end_;
}

bool has_terminals() { return false; }

const char *null_device() { return "NUL"; }

}  // namespace zacc::test_support
