// salvage: the clean file of a damaged one and its dropped ranges; check
// listing every damaged range.
#include <gtest/gtest.h>

#include "acct_test_support.h"
#include "common/sample_records.h"

namespace zacc::acct_test {
namespace {

// Seven 136-byte frames of short records with two of them broken: the head
// of the second (bytes 136 to 271) and the fifth, cut short by 20 bytes
// (bytes 544 to 659 then).
struct damaged_seven {
  std::vector<tools::record_builder> records;
  std::vector<unsigned char> bytes;
};

damaged_seven make_damaged_seven() {
  damaged_seven d;
  for (const char *id : {"A", "B", "C", "D", "E", "F", "G"})
    d.records.push_back(tools::short_record(id));
  d.bytes = framed(d.records);
  d.bytes[136] ^= 0x01;
  d.bytes.erase(d.bytes.begin() + 544 + 50, d.bytes.begin() + 544 + 70);
  return d;
}

TEST(AcctSalvage, WritesTheRecordsAroundTheDamageAndListsWhatWasDropped) {
  scratch_dir dir;
  const damaged_seven d = make_damaged_seven();
  const std::string in = dir.file("damaged.acct"), out = dir.file("clean.acct");
  write_bytes(in, d.bytes);
  const run_result r = run_tool(dir, {"salvage", in, "-o", out});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zacc-acct: " + in + ": dropped bytes 136 to 271 (136 bytes)\n" + "zacc-acct: " +
                       in + ": dropped bytes 544 to 659 (116 bytes)\n" + "zacc-acct: " + in +
                       ": 5 records recovered; 252 bytes dropped in 2 ranges\n");
  EXPECT_EQ(read_bytes(out),
            framed({d.records[0], d.records[2], d.records[3], d.records[5], d.records[6]}));
  // The clean file is sound.
  const run_result again = run_tool(dir, {"check", out});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("records: 5\n"), std::string::npos) << again.out;
}

TEST(AcctSalvage, CopiesASoundFileAsItIsAndExitsZero) {
  scratch_dir dir;
  const std::string in = dir.file("sound.acct"), out = dir.file("copy.acct");
  // With a record split into subrecords, and one being written at the end.
  auto bytes = framed({tools::short_record("A"), tools::full_record(1, 2, 2024)}, 1000);
  auto last = framed({tools::short_record("B")});
  last.resize(60);
  std::vector<unsigned char> with_last = bytes;
  with_last.insert(with_last.end(), last.begin(), last.end());
  write_bytes(in, with_last);
  const run_result r = run_tool(dir, {"salvage", in, "-o", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "zacc-acct: " + in + ": incomplete last record at byte offset " +
                       std::to_string(bytes.size()) + " (a run still being written); left out\n");
  EXPECT_EQ(read_bytes(out), bytes);
}

TEST(AcctSalvage, ReadsStandardInputAndRefusesACompressedFileByName) {
  scratch_dir dir;
  const damaged_seven d = make_damaged_seven();
  const std::string in = dir.file("damaged.acct"), out = dir.file("clean.acct");
  write_bytes(in, d.bytes);
  const run_result r = run_tool(dir, {"salvage", "-", "-o", out}, in);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("zacc-acct: standard input: dropped bytes 136 to 271 (136 bytes)\n"),
            std::string::npos)
      << r.err;
  const std::string gz = dir.file("file.gz");
  write_bytes(gz, {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0});
  const run_result c = run_tool(dir, {"salvage", gz, "-o", dir.file("none.acct")});
  EXPECT_EQ(c.status, 2);
  EXPECT_EQ(c.err, "zacc-acct: " + gz + ": gzip-compressed; give its content on standard input: " +
                       "gzip -dc " + gz + " | zacc-acct salvage - -o OUT\n");
  EXPECT_FALSE(fs::exists(dir.file("none.acct")));
}

TEST(AcctCheck, ListsEveryDamagedRangeOfEveryFile) {
  scratch_dir dir;
  const damaged_seven d = make_damaged_seven();
  const std::string first = dir.file("first.acct"), second = dir.file("second.acct");
  write_bytes(first, framed({tools::short_record("S")}));
  write_bytes(second, d.bytes);
  const run_result r = run_tool(dir, {"check", first, second});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zacc-acct: " + second +
                       ": damaged record frame at byte offset 136: head and tail markers "
                       "disagree\n");
  EXPECT_NE(r.out.find("records: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nframes: damaged record frame at byte offset 136: head and tail markers "
                       "disagree\ndamaged: " +
                       second + ": bytes 136 to 271 (136 bytes)\ndamaged: " + second +
                       ": bytes 544 to 659 (116 bytes)\n"),
            std::string::npos)
      << r.out;
}

// usage --salvage: the figures of the records around the damage, in two
// files, equal to those of one file without the records it broke.
TEST(AcctUsageSalvage, FiguresOfEveryRecordAroundTheDamage) {
  scratch_dir dir;
  std::vector<tools::record_builder> runs;
  for (int k = 0; k < 12; ++k) {
    auto r = tools::full_record(1 + k % 12, 1 + k, 2024);
    r.text(format::f_account_no, "A" + std::to_string(k % 3));
    r.real(format::f_sp_cpu_seconds, 10.0 * (k + 1));
    runs.push_back(r);
  }
  const std::vector<tools::record_builder> first(runs.begin(), runs.begin() + 6),
      second(runs.begin() + 6, runs.end());
  std::vector<unsigned char> jan = framed(first), feb = framed(second);
  const std::size_t frame = jan.size() / 6;
  jan[2 * frame + 1] ^= 0x40;  // the third record's length marker
  feb.erase(feb.begin() + static_cast<std::ptrdiff_t>(frame + 30),
            feb.begin() + static_cast<std::ptrdiff_t>(2 * frame + 100));  // into the 9th
  write_bytes(dir.file("jan.acct"), jan);
  write_bytes(dir.file("feb.acct"), feb);
  std::vector<tools::record_builder> kept = runs;
  kept.erase(kept.begin() + 7, kept.begin() + 9);
  kept.erase(kept.begin() + 2);
  write_bytes(dir.file("kept.acct"), framed(kept));
  const std::vector<std::string> shape{"--by", "account", "--per", "month", "-P"};
  std::vector<std::string> want_args{"usage", dir.file("kept.acct")};
  want_args.insert(want_args.end(), shape.begin(), shape.end());
  const run_result want = run_tool(dir, want_args);
  ASSERT_EQ(want.status, 0) << want.err;
  std::vector<std::string> got_args{"usage", dir.file("jan.acct"), dir.file("feb.acct"),
                                    "--salvage"};
  got_args.insert(got_args.end(), shape.begin(), shape.end());
  const run_result got = run_tool(dir, got_args);
  EXPECT_EQ(got.status, 2) << got.err;
  EXPECT_EQ(got.out, want.out);
  const std::vector<std::string> lines = lines_of(got.err);
  ASSERT_EQ(lines.size(), 3u) << got.err;
  EXPECT_EQ(lines[0].find("zacc-acct: " + dir.file("jan.acct") + ": dropped bytes " +
                          std::to_string(2 * frame) + " to " + std::to_string(3 * frame - 1)),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].find("zacc-acct: " + dir.file("feb.acct") + ": dropped bytes " +
                          std::to_string(frame) + " to "),
            0u)
      << lines[1];
  EXPECT_EQ(lines[2].find("zacc-acct: read past damage: "), 0u) << lines[2];
}

}  // namespace
}  // namespace zacc::acct_test
