// Report units: lines out as given, each ended by a newline; failures kept
// until close.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/scratch.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

// Writes lines and blocks through report units, closes them and compares the whole file with a
// string built alongside. Output is buffered, so a file is read back only after its unit is
// closed, and a device error may show in a write or not until the close. The full-device tests
// tell those two moments apart. The rest check that refused calls leave a unit sound and that an
// observer gets the lines as they were passed.
constexpr std::int32_t unit = 21;

std::string text_of(const std::string &path) {
  const bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

// Passes the string's own length, so NUL bytes inside a line are written like any other. Returns
// nonzero when the unit refuses or fails.
int write(std::int32_t u, const std::string &line) {
  return kvdms_write_line(u, line.data(), static_cast<std::int64_t>(line.size()));
}

TEST(report_unit, writes_lines_exactly_with_newlines) {
  scratch_dir dir;
  const std::string path = dir.file("report.txt");
  ASSERT_EQ(kvdms_open_report(unit, path.c_str()), 0);
  // The explicit length keeps the NUL and the B; built from the literal alone, the string would
  // end at "A".
  const std::string with_nul("A\0B", 3);
  for (const std::string &line : {std::string("1PAGE ONE"), std::string(), std::string("  x  "),
                                  with_nul, std::string(300, '*')}) {
    EXPECT_EQ(write(unit, line), 0);
  }
  // Null with length 0 is an empty line, giving the bare newline before "abc" below; null with a
  // positive length is refused, as a later test checks.
  EXPECT_EQ(kvdms_write_line(unit, nullptr, 0), 0);
  // Only what was asked for: the length, not the terminator.
  EXPECT_EQ(kvdms_write_line(unit, "abcdef", 3), 0);
  ASSERT_EQ(kvdms_close(unit), 0);
  EXPECT_EQ(text_of(path),
            "1PAGE ONE\n\n  x  \n" + with_nul + "\n" + std::string(300, '*') + "\n\nabc\n");
}

// A unit for a terminal shows the bytes that would act there as \xNN and
// passes text, UTF-8 included, as it is.
TEST(report_unit, on_a_file_it_is_handed_escapes_control_bytes_when_asked) {
  struct escape_case {
    std::string line, shown;
  };
  const escape_case cases[] = {
      {"PLAIN TEXT 123", "PLAIN TEXT 123"},
      {"A\x1b[2JB", "A\\x1b[2JB"},
      {"split\nrow", "split\\x0arow"},
      {std::string("nul\0!", 5), "nul\\x00!"},
      {"bell\a tab\t cr\r del\x7f", "bell\\x07 tab\\x09 cr\\x0d del\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 as it is
      {"c1 \xc2\x9b c1 \x9b", "c1 \\xc2\\x9b c1 \\x9b"},         // CSI both ways
      {"cut \xe2\x82", "cut \\xe2\\x82"},                        // not whole UTF-8
  };
  for (const bool escaping : {true, false}) {
    scratch_dir dir;
    const std::string path = dir.file("shown.txt");
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
#ifdef _WIN32
    const std::intptr_t handle = _get_osfhandle(_fileno(file));
#else
    const std::intptr_t handle = fileno(file);
#endif
    ASSERT_EQ(kvdms_open_report_file(unit, handle, "terminal",
                                     escaping ? KVDMS_REPORT_ESCAPE_CONTROLS : 0),
              0);
    std::string expected;
    for (const escape_case &c : cases) {
      ASSERT_EQ(write(unit, c.line), 0);
      expected += (escaping ? c.shown : c.line) + "\n";
    }
    const std::string lines = "one\x1b\ntwo\n";
    ASSERT_EQ(kvdms_write_lines(unit, lines.data(), static_cast<std::int64_t>(lines.size())), 0);
    expected += escaping ? "one\\x1b\ntwo\n" : lines;
    ASSERT_EQ(kvdms_close(unit), 0);
    ASSERT_EQ(std::fclose(file), 0) << "the unit wrote through a duplicate, leaving ours open";
    EXPECT_EQ(text_of(path), expected) << (escaping ? "escaping" : "exact");
  }
}

TEST(report_unit, lines_survive_a_large_report_in_order) {
  scratch_dir dir;
  const std::string path = dir.file("big.txt");
  ASSERT_EQ(kvdms_open_report(unit, path.c_str()), 0);
  std::string expected;
  // About 209,000 bytes in all, more than the amount that makes a flush fail before the close in
  // the full-device test below.
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "LINE " + std::to_string(i);
    ASSERT_EQ(write(unit, line), 0);
    expected += line + "\n";
  }
  ASSERT_EQ(kvdms_close(unit), 0);
  EXPECT_EQ(text_of(path), expected);
}

// Many lines at once, some of them more than the unit buffers, between
// single lines: all in the order written.
TEST(report_unit, lines_in_blocks_of_any_size_go_out_in_order_with_single_lines) {
  scratch_dir dir;
  const std::string path = dir.file("blocks.txt");
  ASSERT_EQ(kvdms_open_report(unit, path.c_str()), 0);
  std::string expected;
  int block_number = 0;
  // Sizes one below, at and one above 65536, and twice that, surround the boundaries where a block
  // might be split or bypass the buffer.
  for (const std::size_t size : {10, 65535, 65536, 65537, 200000, 1, 131072}) {
    std::string block;
    while (block.size() + 1 < size) {
      const std::string line =
          "BLOCK " + std::to_string(block_number) + " LINE " + std::to_string(block.size());
      block += line.substr(0, std::min(line.size(), size - 1 - block.size())) + "\n";
    }
    // Adds the byte still lacking when the loop stops one short; for size 1 the loop never runs
    // and the block is a lone newline.
    if (block.size() < size) block += "\n";
    ASSERT_EQ(block.size(), size);
    ASSERT_EQ(kvdms_write_lines(unit, block.data(), static_cast<std::int64_t>(block.size())), 0);
    const std::string single = "SINGLE " + std::to_string(block_number++);
    // A single line straight after each block shows whether either one overtakes the other on its
    // way out.
    ASSERT_EQ(write(unit, single), 0);
    expected += block + single + "\n";
  }
  ASSERT_EQ(kvdms_close(unit), 0);
  EXPECT_EQ(text_of(path), expected);
}

TEST(report_unit, opening_again_truncates) {
  scratch_dir dir;
  const std::string path = dir.file("again.txt");
  ASSERT_EQ(kvdms_open_report(unit, path.c_str()), 0);
  // Longer than what replaces it, so any bytes left from the first opening would show after
  // "second".
  write(unit, "first contents, long");
  ASSERT_EQ(kvdms_close(unit), 0);
  ASSERT_EQ(kvdms_open_report(unit, path.c_str()), 0);
  write(unit, "second");
  ASSERT_EQ(kvdms_close(unit), 0);
  EXPECT_EQ(text_of(path), "second\n");
}

TEST(report_unit, units_sharing_nothing_write_their_own_files) {
  scratch_dir dir;
  // Negative, zero and the largest 32-bit value are all valid unit numbers, and all four units are
  // open at once.
  const std::vector<std::int32_t> numbers{-5, 0, 3, 2147483647};
  for (std::int32_t n : numbers) {
    ASSERT_EQ(kvdms_open_report(n, dir.file(std::to_string(n)).c_str()), 0);
  }
  for (int i = 0; i < 3; ++i) {
    // Takes turns between the units, so lines landing in another unit's buffer or file would show.
    for (std::int32_t n : numbers) write(n, std::to_string(n) + ":" + std::to_string(i));
  }
  for (std::int32_t n : numbers) {
    ASSERT_EQ(kvdms_close(n), 0);
    const std::string s = std::to_string(n);
    EXPECT_EQ(text_of(dir.file(s)), s + ":0\n" + s + ":1\n" + s + ":2\n");
  }
}

#ifndef _WIN32
TEST(report_unit, a_full_device_fails_the_writes_and_the_close) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ASSERT_EQ(kvdms_open_report(unit, "/dev/full"), 0);
  int failed = 0;
  const std::string line(100, 'x');
  // 2000 lines of 101 bytes with their newlines are 202,000 bytes. The comparison binds before +=,
  // so this counts the calls that failed.
  for (int i = 0; i < 2000; ++i) failed += write(unit, line) != 0;
  EXPECT_GT(failed, 0) << "a buffer flush must have failed on the way";
  EXPECT_NE(kvdms_close(unit), 0);
}

