// Compressed accounting files: gzip and zstd files, told by their magic
// bytes, read as their decompressed content with the same records and
// positions as the plain file; corrupt or truncated streams refused when
// opened, with the cause; and, on a build without the decompressors, a
// compressed file refused as one this build cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/compress.h"
#include "platform/fifo.h"
#include "platform/scratch.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

// Two numbers, because the plain and the compressed file are open at the same time while their
// contents are compared.
constexpr std::int32_t unit = 41;
constexpr std::int32_t plain_unit = 42;

// Takes the left side by value and appends to it, so neither argument changes at the caller. A
// build without the decompressors has no use for it, hence the attribute, here and on the helpers
// below.
[[maybe_unused]] bytes operator+(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `count` records of mixed lengths, one of them split into subrecords.
[[maybe_unused]] bytes plain_records(std::size_t count) {
  // Records 0, 3, 6 and so on have 1472 bytes, the others 128. Record 1 is split into 50, 50 and
  // 28 bytes, so the first three frames take 1480, 152 and 136 bytes.
  bytes b;
  for (std::size_t k = 0; k < count; ++k)
    put_record(b, payload(k % 3 == 0 ? 1472 : 128, static_cast<unsigned>(k)),
               k == 1 ? 50 : 0x7ffffff7);
  return b;
}

// Comparing whole entries checks positions along with contents, so a record delivered from the
// wrong offset fails even when its bytes are right.
struct record_at {
  std::int64_t position;
  bytes content;
  bool operator==(const record_at &) const = default;
};

// The position is taken before each read, so it is where the record starts and can be given to
// seek. Any negative read ends the list, damage as well as end of file, so callers check how many
// records came.
[[maybe_unused]] std::vector<record_at> read_all(std::int32_t u) {
  std::vector<record_at> out;
  for (;;) {
    std::int64_t at = -1;
    kvdms_tell(u, &at);
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    if (kvdms_read_record(u, &got, &length) < 0) return out;
    out.push_back({at, bytes(got, got + length)});
  }
}

#ifdef ZACC_TEST_COMPRESSION

// The first `n` bytes of `b`, and the rest.
bytes head_of(const bytes &b, std::size_t n) { return bytes(b.begin(), b.begin() + n); }
// Complements head_of: for the same n the two parts joined give `b` again. Both need n to be at
// most the size of `b`.
bytes rest_of(const bytes &b, std::size_t n) { return bytes(b.begin() + n, b.end()); }

struct compressed_case {
  const char *name;
  std::size_t records;
  std::function<bytes(const bytes &)> compress;
};

void PrintTo(const compressed_case &c, std::ostream *os) { *os << c.name; }

// Where a record frame ends after `k` records of plain_records.
std::size_t after_records(std::size_t k) { return plain_records(k).size(); }

const compressed_case compressed_cases[] = {
    {"gzip", 10, [](const bytes &p) { return gzip(p); }},
    {"gzip_members_concatenated", 10,
     [](const bytes &p) {
       const std::size_t cut = after_records(4);
       return gzip(head_of(p, cut)) + gzip(rest_of(p, cut));
     }},
    {"gzip_member_ending_inside_a_record", 10,
     [](const bytes &p) { return gzip(head_of(p, 1000)) + gzip(rest_of(p, 1000)); }},
    {"zstd", 10, [](const bytes &p) { return zstd(p); }},
    {"zstd_frames_concatenated", 10,
     [](const bytes &p) {
       const std::size_t cut = after_records(3);
       return zstd(head_of(p, cut)) + zstd(rest_of(p, cut));
     }},
    {"zstd_after_a_skippable_frame", 10,
     [](const bytes &p) { return zstd_skippable(16) + zstd(p); }},
    // Past the first MiB of the memory the content grows into.
    {"gzip_of_several_mebibytes", 5000, [](const bytes &p) { return gzip(p); }},
    {"zstd_of_several_mebibytes", 5000, [](const bytes &p) { return zstd(p); }},
    // Past several of the windows the content is decompressed into.
    {"gzip_past_several_windows", 20000, [](const bytes &p) { return gzip(p); }},
    {"zstd_past_several_windows", 20000, [](const bytes &p) { return zstd(p); }},
};

class compressed_file : public testing::TestWithParam<std::tuple<compressed_case, source>> {};

TEST_P(compressed_file, reads_as_the_plain_file) {
  const auto &[c, from] = GetParam();
  scratch_dir dir;
  stderr_capture quiet;
  const bytes plain = plain_records(c.records);
  const std::string plain_path = dir.file("plain.acct");
  write_file(plain_path, plain);
  ASSERT_EQ(kvdms_open_accounting(plain_unit, plain_path.c_str()), 0);
  const std::vector<record_at> expected = read_all(plain_unit);
  ASSERT_EQ(expected.size(), c.records);

  // Decompressed by the reading, then by a thread ahead of it; and kept
  // by the first pass for the next, written by the reading or by threads.
  const struct {
    const char *what;
    int ahead;
    int keep_writers;
  } ways[] = {{"decompressed by the reading", 0, 0},
              {"decompressed ahead", 1, 0},
              {"kept, written by the reading", 0, 1},
              {"decompressed ahead, kept by two writers", 1, 2}};
  for (const auto &way : ways) {
    SCOPED_TRACE(way.what);
    // Named as an accounting file: the magic bytes tell, not the name.
    const std::string path = dir.file(std::string("runs-") + std::to_string(way.ahead) +
                                      std::to_string(way.keep_writers) + ".acct");
    ASSERT_EQ(open_accounting_from(from, unit, path, c.compress(plain)), 0);
    ASSERT_EQ(kvdms_decompress_ahead(unit, way.ahead), 0);
    ASSERT_EQ(kvdms_keep_decompressed(unit, way.keep_writers), 0);
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(read_all(unit), expected) << "pass " << pass;
      ASSERT_EQ(kvdms_rewind(unit), 0);
    }
    // Past its first window, a kept content is the plain file's bytes in
    // place from the first pass on.
    if (way.keep_writers > 0 && plain.size() > (std::size_t{8} << 20)) {
      EXPECT_EQ(kvdms_streams_content(unit), 0);
      const unsigned char *in_place = nullptr;
      std::int64_t size = 0;
      ASSERT_EQ(kvdms_file_bytes(unit, &in_place, &size), 0);
      EXPECT_EQ(bytes(in_place, in_place + size), plain);
    }
    ASSERT_EQ(kvdms_seek(unit, expected.back().position), 0);
    EXPECT_EQ(read_all(unit), std::vector<record_at>{expected.back()});
    // Back to the middle, before what a window holds at the end, and a step
    // back there.
    const record_at &middle = expected[expected.size() / 2];
    ASSERT_EQ(kvdms_seek(unit, middle.position), 0);
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    for (int time = 0; time < 2; ++time) {
      ASSERT_GE(kvdms_read_record(unit, &got, &length), 0);
      EXPECT_EQ(bytes(got, got + length), middle.content) << "time " << time;
      ASSERT_EQ(kvdms_step_back(unit), 0);
    }
    // Closed while the thread may be decompressing ahead.
    ASSERT_EQ(kvdms_rewind(unit), 0);
    ASSERT_GE(kvdms_read_record(unit, &got, &length), 0);
    EXPECT_EQ(kvdms_close(unit), 0);
  }
  EXPECT_EQ(kvdms_close(plain_unit), 0);
  EXPECT_EQ(quiet.take(), "");
}

