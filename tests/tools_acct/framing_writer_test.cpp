// The framing writer: subrecord splitting as the usual Fortran runtime does
// it, checked against files written by gfortran when it is installed.
#include "common/framing_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "acct_test_support.h"
#include "zacc/format/framing.h"

namespace zacc::acct_test {
namespace {

// The bytes are 1, 2, 3 and so on, modulo 256, so index 255 holds 0. The Fortran program below
// fills its array with the same sequence; the two must change together.
std::vector<unsigned char> counting(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i + 1);
  return v;
}

// The expected frame: (head, tail) markers per subrecord, the payload cut
// to their lengths.
std::vector<unsigned char> expected_frame(const std::vector<unsigned char> &payload,
                                          const std::vector<std::pair<int, int>> &markers) {
  std::vector<unsigned char> out;
  std::size_t at = 0;
  // The sign of a marker is only a flag, so the length is the absolute value of the head. For {-8,
  // 8}, {1, -1} this copies payload bytes 0 to 7 and then byte 8. The heads must add up to no more
  // than the payload size, or the copy would run past its end.
  for (const auto &[head, tail] : markers) {
    const auto n = static_cast<std::size_t>(std::abs(head));
    append_marker(out, head);
    out.insert(out.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
               payload.begin() + static_cast<std::ptrdiff_t>(at + n));
    append_marker(out, tail);
    at += n;
  }
  return out;
}

// One record size and limit, with the head and tail marker expected for each subrecord in file
// order.
struct split_case {
  std::size_t size;
  std::int64_t max_subrecord;
  std::vector<std::pair<int, int>> markers;
};

TEST(FramingWriter, SplitsRecordsIntoSubrecordsWithSignedMarkers) {
  // A head is negative when another subrecord follows, and a tail is negative when one came
  // before. The sizes sit on and around multiples of the limit, where an extra or missing
  // subrecord would show.
  const std::vector<split_case> cases{
      {0, 8, {{0, 0}}},
      {5, 8, {{5, 5}}},
      {8, 8, {{8, 8}}},                       // exactly one full subrecord: no split
      {9, 8, {{-8, 8}, {1, -1}}},             // first: more follows; last: continues
      {16, 8, {{-8, 8}, {8, -8}}},            // no empty subrecord at the end
      {20, 8, {{-8, 8}, {-8, -8}, {4, -4}}},  // middle: both negative
      {1472, format::default_max_subrecord, {{1472, 1472}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, max " + std::to_string(c.max_subrecord));
    tools::record_builder r(0);
    const auto payload = counting(c.size);
    // The builder starts empty and is grown here, so every byte is then set by the loop.
    r.resize(c.size);
    for (std::size_t i = 0; i < c.size; ++i) r.byte(i, payload[i]);
    EXPECT_EQ(framed({r}, c.max_subrecord), expected_frame(payload, c.markers));
  }
}

TEST(FramingWriter, WriteFileFramesEveryRecordInOrder) {
  scratch_dir dir;
  const std::string path = dir.file("two.acct");
  // Only the first byte of a is set, so the other two are expected as zeros. The empty b still
  // takes 8 bytes in the file, a head and a tail marker of 0.
  tools::record_builder a(3), b(0);
  a.byte(0, 'x');
  ASSERT_TRUE(tools::write_file(path, {a, b}));
  std::vector<unsigned char> want;
  append_marker(want, 3);
  want.insert(want.end(), {'x', 0, 0});
  append_marker(want, 3);
  append_marker(want, 0);
  append_marker(want, 0);
  EXPECT_EQ(read_bytes(path), want);
  // The parent directory does not exist, so the file cannot be opened and the call must return
  // false.
  EXPECT_FALSE(tools::write_file(dir.file("missing/dir/x.acct"), {a}));
}

// A gfortran program that writes records of the given sizes, each filled
// with the bytes 1, 2, 3, ..., as unformatted sequential records.
void write_fortran_program(const std::string &path, const std::vector<std::size_t> &sizes,
                           const std::string &out_file) {
  std::ofstream f(path);
  // integer(1) is signed, so 128 to 255 are moved down by 256: i = 200 gives 200 - 256 = -56,
  // which is stored as the byte 200. The array has 3000 elements, so no size may be larger.
  f << "program w\n  integer(1) :: a(3000)\n  integer :: i\n"
    << "  do i = 1, 3000\n    a(i) = int(mod(i, 256) - 128 * (mod(i, 256) / 128) * 2, 1)\n"
    << "  end do\n"
    << "  open(10, file='" << out_file
    << "', form='unformatted', access='sequential', status='replace')\n";
  // For n = 0 the section a(1:0) is empty, and the write still makes a record.
  for (std::size_t n : sizes) f << "  write(10) a(1:" << n << ")\n";
  f << "  close(10)\nend program\n";
}

TEST(FramingWriter, MatchesGfortranUnformattedSequentialFiles) {
  if (gfortran == nullptr) GTEST_SKIP() << no_gfortran;
  scratch_dir dir;
  // 2999 bytes give 374 subrecords of 8 and one of 7, or 1472 + 1472 + 55 at the middle limit,
  // while 1472 fits that limit exactly.
  const std::vector<std::size_t> sizes{0, 1, 20, 128, 1472, 2999};
  const std::string source = dir.file("w.f90");
  const std::string out = dir.file("fortran.bin");
  write_fortran_program(source, sizes, "fortran.bin");
  // The limit is a compiler option, so the program is built again in each round; status='replace'
  // in its source overwrites the output of the round before.
  for (std::int64_t max : {std::int64_t{8}, std::int64_t{1472}, format::default_max_subrecord}) {
    SCOPED_TRACE("max subrecord " + std::to_string(max));
    std::string cmd =
        shell_quoted(gfortran) + " -o " + shell_quoted(dir.file("w")) + " " + shell_quoted(source);
    // Without the option gfortran uses its own default, and these records are too short to be
    // split by it.
    if (max != format::default_max_subrecord) {
      cmd += " -fmax-subrecord-length=" + std::to_string(max);
    }
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The program names its output file without a directory, so it must run in the scratch
    // directory.
    ASSERT_EQ(std::system(("cd " + shell_quoted(dir.path().string()) + " && ./w").c_str()), 0);

    std::vector<tools::record_builder> records;
    for (std::size_t n : sizes) {
      tools::record_builder r(n);
      const auto payload = counting(n);
      for (std::size_t i = 0; i < n; ++i) r.byte(i, payload[i]);
      records.push_back(r);
    }
    EXPECT_EQ(framed(records, max), read_bytes(out));
  }
}

}  // namespace
}  // namespace zacc::acct_test