TEST(report_unit, a_full_device_fails_a_block_larger_than_the_buffer) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ASSERT_EQ(kvdms_open_report(unit, "/dev/full"), 0);
  const std::string block = std::string(99, 'x') + "\n";
  std::string blocks;
  for (int i = 0; i < 1000; ++i) blocks += block;
  // 100,000 bytes in one call: the error must come back from this call, not wait for the close.
  EXPECT_NE(kvdms_write_lines(unit, blocks.data(), static_cast<std::int64_t>(blocks.size())), 0);
  EXPECT_NE(kvdms_close(unit), 0);
}

// Bytes written by offset at the place a unit gives go between its lines;
// a unit that is not a plain regular file gives none, and a failure told
// back fails the unit for good.
TEST(report_unit, a_regular_file_gives_a_place_for_bytes_written_by_offset) {
  scratch_dir dir;
  const std::string path = dir.file("placed.txt");
  ASSERT_EQ(kvdms_open_report(unit, path.c_str()), 0);
  EXPECT_EQ(write(unit, "before"), 0);
  std::intptr_t file = -1;
  std::int64_t offset = -1;
  ASSERT_EQ(kvdms_take_place(unit, &file, &offset), 0);
  EXPECT_EQ(offset, 7);
  EXPECT_NE(kvdms_take_place(unit, &file, &offset), 0) << "one place at a time";
  const std::string laid = "laid one\nlaid two\n";
  ASSERT_EQ(::pwrite(static_cast<int>(file), laid.data(), laid.size(), offset),
            static_cast<ssize_t>(laid.size()));
  ASSERT_EQ(kvdms_placed(unit, static_cast<std::int64_t>(laid.size()), 0), 0);
  EXPECT_EQ(write(unit, "after"), 0);
  ASSERT_EQ(kvdms_close(unit), 0);
  EXPECT_EQ(text_of(path), "before\nlaid one\nlaid two\nafter\n");

  // Escaping, appending, a pipe: no place.
  ASSERT_EQ(kvdms_open_report(unit, path.c_str()), 0);
  const int appending = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::pair<int, int> refused[] = {
      {appending, 0}, {pipe_ends[1], 0}, {::dup(appending), KVDMS_REPORT_ESCAPE_CONTROLS}};
  for (const auto &[fd, flags] : refused) {
    ASSERT_EQ(kvdms_open_report_file(unit, fd, "refused", flags), 0);
    EXPECT_NE(kvdms_take_place(unit, &file, &offset), 0) << fd << " " << flags;
    EXPECT_EQ(kvdms_close(unit), 0);
    ::close(fd);
  }
  ::close(pipe_ends[0]);

  // A failure told back: the unit has failed, and so does its close.
  ASSERT_EQ(kvdms_open_report(unit, path.c_str()), 0);
  ASSERT_EQ(kvdms_take_place(unit, &file, &offset), 0);
  EXPECT_NE(kvdms_placed(unit, 0, ENOSPC), 0);
  EXPECT_NE(write(unit, "no more"), 0);
  EXPECT_NE(kvdms_close(unit), 0);
}