INSTANTIATE_TEST_SUITE_P(cases, compressed_file,
                         testing::Combine(testing::ValuesIn(compressed_cases),
                                          testing::ValuesIn(sources)),
                         case_and_source_name());

TEST(compressed_file, damage_is_named_by_its_offset_in_the_decompressed_content) {
  scratch_dir dir;
  problem_recorder heard;
  bytes content = plain_records(3);
  // Taken before the bad subrecord is appended, so it is the offset of that subrecord's head: 1480
  // + 152 + 136 = 1768.
  const std::size_t damage_at = content.size();
  // The head says 8 bytes and the tail 9, the disagreement that the message names.
  put_subrecord(content, 8, payload(8), 9);
  const std::string path = dir.file("runs.acct.gz");
  write_file(path, gzip(content));
  ASSERT_EQ(kvdms_open_accounting(unit, path.c_str()), 0);
  // The three good records before the damage are still delivered; the damage is reported only when
  // reading reaches it.
  EXPECT_EQ(read_all(unit).size(), 3u);
  EXPECT_EQ(heard.take(), "unit " + std::to_string(unit) + " (" + path + ") " +
                              std::to_string(KVDMS_DAMAGE) + " at " + std::to_string(damage_at) +
                              ": head and tail markers disagree\n");
  // The stream itself decompresses well, so the open succeeded; the damage met in reading makes
  // the close fail.
  EXPECT_NE(kvdms_close(unit), 0);
}

