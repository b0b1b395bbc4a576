// Accounting units over several files read as one: the same records and
// positions as one file holding their concatenation, frames checked within
// each file, damage that ends the whole input and names its own file and
// offset, and the look at each file's first frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/scratch.h"
#include "zacc/format/framing.h"
#include "zacc/kvdms.h"

namespace zacc::platform_test {
namespace {

// These tests build record frames by hand, write them to scratch files, open the files as one unit
// and compare what comes out with what went in. The expected records come either from a second
// unit that holds the concatenated bytes or from lengths and offsets worked out by hand. Positions
// count through the joined input, while a problem's offset counts within its own file. A frame is
// its payload plus two markers of four bytes, so a 10-byte record takes 18 bytes; nearly every
// offset below follows from that.
constexpr std::int32_t unit = 21;
constexpr std::int32_t reference_unit = 22;

using files = std::vector<bytes>;

// The seed goes up by one per record, so records of equal length still differ in content. A length
// of 0 gives a frame of two zero markers, 8 bytes. With a limit of 32, a length of 65 becomes
// subrecords of 32, 32 and 1 bytes, 89 bytes with their markers.
bytes records(std::vector<std::size_t> lengths, unsigned seed, std::size_t limit = 0x7ffffff7) {
  bytes b;
  for (std::size_t n : lengths) put_record(b, payload(n, seed++), limit);
  return b;
}

bytes concatenation(const files &parts) {
  bytes all;
  for (const bytes &p : parts) all = all + p;
  return all;
}

// Writes the parts as f0.acct, f1.acct, ... and opens them on `u`.
int open_parts(const scratch_dir &dir, std::int32_t u, const files &parts,
               std::vector<std::string> *paths_out = nullptr) {
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    paths.push_back(dir.file("f" + std::to_string(k) + ".acct"));
    write_file(paths.back(), parts[k]);
  }
  // The pointers are taken only once all paths are in place: growing the vector moves its strings,
  // which could leave earlier pointers dangling.
  std::vector<const char *> c_paths;
  for (const std::string &p : paths) c_paths.push_back(p.c_str());
  // Copied out before the open, so the caller has the names whatever the open returns.
  if (paths_out) *paths_out = paths;
  // Both the path strings and the pointer array end with this function; they are good for the
  // duration of the call only.
  return kvdms_open_accounting_files(u, c_paths.data(), static_cast<std::int64_t>(c_paths.size()));
}

// The defaulted comparison covers both members, so comparing two vectors of these checks positions
// as well as bytes.
struct read_record {
  std::int64_t position;
  bytes content;
  bool operator==(const read_record &) const = default;
};

// Every record from the unit's position on, each with the position before it.
std::vector<read_record> read_all(std::int32_t u) {
  std::vector<read_record> out;
  for (;;) {
    // The position is asked for before the read, because the read moves it past the record.
    std::int64_t at = -1;
    EXPECT_EQ(kvdms_tell(u, &at), 0);
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    // Any negative result ends the loop, the end of input and damage alike. A caller that must
    // tell them apart looks at the damaged file, the result of the close or the reported problem.
    if (kvdms_read_record(u, &got, &length) < 0) return out;
    // The bytes are copied, so the result does not depend on how long the host's pointer stays
    // good.
    out.push_back({at, bytes(got, got + length)});
  }
}

struct several_case {
  const char *name;
  files parts;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the object's bytes.
void PrintTo(const several_case &c, std::ostream *os) { *os << c.name; }

// In the second case the files take 1480, 144 and 1495 bytes, so their first records stand at 0,
// 1480 and 1624. Empty files add nothing to the positions, wherever they stand.
const several_case several_cases[] = {
    {"two_files", {records({10, 20}, 0), records({30}, 5)}},
    {"three_files", {records({1472}, 0), records({128, 0}, 3), records({7, 1472}, 9)}},
    {"an_empty_file_between", {records({10}, 0), {}, records({12, 13}, 4)}},
    {"empty_first_and_last", {{}, records({5, 6}, 1), {}}},
    {"split_records_in_the_second", {records({40}, 0), records({65, 3}, 2, 32)}},
    {"every_file_empty", {{}, {}}},
};

class several_files : public testing::TestWithParam<several_case> {};

TEST_P(several_files, read_as_one_file_of_their_concatenation) {
  const several_case &c = GetParam();
  scratch_dir dir;
  // Capturing starts before either unit is opened, so anything written to stderr up to the last
  // close fails the final check.
  stderr_capture quiet;
  ASSERT_EQ(open_parts(dir, unit, c.parts), 0);
  const std::string whole = dir.file("whole.acct");
  write_file(whole, concatenation(c.parts));
  ASSERT_EQ(kvdms_open_accounting(reference_unit, whole.c_str()), 0);

  const std::vector<read_record> expected = read_all(reference_unit);
  EXPECT_EQ(read_all(unit), expected);
  // Positions work across the files, in any order.
  for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
    // Going from the last record to the first, each seek goes back behind the point the previous
    // read reached, and so also from a later file into an earlier one.
    ASSERT_EQ(kvdms_seek(unit, it->position), 0) << it->position;
    const unsigned char *got = nullptr;
    std::int64_t length = 0;
    ASSERT_GE(kvdms_read_record(unit, &got, &length), 0);
    EXPECT_EQ(bytes(got, got + length), it->content) << it->position;
  }
  // The end position is the total length: 18 + 28 + 38 = 84 for two_files. Seeking to 84 is
  // allowed although no record starts there, 85 is refused. When every file is empty the end is 0,
  // and already 1 is refused.
  std::int64_t end = -1;
  ASSERT_EQ(kvdms_seek(reference_unit, 0), 0);
  read_all(reference_unit);
  kvdms_tell(reference_unit, &end);
  EXPECT_EQ(kvdms_seek(unit, end), 0);
  EXPECT_NE(kvdms_seek(unit, end + 1), 0);
  // Follows the refused seek, so it also shows that the unit is still usable after one.
  ASSERT_EQ(kvdms_rewind(unit), 0);
  EXPECT_EQ(read_all(unit), expected) << "after a rewind";
  EXPECT_EQ(kvdms_damaged_file(unit), -1);
  EXPECT_EQ(kvdms_close(unit), 0);
  EXPECT_EQ(kvdms_close(reference_unit), 0);
  EXPECT_EQ(quiet.take(), "");
}

INSTANTIATE_TEST_SUITE_P(cases, several_files, testing::ValuesIn(several_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(several_files, step_back_over_the_start_of_a_file) {
  scratch_dir dir;
  ASSERT_EQ(open_parts(dir, unit, {records({10}, 0), records({20}, 1)}), 0);
  const unsigned char *got = nullptr;
  std::int64_t length = 0;
  ASSERT_EQ(kvdms_read_record(unit, &got, &length), 0);
  ASSERT_EQ(kvdms_read_record(unit, &got, &length), 0);
  EXPECT_EQ(length, 20);
  // The unit stands at 46, after both records. The step must land on 18, which is the end of the
  // first file and the start of the second, and the next read must take the second file's record.
  ASSERT_EQ(kvdms_step_back(unit), 0);
  std::int64_t at = -1;
  ASSERT_EQ(kvdms_tell(unit, &at), 0);
  EXPECT_EQ(at, 18) << "the start of the second file";
  ASSERT_EQ(kvdms_read_record(unit, &got, &length), 0);
  EXPECT_EQ(length, 20);
  EXPECT_EQ(kvdms_close(unit), 0);
}

// Where the input ends early: the records that still come out, and the one
// problem heard, as "FILE KIND at OFFSET: CAUSE" with FILE the index of
// the part.
struct ending_case {
  const char *name;
  files parts;
  std::vector<std::int64_t> delivered;  // lengths of the records read
  std::size_t file;                     // the part the problem is in
  int kind;
  std::int64_t offset;  // in that part
  // Compared to the letter. An incomplete last record has an empty cause, so its line ends right
  // after the colon and the space.
  std::string cause;
};

void PrintTo(const ending_case &c, std::ostream *os) { *os << c.name; }

// A record of 1472 bytes, the largest the engine writes, cut after `kept`
// bytes of its frame: as a writer leaves it.
bytes cut_record(std::size_t kept) {
  bytes b;
  put_record(b, payload(format::largest_written_record, 7));
  // Keeping 700 leaves the head marker and 696 payload bytes, keeping 2 leaves half a head marker.
  // A count above the frame's size would append zero bytes, so callers stay within it.
  b.resize(kept);
  return b;
}

// The bytes of that record's frame from `from` on.
bytes rest_of_record(std::size_t from) {
  // Keeping the full frame length cuts nothing off. Thus cut_record(100) followed by
  // rest_of_record(100) is again one whole frame of 1480 bytes.
  const bytes whole = cut_record(2 * format::marker_size + format::largest_written_record);
  return bytes(whole.begin() + static_cast<std::ptrdiff_t>(from), whole.end());
}

// Must stay above the table: objects at namespace scope are initialised in the order they are
// defined, and the table's causes are built from this string.
const std::string another_follows = " (the file ends inside a record, and another file follows)";

// In the first case the offset is 28, just after the sound 20-byte record of the second file;
// counted through the joined input it would be 46. A frame cut off by its file's end is damage if
// a file with content follows, but only an incomplete last record if nothing or just empty files
// follow.
const ending_case ending_cases[] = {
    {"damage_in_the_middle_file",
     {records({10}, 0), records({20}, 1) + marker(8) + payload(8) + marker(9), records({30}, 2)},
     {10, 20},
     1,
     KVDMS_DAMAGE,
     28,
     "head and tail markers disagree"},
    {"damage_at_the_start_of_the_last",
     {records({10}, 0), marker(INT32_MIN) + payload(4)},
     {10},
     1,
     KVDMS_DAMAGE,
     0,
     "bad length marker"},
    {"record_being_written_before_the_next_file",
     {records({10}, 0) + cut_record(700), records({30}, 2)},
     {10},
     0,
     KVDMS_DAMAGE,
     18,
     "record length past end of file" + another_follows},
    {"head_cut_short_before_the_next_file",
     {records({10}, 0) + cut_record(2), records({30}, 2)},
     {10},
     0,
     KVDMS_DAMAGE,
     18,
     "truncated length marker" + another_follows},
    // Sound as one file, but a frame never spans two.
    {"record_split_between_two_files",
     {records({10}, 0) + cut_record(100), rest_of_record(100)},
     {10},
     0,
     KVDMS_DAMAGE,
     18,
     "record length past end of file" + another_follows},
    {"record_being_written_at_the_end_of_the_last",
     {records({10}, 0), records({20}, 1) + cut_record(700)},
     {10, 20},
     1,
     KVDMS_INCOMPLETE_LAST,
     28,
     ""},
    {"record_being_written_before_empty_files",
     {records({10}, 0) + cut_record(3), {}, {}},
     {10},
     0,
     KVDMS_INCOMPLETE_LAST,
     18,
     ""},
};

class several_files_ending : public testing::TestWithParam<ending_case> {};

TEST_P(several_files_ending, ends_the_whole_input_and_names_the_file) {
  const ending_case &c = GetParam();
  scratch_dir dir;
  problem_recorder heard;
  std::vector<std::string> paths;
  ASSERT_EQ(open_parts(dir, unit, c.parts, &paths), 0);
  // The second pass reads everything again after a rewind. It must deliver the same records
  // without the problem being reported again.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::int64_t> lengths;
    for (const read_record &r : read_all(unit))
      lengths.push_back(static_cast<std::int64_t>(r.content.size()));
    EXPECT_EQ(lengths, c.delivered) << "pass " << pass;
    ASSERT_EQ(kvdms_rewind(unit), 0);
  }
  // The whole text heard is compared, so a second report from either pass would make it too long.
  EXPECT_EQ(heard.take(), "unit " + std::to_string(unit) + " (" + paths[c.file] + ") " +
                              std::to_string(c.kind) + " at " + std::to_string(c.offset) + ": " +
                              c.cause + "\n")
      << "told once";
  // Only damage gives a file index and a close that fails. After an incomplete last record the
  // index is -1 and the close returns 0.
  const bool damage = c.kind == KVDMS_DAMAGE;
  EXPECT_EQ(kvdms_damaged_file(unit), damage ? static_cast<std::int64_t>(c.file) : -1);
  EXPECT_EQ(kvdms_close(unit) != 0, damage);
}

INSTANTIATE_TEST_SUITE_P(cases, several_files_ending, testing::ValuesIn(ending_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The unit looks at a file's size when it moves into that file.
TEST(several_files, a_later_file_cut_short_while_open_ends_the_input_in_it) {
#ifdef _WIN32
  GTEST_SKIP() << "a mapped file cannot be cut short here";
#endif
  constexpr std::size_t frame = 4096;
  bytes second;
  // The payload is 8 bytes short of 4096, so each record fills exactly 4096 bytes with its markers
  // and record k starts at k * 4096.
  for (unsigned k = 0; k < 12; ++k) put_record(second, payload(frame - 8, k));
  scratch_dir dir;
  problem_recorder heard;
  std::vector<std::string> paths;
  ASSERT_EQ(open_parts(dir, unit, {records({10, 20}, 0), second}, &paths), 0);
  // The cut comes after the open and before the first read, while the unit is still in the first
  // file. The new length is 12388: three whole frames, then 100 bytes of the fourth, which starts
  // at 12288.
  std::filesystem::resize_file(paths[1], 3 * frame + 100);
  std::vector<std::int64_t> lengths;
  for (const read_record &r : read_all(unit))
    lengths.push_back(static_cast<std::int64_t>(r.content.size()));
  const auto f = static_cast<std::int64_t>(frame - 8);
  EXPECT_EQ(lengths, (std::vector<std::int64_t>{10, 20, f, f, f}));
  // Although this is the last file, the cut counts as damage and not as an incomplete last record,
  // because the file shrank after it was opened.
  EXPECT_EQ(heard.take(), "unit " + std::to_string(unit) + " (" + paths[1] + ") " +
                              std::to_string(KVDMS_DAMAGE) + " at " + std::to_string(3 * frame) +
                              ": file cut short to " + std::to_string(3 * frame + 100) +
                              " bytes while being read\n");
  EXPECT_EQ(kvdms_damaged_file(unit), 1);
  EXPECT_NE(kvdms_close(unit), 0);
}

TEST(several_files, a_file_that_cannot_be_opened_is_named_by_its_number) {
  scratch_dir dir;
  problem_recorder heard;
  write_file(dir.file("a.acct"), records({10}, 0));
  const std::string missing = dir.file("missing.acct");
  const std::string a = dir.file("a.acct");
  const char *paths[] = {a.c_str(), a.c_str(), missing.c_str()};
  // The result counts files from 1, so 3 means the third path. kvdms_damaged_file counts from 0.
  EXPECT_EQ(kvdms_open_accounting_files(unit, paths, 3), 3);
  // The cause in the system's words.
  const std::string said = heard.take();
  const std::string start = "unit " + std::to_string(unit) + " (" + missing + ") " +
                            std::to_string(KVDMS_FAILURE) + " at -1: ";
  // Searching backwards from position 0 can match only there, which makes this a test for the
  // prefix. The offset of -1 stands for no position in the file.
  EXPECT_EQ(said.rfind(start, 0), 0u) << said;
  // The prefix and the newline alone are not enough; at least one character of cause must stand
  // between them.
  EXPECT_GT(said.size(), start.size() + 1) << said;
  const unsigned char *got = nullptr;
  std::int64_t length = 0;
  EXPECT_EQ(kvdms_read_record(unit, &got, &length), -1) << "the unit is not open";
  EXPECT_NE(kvdms_close(unit), 0);
}

TEST(several_files, no_file_or_a_null_path_is_refused) {
  const char *one[] = {nullptr};
  // Refused arguments give -1, not the number of the path: a null first path is not reported as
  // file 1.
  EXPECT_EQ(kvdms_open_accounting_files(unit, one, 1), -1);
  EXPECT_EQ(kvdms_open_accounting_files(unit, one, 0), -1);
  EXPECT_EQ(kvdms_open_accounting_files(unit, nullptr, 1), -1);
}

// What the first frame of each file says, before anything is read.
struct start_case {
  const char *name;
  bytes content;
  bool accounting;
};

void PrintTo(const start_case &c, std::ostream *os) { *os << c.name; }

bytes text(const std::string &t) { return bytes(t.begin(), t.end()); }

// Only the beginning counts, so damage after a sound first record still passes. A length past the
// file's end does not decide by itself: the cut record says 1472 in a file of 300 bytes and
// passes, whereas "Dear" read as a marker would say 1918985540 and does not.
const start_case start_cases[] = {
    {"empty", {}, true},
    {"records", records({10, 20}, 0), true},
    {"a_record_being_written", cut_record(300), true},
    {"damage_after_a_record", records({10}, 0) + marker(8), true},
    {"text", text("Dear operator,\nthe runs of March are attached.\n"), false},
    {"json_lines", text("{\"index\":0,\"offset\":0}\n"), false},
    {"png_header", bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}, false},
    {"xz_magic", bytes{0xfd, '7', 'z', 'X', 'Z', 0, 0, 4, 0xe6, 0xd6, 0xb4, 0x46}, false},
};

class file_start : public testing::TestWithParam<start_case> {};

TEST_P(file_start, tells_whether_the_file_begins_as_an_accounting_file) {
  const start_case &c = GetParam();
  scratch_dir dir;
  // The content under test is the second file, so the check has to look at a file the unit has not
  // yet moved into.
  ASSERT_EQ(open_parts(dir, unit, {records({10}, 0), c.content}), 0);
  const unsigned char *head = nullptr;
  std::int64_t length = -1;
  EXPECT_EQ(kvdms_check_file_start(unit, 0, &head, &length), 0);
  EXPECT_EQ(kvdms_check_file_start(unit, 1, &head, &length), c.accounting ? 0 : 1);
  if (!c.accounting) {
    // The contents refused here are all shorter than the 512-byte limit on the head, so the head
    // must equal the whole file.
    EXPECT_EQ(bytes(head, head + length), c.content) << "its first bytes";
  }
  EXPECT_EQ(kvdms_check_file_start(unit, 2, &head, &length), -1) << "no third file";
  EXPECT_EQ(kvdms_check_file_start(unit, -1, &head, &length), -1);
  // The unit has not moved.
  const unsigned char *got = nullptr;
  std::int64_t got_length = 0;
  ASSERT_EQ(kvdms_read_record(unit, &got, &got_length), 0);
  EXPECT_EQ(got_length, 10);
  kvdms_close(unit);
}

INSTANTIATE_TEST_SUITE_P(cases, file_start, testing::ValuesIn(start_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(file_start, the_head_is_at_most_512_bytes) {
  scratch_dir dir;
  ASSERT_EQ(open_parts(dir, unit, {text(std::string(5000, 'x'))}), 0);
  const unsigned char *head = nullptr;
  std::int64_t length = -1;
  EXPECT_EQ(kvdms_check_file_start(unit, 0, &head, &length), 1);
  EXPECT_EQ(length, 512);
  EXPECT_EQ(kvdms_check_file_start(unit + 100, 0, &head, &length), -1) << "no such unit";
  kvdms_close(unit);
}

}  // namespace
}  // namespace zacc::platform_test
