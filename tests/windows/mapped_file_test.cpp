// The Windows side of mapped_file: paths in the system's code page, disk
// files mapped, pipes and empty files read, sharing with writers, and no
// handle left behind that would keep a closed file from being replaced.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "mapped_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zacc::kvdms::mapped_file;

struct scratch_dir {
  fs::path path =
      fs::temp_directory_path() / ("zacc-mapped-file-" + std::to_string(::GetCurrentProcessId()));
  scratch_dir() { fs::create_directories(path); }
  ~scratch_dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const std::string &name, const std::string &content) const {
    const fs::path p = path / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
};

// Whether the bytes lie in a view of a file rather than in memory of the
// process's own.
bool in_file_view(const mapped_file &f) {
  MEMORY_BASIC_INFORMATION info{};
  return f.data() != nullptr && ::VirtualQuery(f.data(), &info, sizeof info) == sizeof info &&
         info.Type == MEM_MAPPED;
}

std::string content_of(const mapped_file &f) {
  return f.size() == 0 ? std::string()
                       : std::string(reinterpret_cast<const char *>(f.data()), f.size());
}

// Bytes that a text-mode read would change: CR LF pairs, a lone LF, a
// Ctrl-Z (end of file to the C library's text mode) and a NUL.
const std::string awkward_bytes = std::string(
    "a\r\nb\nc\x1a"
    "d\0e",
    10);

TEST(mapped_file, disk_file_is_mapped_byte_for_byte) {
  const scratch_dir dir;
  mapped_file f;
  ASSERT_TRUE(f.open(dir.file("records.acct", awkward_bytes).c_str()));
  EXPECT_TRUE(in_file_view(f));
  EXPECT_EQ(content_of(f), awkward_bytes);
}

TEST(mapped_file, names_that_do_not_open) {
  const scratch_dir dir;
  const std::string missing = (dir.path / "missing.acct").string();
  const std::string in_missing_folder = (dir.path / "no" / "such.acct").string();
  const std::string folder = dir.path.string();
  const char *const paths[] = {missing.c_str(), in_missing_folder.c_str(), folder.c_str(), "",
                               nullptr};
  for (const char *path : paths) {
    SCOPED_TRACE(path == nullptr ? "(null)" : path);
    mapped_file f;
    EXPECT_FALSE(f.open(path));
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.data(), nullptr);
  }
}

TEST(mapped_file, empty_file_opens_with_no_bytes) {
  const scratch_dir dir;
  mapped_file f;
  ASSERT_TRUE(f.open(dir.file("empty.acct", "").c_str()));
  EXPECT_EQ(f.size(), 0u);
  EXPECT_FALSE(in_file_view(f));
}

// The C library and the host pass narrow paths in the ANSI code page; the
// same bytes must name the same file here.
TEST(mapped_file, narrow_path_means_what_it_means_to_the_c_library) {
  const scratch_dir dir;
  const std::wstring wide_name = L"r\u00e9sum\u00e9-\u00e4\u00f8.acct";
  const fs::path wide_path = dir.path / wide_name;
  const std::wstring wide = wide_path.wstring();
  BOOL lossy = FALSE;
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                      nullptr, &lossy);
  std::string narrow(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, narrow.data(), n, nullptr,
                        &lossy);
  narrow.resize(narrow.size() - 1);
  if (n <= 0 || lossy) GTEST_SKIP() << "the ANSI code page cannot spell the name";

  std::FILE *out = std::fopen(narrow.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("accented", out);
  std::fclose(out);
  ASSERT_TRUE(fs::exists(wide_path)) << "fopen made another file";

  mapped_file f;
  ASSERT_TRUE(f.open(narrow.c_str()));
  EXPECT_EQ(content_of(f), "accented");
}

TEST(mapped_file, opens_a_file_that_a_writer_still_holds_open) {
  const scratch_dir dir;
  const std::string path = (dir.path / "growing.acct").string();
  std::FILE *writer = std::fopen(path.c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  std::fputs("first record", writer);
  std::fflush(writer);
  mapped_file f;
  EXPECT_TRUE(f.open(path.c_str()));
  EXPECT_EQ(content_of(f), "first record");
  std::fclose(writer);
}

TEST(mapped_file, closed_file_can_be_replaced_and_removed) {
  const scratch_dir dir;
  const std::string path = dir.file("report.acct", "old content");
  const std::string replacement = dir.file("report.new", "new content");
  mapped_file f;
  ASSERT_TRUE(f.open(path.c_str()));
  ASSERT_TRUE(in_file_view(f));
  f.close();
  EXPECT_EQ(f.data(), nullptr);
  // Replacing or deleting a file fails while any view or mapping of it is open.
  ASSERT_TRUE(::MoveFileExA(replacement.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
      << "error " << ::GetLastError();
  ASSERT_TRUE(f.open(path.c_str()));
  EXPECT_EQ(content_of(f), "new content");
  f.close();
  EXPECT_TRUE(::DeleteFileA(path.c_str())) << "error " << ::GetLastError();
}

TEST(mapped_file, reopening_gives_up_the_first_file) {
  const scratch_dir dir;
  const std::string first = dir.file("first.acct", "first");
  const std::string second = dir.file("second.acct", "second");
  mapped_file f;
  ASSERT_TRUE(f.open(first.c_str()));
  ASSERT_TRUE(f.open(second.c_str()));
  EXPECT_EQ(content_of(f), "second");
  EXPECT_TRUE(::DeleteFileA(first.c_str())) << "error " << ::GetLastError();
}

// A pipe has no mapping: its bytes are read until the writer goes away,
// across several buffer refills.
TEST(mapped_file, pipe_is_read_to_the_end) {
  const std::wstring name =
      L"\\\\.\\pipe\\zacc-mapped-file-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
  std::string sent(600000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  sent.replace(1000, awkward_bytes.size(), awkward_bytes);

  // The writer closes its end when done, which the reader sees as the end.
  std::thread writer([&] {
    if (!::ConnectNamedPipe(server, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
      ::CloseHandle(server);
      return;
    }
    std::size_t done = 0;
    while (done < sent.size()) {
      DWORD wrote = 0;
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(sent.size() - done, 10007));
      if (!::WriteFile(server, sent.data() + done, piece, &wrote, nullptr)) break;
      done += wrote;
    }
    ::FlushFileBuffers(server);
    ::CloseHandle(server);
  });
  std::string narrow;
  for (wchar_t c : name) narrow += static_cast<char>(c);
  mapped_file f;
  const bool opened = f.open(narrow.c_str());
  writer.join();
  ASSERT_TRUE(opened);
  EXPECT_FALSE(in_file_view(f));
  EXPECT_EQ(content_of(f), sent);
}

}  // namespace