// A compressed file before another: positions run on over both, the
// compressed content's size known from its first decompression.
TEST(compressed_file, before_another_file_its_positions_run_on) {
  scratch_dir dir;
  stderr_capture quiet;
  const bytes plain = plain_records(12000);
  const std::size_t cut = after_records(7000);
  const std::string whole = dir.file("whole.acct"), first = dir.file("first.zst"),
                    second = dir.file("second.acct");
  write_file(whole, plain);
  write_file(first, zstd(head_of(plain, cut)));
  write_file(second, rest_of(plain, cut));
  ASSERT_EQ(kvdms_open_accounting(plain_unit, whole.c_str()), 0);
  const std::vector<record_at> expected = read_all(plain_unit);
  const char *paths[] = {first.c_str(), second.c_str()};
  ASSERT_EQ(kvdms_open_accounting_files(unit, paths, 2), 0);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(read_all(unit), expected) << "pass " << pass;
    ASSERT_EQ(kvdms_rewind(unit), 0);
  }
  ASSERT_EQ(kvdms_seek(unit, expected[100].position), 0);
  EXPECT_EQ(read_all(unit).size(), expected.size() - 100);
  EXPECT_EQ(kvdms_close(unit), 0);
  EXPECT_EQ(kvdms_close(plain_unit), 0);
  EXPECT_EQ(quiet.take(), "");
}

// A stream found corrupt or cut short past what its opening decompressed:
// the records before the first frame not whole in what came out are read,
// and the input ends there, told with that frame's offset and the cause.
TEST(compressed_file, corruption_past_the_opening_ends_the_input_there) {
  const struct {
    const char *name;
    std::function<bytes(const bytes &)> make;
    std::string cause;
  } cases[] = {
      {"gzip cut short",
       [](const bytes &p) {
         const bytes z = gzip(p);
         return head_of(z, z.size() / 2);
       },
       "truncated gzip stream"},
      {"gzip with a wrong check",
       [](const bytes &p) {
         bytes z = gzip(p);
         z[z.size() - 8] ^= 0x55;
         return z;
       },
       "corrupt gzip stream: incorrect data check"},
      {"zstd cut short",
       [](const bytes &p) {
         const bytes z = zstd(p);
         return head_of(z, z.size() / 2);
       },
       "truncated zstd stream"},
  };
  const bytes plain = plain_records(20000);
  scratch_dir dir;
  const std::string whole = dir.file("whole.acct");
  write_file(whole, plain);
  ASSERT_EQ(kvdms_open_accounting(plain_unit, whole.c_str()), 0);
  const std::vector<record_at> expected = read_all(plain_unit);
  kvdms_close(plain_unit);
  for (const auto &c : cases)
    for (const int ahead : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (ahead ? ", decompressed ahead" : ""));
      problem_recorder heard;
      const std::string path = dir.file("runs.acct");
      write_file(path, c.make(plain));
      ASSERT_EQ(kvdms_open_accounting(unit, path.c_str()), 0);
      ASSERT_EQ(kvdms_decompress_ahead(unit, ahead), 0);
      const std::vector<record_at> got = read_all(unit);
      ASSERT_LE(got.size(), expected.size());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
      const std::size_t lost_at =
          got.size() < expected.size() ? expected[got.size()].position : plain.size();
      EXPECT_EQ(heard.take(), "unit " + std::to_string(unit) + " (" + path + ") " +
                                  std::to_string(KVDMS_INPUT_FAILED) + " at " +
                                  std::to_string(lost_at) + ": " + c.cause + "\n");
      // Read again, the input ends at the same place, told once.
      ASSERT_EQ(kvdms_rewind(unit), 0);
      EXPECT_EQ(read_all(unit), got);
      EXPECT_EQ(heard.take(), "");
      EXPECT_NE(kvdms_close(unit), 0);
    }
}

struct corrupt_case {
  const char *name;
  std::function<bytes(const bytes &)> make;
  std::string cause;  // what the host hears begins so
  // Content came out before the fault: the file opens, and its input ends
  // where the fault is met. Else the file is refused when opened.
  bool past_the_opening;
};

void PrintTo(const corrupt_case &c, std::ostream *os) { *os << c.name; }

// An exclusive or with a value other than zero changes the byte whatever it was, so the damage
// cannot vanish by chance.
bytes flipped(bytes b, std::size_t at) {
  b[at] ^= 0x55;
  return b;
}

const corrupt_case corrupt_cases[] = {
    {"gzip_cut_short",
     [](const bytes &p) {
       // A gzip member ends in eight bytes of check value and length, so cutting twelve also takes
       // the last four bytes of compressed data.
       const bytes z = gzip(p);
       return head_of(z, z.size() - 12);
     },
     "truncated gzip stream", true},
    {"gzip_with_a_wrong_check",
     [](const bytes &p) {
       // The eighth byte from the end is the first of the check value: the data decompresses
       // completely and only the comparison fails.
       const bytes z = gzip(p);
       return flipped(z, z.size() - 8);
     },
     "corrupt gzip stream: incorrect data check", true},
    {"gzip_with_damaged_data",
     [](const bytes &p) {
       // The gzip header written here is ten bytes long, so byte 10 is the first of the compressed
       // data.
       const bytes z = gzip(p);
       return flipped(z, 10);
     },
     "corrupt gzip stream: ", false},
    {"gzip_followed_by_other_bytes",
     [](const bytes &p) {
       // These bytes do not begin with the gzip magic, so they cannot pass for a further member.
       return gzip(p) + bytes{'e', 'n', 'd'};
     },
     "data after the end of the gzip stream at byte ", true},
    {"gzip_of_nothing_but_its_header",
     [](const bytes &) { return bytes{0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 3}; },
     "truncated gzip stream", false},
    {"zstd_cut_short",
     [](const bytes &p) {
       const bytes z = zstd(p);
       return head_of(z, z.size() - 5);
     },
     "truncated zstd stream", false},
    {"zstd_with_a_damaged_header",
     [](const bytes &p) {
       // The magic takes bytes 0 to 3. Byte 4 follows it, so the file is still recognized as zstd
       // and fails in decompression.
       const bytes z = zstd(p);
       return flipped(z, 4);
     },
     "corrupt zstd stream: ", false},
    {"zstd_followed_by_other_bytes",
     [](const bytes &p) {
       return zstd(p) + bytes{'e', 'n', 'd', '.', '.'};
     },
     "corrupt zstd stream: ", true},
};

