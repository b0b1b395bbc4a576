// "-" as an accounting file: standard input, a file (read from where its
// offset stands) or a pipe, alone or among other files, named "standard
// input" in what the host hears.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/scratch.h"
#include "zacc/kvdms.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zacc::platform_test {
namespace {

// The tests put a file or a pipe in the place of the process's standard input, open "-" and
// compare the record lengths read. The replacement must be in place before the unit is opened, and
// its destructor puts the earlier input back for the next test. Three records of 10, 20 and 30
// bytes serve as content throughout, starting at 0, 18 and 46 and ending at 84.
constexpr std::int32_t unit = 31;

// Standard input comes from `path` (moved `skip` bytes in) while this
// object lives.
class stdin_from_file {
 public:
  stdin_from_file(const std::string &path, long skip) {
#ifdef _WIN32
    saved_ = ::GetStdHandle(STD_INPUT_HANDLE);
    file_ = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER to{};
    to.QuadPart = skip;
    ::SetFilePointerEx(file_, to, nullptr, FILE_BEGIN);
    ::SetStdHandle(STD_INPUT_HANDLE, file_);
#else
    // A duplicate keeps the earlier input open, since dup2 below closes what descriptor 0 referred
    // to.
    saved_ = ::dup(STDIN_FILENO);
    // The offset belongs to the open file, not to the descriptor. The seek on fd therefore holds
    // for descriptor 0 too, which keeps the file open after fd is closed.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ::lseek(fd, skip, SEEK_SET);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
#endif
  }
  stdin_from_file(const stdin_from_file &) = delete;
  stdin_from_file &operator=(const stdin_from_file &) = delete;
  // The earlier input is restored first, and only then is the handle or descriptor no longer
  // needed closed.
  ~stdin_from_file() {
#ifdef _WIN32
    ::SetStdHandle(STD_INPUT_HANDLE, saved_);
    ::CloseHandle(file_);
#else
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
#endif
  }

 private:
#ifdef _WIN32
  HANDLE saved_;
  HANDLE file_;
#else
  int saved_;
#endif
};

#ifndef _WIN32
// Standard input is a pipe that `content` is written into while this object
// lives.
class stdin_from_pipe {
 public:
  explicit stdin_from_pipe(bytes content) : content_(std::move(content)) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    // Writing from a thread lets the content be larger than the pipe's buffer, as the test can
    // read meanwhile. Closing the write end when done is what gives the reader its end of input.
    writer_ = std::thread([this, fd = ends[1]] {
      for (std::size_t at = 0; at < content_.size();) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, content_.data() + at, content_.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  // The thread works through this object's address, so the object must stay where it is.
  stdin_from_pipe(const stdin_from_pipe &) = delete;
  stdin_from_pipe &operator=(const stdin_from_pipe &) = delete;
  ~stdin_from_pipe() {
    // The thread reads content_, so it has to finish before the members are destroyed.
    if (writer_.joinable()) writer_.join();
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  bytes content_;
  int saved_ = -1;
  std::thread writer_;
};
#endif

// Stops at the first negative result, so the end of input and damage look the same in the list.
std::vector<std::int64_t> lengths_read(std::int32_t u) {
  std::vector<std::int64_t> out;
  const unsigned char *got = nullptr;
  std::int64_t length = 0;
  while (kvdms_read_record(u, &got, &length) >= 0) out.push_back(length);
  return out;
}

bytes three_records() {
  bytes b;
  put_record(b, payload(10, 0));
  put_record(b, payload(20, 1));
  put_record(b, payload(30, 2));
  return b;
}

TEST(standard_input, a_file_is_read_from_where_its_offset_stands) {
  scratch_dir dir;
  const std::string path = dir.file("in.acct");
  write_file(path, three_records());
  // Skipping 18 bytes starts exactly at the second record. After the rewind the position is 0 and
  // not 18.
  for (const long skip : {0L, 18L}) {
    const stdin_from_file in(path, skip);
    ASSERT_EQ(kvdms_open_accounting(unit, "-"), 0);
    const std::vector<std::int64_t> expected =
        skip == 0 ? std::vector<std::int64_t>{10, 20, 30} : std::vector<std::int64_t>{20, 30};
    EXPECT_EQ(lengths_read(unit), expected);
    ASSERT_EQ(kvdms_rewind(unit), 0);
    std::int64_t at = -1;
    ASSERT_EQ(kvdms_tell(unit, &at), 0);
    EXPECT_EQ(at, 0) << "positions count from there";
    EXPECT_EQ(kvdms_close(unit), 0);
  }
}

TEST(standard_input, among_other_files_and_named_in_what_the_host_hears) {
  scratch_dir dir;
  write_file(dir.file("a.acct"), three_records());
  bytes damaged = three_records();
  put_subrecord(damaged, 8, payload(8), 9);
  write_file(dir.file("in.acct"), damaged);
  const stdin_from_file in(dir.file("in.acct"), 0);
  problem_recorder heard;
  const std::string a = dir.file("a.acct");
  const char *paths[] = {a.c_str(), "-", a.c_str()};
  ASSERT_EQ(kvdms_open_accounting_files(unit, paths, 3), 0);
  // Six records and not nine: the damage in the second input also keeps the third file's records
  // from being read.
  EXPECT_EQ(lengths_read(unit), (std::vector<std::int64_t>{10, 20, 30, 10, 20, 30}));
  EXPECT_EQ(heard.take(), "unit " + std::to_string(unit) + " (standard input) " +
                              std::to_string(KVDMS_DAMAGE) +
                              " at 84: head and tail markers disagree\n");
  EXPECT_EQ(kvdms_damaged_file(unit), 1);
  kvdms_close(unit);
}

#ifndef _WIN32
TEST(standard_input, a_pipe_is_read_into_memory) {
  const stdin_from_pipe in(three_records());
  ASSERT_EQ(kvdms_open_accounting(unit, "-"), 0);
  // A pipe cannot be read twice, so the second pass can succeed only from bytes the host has kept.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(lengths_read(unit), (std::vector<std::int64_t>{10, 20, 30}));
    ASSERT_EQ(kvdms_rewind(unit), 0);
  }
  EXPECT_EQ(kvdms_close(unit), 0);
}
#endif

}  // namespace
}  // namespace zacc::platform_test