TEST(report_unit, a_failure_in_the_last_flush_fails_the_close) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ASSERT_EQ(kvdms_open_report(unit, "/dev/full"), 0);
  // The line is only buffered, so the write succeeds and the close is the first to meet the device
  // error.
  EXPECT_EQ(write(unit, "fits in the buffer"), 0);
  EXPECT_NE(kvdms_close(unit), 0);
}
#endif

TEST(report_unit, refuses_what_it_cannot_write) {
  scratch_dir dir;
  EXPECT_NE(kvdms_open_report(unit, dir.file("no/such/dir.txt").c_str()), 0);
  EXPECT_NE(kvdms_open_report(unit, dir.file("").c_str()), 0) << "a directory";
  EXPECT_NE(kvdms_open_report(unit, nullptr), 0);
  // None of the failed opens may leave the unit open, so both the write and the close are refused.
  EXPECT_NE(write(unit, "to nowhere"), 0);
  EXPECT_NE(kvdms_close(unit), 0);

  ASSERT_EQ(kvdms_open_report(unit, dir.file("ok.txt").c_str()), 0);
  EXPECT_NE(kvdms_write_line(unit, "x", -1), 0);
  EXPECT_NE(kvdms_write_line(unit, nullptr, 4), 0);
  EXPECT_EQ(kvdms_close(unit), 0) << "refused calls are no write failures";
  EXPECT_NE(kvdms_close(unit), 0) << "closed already";
}

TEST(report_unit, an_accounting_unit_takes_no_lines) {
  scratch_dir dir;
  write_file(dir.file("a.acct"), bytes{});
  ASSERT_EQ(kvdms_open_accounting(unit, dir.file("a.acct").c_str()), 0);
  // The refused line must leave no failure behind, hence the clean close after it.
  EXPECT_NE(write(unit, "line"), 0);
  EXPECT_EQ(kvdms_close(unit), 0);
}

struct observed_line {
  std::int32_t unit;
  std::string text;
  std::int64_t length;
  bool operator==(const observed_line &) const = default;
};

// Clears the observer on every way out of the test, including a failed ASSERT, because the
// observer is handed a pointer to a local vector.
struct observer_reset {
  ~observer_reset() { kvdms_set_observer(nullptr, nullptr); }
};

TEST(report_unit, observer_sees_every_line_written) {
  scratch_dir dir;
  std::vector<observed_line> seen;
  // Declared after the vector so that it is destroyed first; the observer is gone before the
  // vector is.
  const observer_reset reset;
  kvdms_set_observer(
      [](void *context, std::int32_t u, const char *text, std::int64_t length) {
        // Copies the text during the call, by length and not up to a NUL: "twofold" with length 3
        // is recorded as "two".
        static_cast<std::vector<observed_line> *>(context)->push_back(
            {u, std::string(text, static_cast<std::size_t>(length)), length});
      },
      &seen);
  ASSERT_EQ(kvdms_open_report(unit, dir.file("seen.txt").c_str()), 0);
  write(unit, "one");
  write(unit, "");
  kvdms_write_line(unit, "twofold", 3);
  kvdms_set_observer(nullptr, nullptr);
  // Written after the observer is cleared, so it must be missing from the three expected entries.
  write(unit, "unseen");
  EXPECT_EQ(kvdms_close(unit), 0);
  const std::vector<observed_line> expected{{unit, "one", 3}, {unit, "", 0}, {unit, "two", 3}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace zacc::platform_test
