// check: counts of a sound file, and the damaged frame of a broken one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acct_test_support.h"
#include "common/sample_records.h"

namespace zacc::acct_test {
namespace {

using namespace format;

// The ten records are chosen so that the kinds add up: 5 full, 3 short and 2 truncated make 10.
// The longer record and the two unclassified ones are counted a second time, since they are also
// among the 5 full ones.
TEST(AcctCheck, CountsEachKindOfRecordInASoundFile) {
  scratch_dir dir;
  const std::string file = dir.file("mixed.acct");
  // Type code 7 alone and edit flag 2 alone each make a record unclassified, while code 10 with
  // edit flag 5 does not. The record cut to 170 bytes counts as truncated and adds nothing to the
  // unclassified total.
  ASSERT_TRUE(tools::write_file(
      file,
      {
          tools::full_record(1, 1, 2024),
          tools::full_record(1, 1, 2024).integer(f_run_type_code, 7),  // unclassified
          tools::full_record(1, 1, 2024).integer(f_edit_flag, 2),      // unclassified
          tools::full_record(1, 1, 2024).integer(f_run_type_code, 10).integer(f_edit_flag, 5),
          tools::full_record(1, 1, 2024).resize(1600),                             // longer
          tools::full_record(1, 1, 2024).resize(300),                              // truncated
          tools::full_record(1, 1, 2024).integer(f_run_type_code, 3).resize(170),  // truncated,
                                                                                   // no code
          tools::short_record("X"),
          tools::full_record(1, 1, 2024).integer(f_record_kind, 2),  // short
          tools::record_builder(50),                                 // short
      }));
  const run_result r = run_tool(dir, {"check", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole report is compared, so the order of its lines matters too. The byte count is the
  // size of the file on disk, which includes the frame markers and not just the record data.
  EXPECT_EQ(r.out,
            "records: 10\nfull: 5\nshort: 3\ntruncated: 2\nlonger: 1\nunclassified: 2\n"
            "bytes: " +
                std::to_string(fs::file_size(file)) + "\nframes: sound\n");
}

// Each tail is put behind the two sound records, so the bad frame begins at 2 * (4 + 128 + 4) =
// 272.
struct damaged_file {
  const char *name;
  std::vector<unsigned char> tail;  // after two sound 128-byte records (272 bytes)
  bool sound_after;                 // a sound record follows, which must not be reached
  const char *reason;
};

// The cut record claims 1472 bytes but brings 100. The sound record behind it supplies the rest,
// so the tail marker is looked for 1372 bytes into that record's frame and disagrees. The negative
// marker stands for 1000000 bytes, far past the end.
TEST(AcctCheck, NamesTheFirstDamagedFrame) {
  std::vector<unsigned char> mismatch;
  append_marker(mismatch, 8);
  mismatch.insert(mismatch.end(), 8, 0);
  append_marker(mismatch, 9);
  std::vector<unsigned char> cut;
  append_marker(cut, 1472);
  cut.insert(cut.end(), 100, 0);
  std::vector<unsigned char> negative;
  append_marker(negative, -1000000);
  const std::vector<damaged_file> cases{
      {"stray bytes", {0, 0}, true, "record length past end of file"},
      {"markers differ", mismatch, true, "head and tail markers disagree"},
      {"cut record", cut, true, "head and tail markers disagree"},
      {"continued beyond the file", negative, true, "record length past end of file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The directory is named after the test, so two of these alive at once would be the same
    // directory. Each pass must drop its own before the next is made.
    scratch_dir dir;
    const std::string file = dir.file("damaged.acct");
    auto bytes = framed({tools::short_record("A"), tools::short_record("B")});
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    // Without a record behind them, stray bytes or a cut frame at the end would count as an
    // incomplete last record, which gives status 0 instead of 2.
    if (c.sound_after) {
      const auto after = framed({tools::full_record(1, 1, 2024)});
      bytes.insert(bytes.end(), after.begin(), after.end());
    }
    write_bytes(file, bytes);
    const run_result r = run_tool(dir, {"check", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zacc-acct: " + file +
                         ": damaged record frame at byte offset 272: " + c.reason + "\n");
    // The count stops at 2 although a sound record follows: the tool does not look for the next
    // good frame after a bad one.
    EXPECT_NE(r.out.find("records: 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frames: damaged record frame at byte offset 272: "), std::string::npos);
  }
}

// A file of no bytes has no frame to find fault with, so it gives zero records and status 0 rather
// than an input error.
TEST(AcctCheck, EmptyFileIsSound) {
  scratch_dir dir;
  const std::string file = dir.file("empty.acct");
  write_bytes(file, {});
  const run_result r = run_tool(dir, {"check", file});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("records: 0\n"), std::string::npos);
}

TEST(AcctCheck, ReadsStandardInputForADash) {
  scratch_dir dir;
  const std::string file = dir.file("two.acct");
  ASSERT_TRUE(tools::write_file(file, {tools::short_record("A"), tools::full_record(1, 1, 1)}));
  // The file reaches the tool as its standard input, not by name; the argument list holds just the
  // dash.
  const run_result r = run_tool(dir, {"check", "-"}, file);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("records: 2\nfull: 1\nshort: 1\n"), std::string::npos);
}

}  // namespace
}  // namespace zacc::acct_test

namespace zacc::acct_test {
namespace {

// A last frame cut as a record being written is told apart from damage.
TEST(AcctCheck, TellsAnIncompleteLastRecordFromDamage) {
  // The whole frame is 4 + 1472 + 4 = 1480 bytes. The cuts leave half the head marker, the head
  // with 700 data bytes, and 1479 bytes, where one byte of the tail marker is lacking.
  for (const std::size_t kept : {std::size_t{2}, std::size_t{4 + 700}, std::size_t{4 + 1472 + 3}}) {
    SCOPED_TRACE(kept);
    scratch_dir dir;
    const std::string file = dir.file("live.acct");
    auto bytes = framed({tools::short_record("A"), tools::short_record("B")});
    auto last = framed({tools::full_record(1, 1, 2024)});
    last.resize(kept);
    bytes.insert(bytes.end(), last.begin(), last.end());
    write_bytes(file, bytes);
    const run_result r = run_tool(dir, {"check", file});
    // The status stays 0 although standard error has a line, so a caller who wants to know about
    // the cut has to read the message or the report.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("records: 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frames: incomplete last record at byte offset 272\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "zacc-acct: " + file +
                         ": incomplete last record at byte offset 272 (a run still being "
                         "written); the output covers the records before it\n");
  }
}

}  // namespace
}  // namespace zacc::acct_test
