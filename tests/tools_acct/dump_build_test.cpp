// dump then build gives back the file byte for byte, whatever the records
// hold; build rejects bad lines with the line number and leaves no output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "acct_test_support.h"
#include "common/sample_records.h"

namespace zacc::acct_test {
namespace {

using namespace format;
using tools::record_builder;

// Records that a plain field-by-field dump would get wrong.
std::vector<record_builder> awkward_records() {
  // The tests below pick records by their position here, such as j[9], or lines[9] for record 8
  // under the CSV header. Add new ones at the end, or those numbers have to move.
  std::vector<record_builder> v;
  // Quotes and a backslash need escaping in JSON, and quotes and the comma need it in CSV.
  v.push_back(tools::full_record(1, 2, 2024)
                  .text(f_logon_id, "SMITH \"Q\\\"")
                  .text(f_user_name, "J, SMITH"));
  // Negative zero compares equal to zero, so losing its sign shows in the bytes or through signbit
  // and not through ==.
  v.push_back(tools::short_record("JONES", "01/02/2024", "10:11:12").real(s_short_value, -0.0));
  // Cut inside characteristics, record_kind 1: a truncated full record.
  v.push_back(tools::full_record(2, 3, 2024).element(f_characteristics, 3, 77).resize(470));
  // Too short to hold record_kind.
  v.push_back(tools::full_record(2, 3, 2024).resize(60));
  // A record of no bytes still has its two markers in the file and must come back as a record.
  v.push_back(record_builder(0));
  // Seven bytes hold no whole field, so all of them have to travel as extra bytes.
  v.push_back(record_builder(7).byte(3, 0xff));
  // Longer than the full layout.
  v.push_back(tools::full_record(3, 4, 2024).resize(1500).byte(1499, 0x5a));
  // record_kind 0 at full length: read in the short layout.
  v.push_back(tools::full_record(3, 4, 2024).integer(f_record_kind, 0));
  // Text words with non-printable bytes and non-blank last four bytes.
  v.push_back(tools::full_record(4, 5, 2024)
                  .raw_text(f_account_no, std::string("AB\x01\xff"
                                                      "    "
                                                      "CDEFGHIJ",
                                                      16))
                  .raw_text(f_run_id, std::string("\0\0\0\0\0\0\0\0", 8)));
  // Reals a JSON number cannot carry, and ones that need every digit.
  record_builder reals = tools::full_record(5, 6, 2024);
  // NaN and infinity have no JSON number. 0.1 + 0.2 is 0.30000000000000004 and is lost if fewer
  // digits are printed, and the largest 64-bit integer would be rounded if it passed through a
  // double.
  reals.real(f_it_cpu_seconds, std::numeric_limits<double>::quiet_NaN())
      .real(f_sp_cpu_seconds, -std::numeric_limits<double>::infinity())
      .real(f_vfru_used, 0.1 + 0.2)
      .real(f_spare_real, -0.0)
      .element_real(f_resource_units, 0, 0.1)
      .element_real(f_resource_units, 1, std::numeric_limits<float>::denorm_min())
      .element_real(f_resource_units, 2, std::numeric_limits<float>::max())
      .element_real(f_resource_units, 3, -0.0)
      .element(f_resource_usage, 99, -32768)
      .element(f_characteristics, 39, std::numeric_limits<std::int64_t>::min())
      .integer(f_host_word, std::numeric_limits<std::int64_t>::max());
  v.push_back(reals);
  // The NaN gets a record of its own because one such element turns the whole array into hex. In
  // the record before, the array must stay a list of numbers.
  record_builder nan_units = tools::full_record(5, 6, 2024);
  nan_units.element_real(f_resource_units, 50, std::nanf(""));
  v.push_back(nan_units);
  // Arbitrary bytes everywhere.
  record_builder noise(full_record_size);
  // The factor 131 is odd, so any 256 bytes in a row take each byte value once, newlines, quotes
  // and NULs included.
  for (std::size_t i = 0; i < noise.size(); ++i) {
    noise.byte(i, static_cast<unsigned char>(i * 131 + 7));
  }
  // Set after the loop, which would overwrite it; it makes the noise be read in the full layout.
  noise.integer(f_record_kind, 1);
  v.push_back(noise);
  return v;
}

// Both dump forms go both ways: build takes the CSV as it takes the JSON
// lines.
void expect_round_trip(const scratch_dir &dir, const std::string &file) {
  // The name serves as the option value and as the file suffix. build gets no option that tells it
  // which of the two forms it is reading.
  for (const std::string format : {"jsonl", "csv"}) {
    SCOPED_TRACE(format);
    const std::string dump = dir.file("dump." + format);
    const std::string rebuilt = dir.file("rebuilt-" + format + ".acct");
    const run_result dumped = run_tool(dir, {"dump", file, "--format", format});
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    {
      // Binary mode keeps newlines as the tool wrote them, and the block closes the stream so that
      // the dump is complete on disk before build opens it.
      std::ofstream out(dump, std::ios::binary);
      out << dumped.out;
    }
    const run_result built = run_tool(dir, {"build", dump, "-o", rebuilt});
    ASSERT_EQ(built.status, 0) << built.err;
    // The files are compared with their markers, so the framing has to come back as well as the
    // records.
    EXPECT_EQ(read_bytes(rebuilt), read_bytes(file));
  }
}

TEST(AcctDumpBuild, AwkwardRecordsComeBackByteForByte) {
  scratch_dir dir;
  const std::string file = dir.file("awkward.acct");
  ASSERT_TRUE(tools::write_file(file, awkward_records()));
  expect_round_trip(dir, file);
}

TEST(AcctDumpBuild, GeneratedFileComesBackByteForByte) {
  scratch_dir dir;
  const std::string file = dir.file("generated.acct");
  // The fixed seed makes a failure repeatable, and the 3000 records cover what ordinary data looks
  // like beside the hand-made cases.
  ASSERT_EQ(
      run_tool(dir, {"generate", "--records", "3000", "--ids", "40", "--seed", "11", "-o", file})
          .status,
      0);
  expect_round_trip(dir, file);
}

TEST(AcctDumpBuild, DumpLinesDescribeEachRecord) {
  scratch_dir dir;
  const std::string file = dir.file("awkward.acct");
  const auto records = awkward_records();
  ASSERT_TRUE(tools::write_file(file, records));
  const run_result r = run_tool(dir, {"dump", file});
  ASSERT_EQ(r.status, 0);
  const auto lines = lines_of(r.out);
  // Must stop the test on failure, since the checks below index into the lines.
  ASSERT_EQ(lines.size(), records.size());
  std::vector<nlohmann::json> j;
  for (const auto &l : lines) j.push_back(nlohmann::json::parse(l));

  EXPECT_EQ(j[0]["index"], 0);
  EXPECT_EQ(j[0]["layout"], "full");
  EXPECT_EQ(j[0]["logon_id"], "SMITH \"Q\\\"");
  EXPECT_EQ(j[0]["run_type_code"], 1);
  // A text field of blanks is dumped as an empty string, not left out.
  EXPECT_EQ(j[0]["input_file_name"], "");
  // The record fills the full layout exactly, so no bytes are left over, and a field of the other
  // layout must not appear.
  EXPECT_FALSE(j[0].contains("extra"));
  EXPECT_FALSE(j[0].contains("short_value"));

  // Offsets count bytes of the file, markers included: the first record takes 4 + 1472 + 4 = 1480.
  EXPECT_EQ(j[1]["offset"], 1480);
  EXPECT_EQ(j[1]["layout"], "short");
  EXPECT_EQ(j[1]["time_text"], "10:11:12");
  EXPECT_EQ(j[1]["length"], 128);
  EXPECT_TRUE(std::signbit(j[1]["short_value"].get<double>()));

  // Truncated full record: fields up to host_word whole, the rest raw.
  EXPECT_EQ(j[2]["layout"], "full");
  EXPECT_TRUE(j[2].contains("host_word"));
  EXPECT_FALSE(j[2].contains("characteristics"));
  // The whole fields end at byte 432, so 470 - 432 = 38 bytes remain, written as 76 hex digits.
  // The cut field is not dumped in part.
  EXPECT_EQ(j[2]["extra"].get<std::string>().size(), 2 * (470 - 432));

  // The kind cannot be read from 60 bytes, and the short layout is what such a record falls back
  // to.
  EXPECT_EQ(j[3]["layout"], "short");  // no record_kind in 60 bytes
  EXPECT_TRUE(j[3].contains("logon_id"));
  EXPECT_FALSE(j[3].contains("short_word_2"));
  EXPECT_EQ(j[4]["length"], 0);
  // Byte 3 was set to ff and the others are zero; two digits per byte keep the leading zeros.
  EXPECT_EQ(j[5]["extra"], "000000ff000000");
  // 1500 - 1472 = 28 bytes lie behind the full layout.
  EXPECT_EQ(j[6]["extra"].get<std::string>().size(), 2 * 28);
  EXPECT_EQ(j[7]["layout"], "short");
  // Read in the short layout, the record has 1472 - 128 = 1344 bytes beyond its fields, and they
  // must be kept too.
  EXPECT_EQ(j[7]["extra"].get<std::string>().size(), 2 * (1472 - 128));

  // Each 8-byte word shows its first four bytes as text. The last four should be blanks but hold
  // GHIJ here, so the text alone could not restore the field and hex carries all 16 bytes.
  EXPECT_EQ(j[8]["account_no"]["hex"], "414201ff20202020434445464748494a");
  // The two bytes that cannot be printed appear as question marks, so this text is for reading and
  // does not give the field back.
  EXPECT_EQ(j[8]["account_no"]["text"], "AB??CDEF");
  EXPECT_EQ(j[8]["run_id"]["hex"], "00000000000000002020202020202020");

  EXPECT_EQ(j[9]["it_cpu_seconds"]["hex"].get<std::string>().size(), 16u);
  EXPECT_TRUE(j[9]["sp_cpu_seconds"].contains("hex"));
  // Exact equality is meant: the printed digits have to give back the same double.
  EXPECT_EQ(j[9]["vfru_used"].get<double>(), 0.1 + 0.2);
  // The element is a 4-byte float read from JSON as a double, so it is narrowed before the
  // comparison; as a double it need not equal 0.1f.
  EXPECT_EQ(static_cast<float>(j[9]["resource_units"][0].get<double>()), 0.1f);
  EXPECT_TRUE(j[9]["resource_units"].is_array());
  // 100 floats of 4 bytes at two digits each give 800 digits, so one NaN puts the whole array into
  // hex.
  EXPECT_EQ(j[10]["resource_units"]["hex"].get<std::string>().size(), 800u);
}

TEST(AcctDumpBuild, CsvHasOneRowPerRecordUnderOneHeader) {
  scratch_dir dir;
  const std::string file = dir.file("awkward.acct");
  ASSERT_TRUE(tools::write_file(file, awkward_records()));
  const run_result r = run_tool(dir, {"dump", "--format", "csv", file});
  ASSERT_EQ(r.status, 0);
  const auto lines = lines_of(r.out);
  // One more than the records, for the header. The noise record holds newline bytes, so the count
  // also shows that none of them reaches the output raw.
  ASSERT_EQ(lines.size(), awkward_records().size() + 1);
  EXPECT_EQ(lines[0].rfind("index,offset,length,layout,logon_id,account_no,", 0), 0u);
  EXPECT_NE(lines[0].find(",short_word_1,short_word_2,short_word_3,short_value,extra"),
            std::string::npos);
  // Quotes within a quoted field are doubled, while the backslash has no special meaning in CSV
  // and stays as it is.
  EXPECT_EQ(lines[1].rfind("0,0,1472,full,\"SMITH \"\"Q\\\"\"\",", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(",\"J, SMITH\","), std::string::npos);
  // Columns of the full layout stay empty in a short record's row, so both layouts share one
  // header.
  EXPECT_EQ(lines[2].rfind("1,1480,128,short,JONES,,,,,,,01/02/2024,10:11:12,", 0), 0u) << lines[2];
  EXPECT_NE(lines[9].find(",hex:414201ff"), std::string::npos);
}

// Cells that a spreadsheet would run: as they are by default (build reads
// them back), after a ' with --csv-for-spreadsheets; numbers never change.
TEST(AcctDumpBuild, FormulaLikeTextIsGuardedOnlyForSpreadsheets) {
  scratch_dir dir;
  const std::string file = dir.file("formulas.acct");
  ASSERT_TRUE(tools::write_file(file, {tools::full_record(1, 2, 2024)
                                           .text(f_logon_id, "=1+2")
                                           .text(f_user_name, "@SUM(A1)")
                                           .text(f_account_no, "-2+3")
                                           .text(f_project_name, "+CMD, X")
                                           .real(f_it_cpu_seconds, -1.5)}));
  const run_result data = run_tool(dir, {"dump", "--format", "csv", file});
  const run_result sheet =
      run_tool(dir, {"dump", "--format", "csv", "--csv-for-spreadsheets", file});
  ASSERT_EQ(data.status, 0) << data.err;
  ASSERT_EQ(sheet.status, 0) << sheet.err;
  const std::string row = lines_of(data.out).at(1), guarded = lines_of(sheet.out).at(1);
  for (const auto &[plain, shown] : {std::pair{",=1+2,", ",'=1+2,"},
                                     {",@SUM(A1),", ",'@SUM(A1),"},
                                     {",-2+3,", ",'-2+3,"},
                                     {",\"+CMD, X\",", ",\"'+CMD, X\","}}) {
    EXPECT_NE(row.find(plain), std::string::npos) << row;
    EXPECT_NE(guarded.find(shown), std::string::npos) << guarded;
  }
  EXPECT_NE(guarded.find(",-1.5,"), std::string::npos) << "a negative number stays a number";
  EXPECT_EQ(guarded.find("'-1.5"), std::string::npos);

  const run_result refused = run_tool(dir, {"dump", "--csv-for-spreadsheets", file});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("goes with --format csv"), std::string::npos) << refused.err;
}

TEST(AcctDumpBuild, DumpOfADamagedFileKeepsTheRecordsBeforeTheDamage) {
  scratch_dir dir;
  const std::string file = dir.file("cut.acct");
  auto bytes = framed({tools::full_record(1, 1, 2024), tools::full_record(1, 2, 2024)});
  // The second frame keeps 1380 of its 1480 bytes. Its tail marker is looked for at 1480 + 4 +
  // 1472 = 2956, which is 96 bytes into the frame appended next, and so disagrees.
  bytes.resize(bytes.size() - 100);
  // A record after the cut one: damage, not a record being written.
  const auto after = framed({tools::full_record(1, 3, 2024)});
  bytes.insert(bytes.end(), after.begin(), after.end());
  write_bytes(file, bytes);
  const run_result r = run_tool(dir, {"dump", file});
  EXPECT_EQ(r.status, 2);
  // The record before the bad frame is still printed although the status is 2.
  EXPECT_EQ(lines_of(r.out).size(), 1u);
  EXPECT_EQ(r.err, "zacc-acct: " + file +
                       ": damaged record frame at byte offset 1480: head and tail markers "
                       "disagree\n");
}

TEST(AcctDumpBuild, HandWrittenLinesNeedOnlyTheFieldsTheySet) {
  scratch_dir dir;
  const std::string in = dir.file("in.jsonl");
  {
    std::ofstream out(in);
    // The empty line between the two records must be skipped and not taken as bad JSON or as an
    // empty record.
    out << R"({"layout":"full","record_kind":1,"account_no":"A1","run_year":2024})"
        << "\n\n"
        << R"({"layout":"short","logon_id":"X","extra":"0102"})"
        << "\n";
  }
  const std::string file = dir.file("out.acct");
  ASSERT_EQ(run_tool(dir, {"build", in, "-o", file}).status, 0);
  // Fields that the line does not set must come out as a new record_builder leaves them, so the
  // expected record sets just the three named ones.
  record_builder full(full_record_size);
  full.integer(f_record_kind, 1).text(f_account_no, "A1").integer(f_run_year, 2024);
  // The short line gives no length, so its two extra bytes lengthen the record from 128 to 130 and
  // land at bytes 128 and 129.
  record_builder shorter(short_record_size + 2);
  shorter.text(s_logon_id, "X").byte(128, 1).byte(129, 2);
  EXPECT_EQ(read_bytes(file), framed({full, shorter}));
}

// The line is a std::string and not a C string because one case has a NUL in it.
struct bad_line {
  std::string line;
  const char *message;  // after "FILE:2: "
};

TEST(AcctDumpBuild, BadLinesAreNamedAndLeaveNoOutput) {
  // Columns count from 1: the first line ends after 16 characters, so the missing brace is at 17.
  // The integer 18446744073709551615 is 2^64 - 1 and does not fit a signed 8-byte field. The last
  // case gives its length, 18, because the NUL would otherwise end the text.
  const std::vector<bad_line> cases{
      {R"({"layout":"full")", "invalid JSON at column 17"},
      {"[1,2]", "expected a JSON object"},
      {R"({"logon_id":"X"})", "missing \"layout\": \"full\" or \"short\""},
      {R"({"layout":"long"})", "layout \"long\" is neither \"full\" nor \"short\""},
      {R"({"layout":"short","account_no":"A"})", "no field \"account_no\" in the short layout"},
      {R"({"layout":"full","logon_id":7})", "field logon_id: expected a string"},
      {R"({"layout":"full","account_no":"123456789"})",
       "field account_no: text longer than 8 characters"},
      {R"({"layout":"full","run_day":1.5})", "field run_day: expected an integer of 8 bytes"},
      {R"({"layout":"full","run_day":18446744073709551615})",
       "field run_day: expected an integer of 8 bytes"},
      {R"({"layout":"full","vfru_used":"x"})", "field vfru_used: expected a number"},
      {R"({"layout":"full","resource_usage":[1,2]})",
       "field resource_usage: expected an array of 100 numbers"},
      {R"({"layout":"full","run_id":{"hex":"00"}})", "field run_id: hex must be 32 hex digits"},
      {R"({"layout":"full","extra":"0g"})", "\"extra\" must be a string of hex digits"},
      {R"({"layout":"full","length":100,"user_name":"X"})",
       "field user_name does not lie before the extra bytes within the record length"},
      {R"({"layout":"short","length":2,"extra":"010203"})", "\"extra\" is longer than the record"},
      {R"({"layout":"short","length":-1})", "\"length\" must be a non-negative integer"},
      // A NUL is a byte of the line like any other, not its end.
      {std::string("{\"layout\":\"full\"}\0", 18), "invalid JSON at column 18"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    scratch_dir dir;
    const std::string in = dir.file("in.jsonl");
    {
      std::ofstream out(in);
      out << R"({"layout":"short"})"
          << "\n"
          << c.line << "\n";
    }
    const std::string file = dir.file("out.acct");
    const run_result r = run_tool(dir, {"build", in, "-o", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zacc-acct: " + in + ":2: " + c.message + "\n");
    // Nothing but the input is left in the directory.
    std::size_t entries = 0;
    // Run after the tool has ended and its captures are deleted. The name check alone would pass
    // on an empty directory, so the entries are counted as well.
    for (const auto &e : fs::directory_iterator(dir.path())) {
      ++entries;
      EXPECT_EQ(e.path().filename(), "in.jsonl");
    }
    EXPECT_EQ(entries, 1u);
  }
}

}  // namespace
}  // namespace zacc::acct_test