class corrupt_compressed_file : public testing::TestWithParam<corrupt_case> {};

TEST_P(corrupt_compressed_file, is_told_with_the_cause) {
  const corrupt_case &c = GetParam();
  scratch_dir dir;
  problem_recorder heard;
  const std::string path = dir.file("runs.acct");
  const bytes plain = plain_records(40);
  write_file(path, c.make(plain));
  const int opened = kvdms_open_accounting(unit, path.c_str());
  std::string said = heard.take();
  std::string prefix = "unit " + std::to_string(unit) + " (" + path + ") ";
  if (!c.past_the_opening) {
    EXPECT_NE(opened, 0);
    EXPECT_EQ(said.rfind(prefix + std::to_string(KVDMS_FAILURE) + " at -1: " + c.cause, 0), 0u)
        << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    EXPECT_EQ(kvdms_read_record(unit, &got, &length), -1) << "not open";
    return;
  }
  ASSERT_EQ(opened, 0) << said;
  EXPECT_EQ(said, "");
  const std::vector<record_at> got = read_all(unit);
  said = heard.take();
  // The records before the fault, up to where it was met.
  EXPECT_LE(got.size(), 40u);
  const std::int64_t end =
      got.empty() ? 0
                  : got.back().position + 8 + static_cast<std::int64_t>(got.back().content.size());
  EXPECT_EQ(said.rfind(prefix + std::to_string(KVDMS_INPUT_FAILED) + " at ", 0), 0u) << said;
  EXPECT_NE(said.find(": " + c.cause), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  if (got.size() == 40) {
    EXPECT_EQ(end, static_cast<std::int64_t>(plain.size()));
  }
  EXPECT_NE(kvdms_close(unit), 0);
}

INSTANTIATE_TEST_SUITE_P(cases, corrupt_compressed_file, testing::ValuesIn(corrupt_cases),
                         [](const auto &info) { return std::string(info.param.name); });

#else

TEST(compressed_file, is_refused_on_a_build_without_decompressors) {
  scratch_dir dir;
  problem_recorder heard;
  // Each content starts with its format's magic bytes, and the name serves both as the file's
  // extension and as the first word of the expected cause.
  const struct {
    bytes content;
    const char *name;
  } cases[] = {{{0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 3, 3, 0}, "gzip"},
               {{0x28, 0xb5, 0x2f, 0xfd, 0x20, 0, 1, 0}, "zstd"}};
  for (const auto &c : cases) {
    const std::string path = dir.file(std::string("runs.") + c.name);
    write_file(path, c.content);
    EXPECT_NE(kvdms_open_accounting(unit, path.c_str()), 0);
    EXPECT_EQ(heard.take(), "unit " + std::to_string(unit) + " (" + path + ") " +
                                std::to_string(KVDMS_FAILURE) + " at -1: " + c.name +
                                "-compressed, and compressed files cannot be read on this build\n");
  }
}

#endif

// Compressions kvdms does not read are left as they are: their first frame
// then does not check out.
TEST(compressed_file, other_compressions_open_as_they_are) {
  scratch_dir dir;
  const bytes bzip2{'B', 'Z', 'h', '9', '1', 'A', 'Y', '&', 'S', 'Y'};
  const std::string path = dir.file("runs.acct.bz2");
  write_file(path, bzip2);
  ASSERT_EQ(kvdms_open_accounting(unit, path.c_str()), 0);
  const unsigned char *head = nullptr;
  std::int64_t length = 0;
  // The open succeeds and the check of the first frame is what turns the file down, handing back
  // all ten bytes unchanged.
  EXPECT_EQ(kvdms_check_file_start(unit, 0, &head, &length), 1);
  EXPECT_EQ(bytes(head, head + length), bzip2);
  kvdms_close(unit);
}

}  // namespace
}  // namespace zacc::platform_test
