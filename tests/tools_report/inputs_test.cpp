// The tool's inputs: several accounting files read as one, standard input,
// gzip and zstd files, each giving the reports of one plain file holding
// the same records, byte for byte, with either engine; damage in one of
// several files; and inputs that are no accounting file, refused before any
// report is written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/compress.h"
#include "tools_report/report_fixture.h"
#include "zacc/format/framing.h"

namespace zacc::testing {
namespace {

using strings = std::vector<std::string>;
using bytes = std::vector<unsigned char>;

// Reports are read and compared by position in this list, so the texts of two runs line up index
// by index and a mismatch can be labelled with its file name.
const strings report_names{"summary.txt", "detail.txt", "progress.txt", "diagnostic.txt"};

// Both conversions are called just by the compression helpers, so a build without
// ZACC_TEST_COMPRESSION would otherwise warn that they are unused.
[[maybe_unused]] bytes bytes_of(const std::string &s) { return bytes(s.begin(), s.end()); }
[[maybe_unused]] std::string text_of(const bytes &b) { return std::string(b.begin(), b.end()); }

// The runs of one month of 2024: four accounts, a blank one among them.
std::vector<tools::record_builder> month_runs(std::int64_t month) {
  std::vector<tools::record_builder> runs;
  const char *accounts[] = {"A", "B", "", "C"};
  // Twelve runs on days 11 to 22, three for each account. Adding the month shifts the rotation:
  // January starts at index (1 + 1) % 4 = 2, the blank account, and February at 3, account C, so
  // the months differ in more than their dates.
  for (std::int64_t day = 1; day <= 12; ++day)
    runs.push_back(account_run(accounts[(day + month) % 4], month, day + 10, 2024));
  return runs;
}

// Supplies the two halves of the comparisons below: framed gives accounting bytes that a test can
// join, cut or compress before writing them under a name of its choice, and reference_reports
// gives what the tool makes of the equivalent plain file. The reference goes to ref/ and the run
// under test to another directory, so neither overwrites the other's reports.
class inputs_test : public report_tool_test {
 protected:
  // The framed bytes of the runs.
  std::string framed(const std::vector<tools::record_builder> &runs) {
    // The fixture writes files, not strings, so the bytes take a detour through a scratch file.
    write_accounting("scratch.acct", runs);
    const std::string b = read_file(at("scratch.acct"));
    // Removed so that the scratch file does not turn up in a later listing of the test's
    // directory.
    std::filesystem::remove(at("scratch.acct"));
    return b;
  }

  // The four reports of a run that wrote them into `dir`.
  strings reports_in(const std::string &dir) {
    // Keeps the order of report_names, on which the comparisons by index rely.
    strings texts;
    for (const std::string &name : report_names) texts.push_back(read_file(at(dir + "/" + name)));
    return texts;
  }

  // Runs the tool on one plain file of `content` into ref/ and gives its
  // reports.
  strings reference_reports(const std::string &content, const std::string &engine) {
    // The caller passes the engine it is testing, so a difference in the reports comes from the
    // way the input was given and not from the choice of engine.
    write_text(at("reference.acct"), content);
    const tool_result r = run({"reference.acct", "--engine", engine, "-o", "ref"});
    EXPECT_EQ(r.status, 0) << r.err;
    return reports_in("ref");
  }
};

// How the three months reach the tool: the files it is given (written into
// the test's directory) and its standard input.
struct given_input {
  // Passed to the tool in this order, which must keep the months in sequence to match the
  // reference; "-" marks the place of standard input.
  strings args;
  std::string stdin_file;  // "" for none
};

struct input_case {
  const char *what;
  // Such cases are skipped when the build has no ZACC_TEST_COMPRESSION.
  bool compressed;
  // Writes the files with `put` (name, content).
  std::function<given_input(
      const strings &months,
      const std::function<void(const std::string &, const std::string &)> &put)>
      give;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures; without
// it the parameter would be shown as a dump of raw bytes. The other PrintTo functions here do the
// same for their tables.
void PrintTo(const input_case &c, std::ostream *os) { *os << c.what; }

#ifdef ZACC_TEST_COMPRESSION
std::string gzipped(const std::string &b) { return text_of(platform_test::gzip(bytes_of(b))); }
std::string zstded(const std::string &b) { return text_of(platform_test::zstd(bytes_of(b))); }
#else
// Stand in so that the table below compiles on builds without compression; the cases that call
// them are skipped there, and their empty results are not read.
std::string gzipped(const std::string &) { return {}; }
std::string zstded(const std::string &) { return {}; }
#endif

using writer = std::function<void(const std::string &, const std::string &)>;

// However the months are split, joined or packed, the records arrive as January, February, March,
// which is the order of the reference file.
const input_case input_cases[] = {
    {"three monthly files", false,
     [](const strings &m, const writer &put) {
       put("jan.acct", m[0]);
       put("feb.acct", m[1]);
       put("mar.acct", m[2]);
       return given_input{{"jan.acct", "feb.acct", "mar.acct"}, ""};
     }},
    {"an empty file between them", false,
     [](const strings &m, const writer &put) {
       // A file of zero bytes adds no records and must cause neither an error nor a message, since
       // the test expects standard error to be empty.
       put("jan.acct", m[0]);
       put("none.acct", "");
       put("feb.acct", m[1] + m[2]);
       return given_input{{"jan.acct", "none.acct", "feb.acct"}, ""};
     }},
    {"standard input between files", false,
     [](const strings &m, const writer &put) {
       // February is written to disk as well, but it reaches the tool through standard input, at
       // the position of the "-".
       put("jan.acct", m[0]);
       put("feb.acct", m[1]);
       put("mar.acct", m[2]);
       return given_input{{"jan.acct", "-", "mar.acct"}, "feb.acct"};
     }},
    {"standard input alone", false,
     [](const strings &m, const writer &put) {
       put("all.acct", m[0] + m[1] + m[2]);
       return given_input{{"-"}, "all.acct"};
     }},
    {"gzip and zstd files", true,
     [](const strings &m, const writer &put) {
       put("jan.acct.gz", gzipped(m[0]));
       put("feb.acct", zstded(m[1]));  // told by its bytes, not its name
       put("mar.acct", m[2]);
       return given_input{{"jan.acct.gz", "feb.acct", "mar.acct"}, ""};
     }},
    {"gzip members concatenated", true,
     [](const strings &m, const writer &put) {
       // The gzip format allows several members in a row. A reader that stopped at the end of the
       // first would report January alone.
       put("all.gz", gzipped(m[0]) + gzipped(m[1]) + gzipped(m[2]));
       return given_input{{"all.gz"}, ""};
     }},
    {"zstd frames concatenated on standard input", true,
     [](const strings &m, const writer &put) {
       // The same for zstd frames, here on a stream that has no file name to hint at the
       // compression.
       put("all.zst", zstded(m[0]) + zstded(m[1]) + zstded(m[2]));
       return given_input{{"-"}, "all.zst"};
     }},
};

class same_reports : public inputs_test,
                     public ::testing::WithParamInterface<std::tuple<input_case, const char *>> {};

TEST_P(same_reports, AsOnePlainFileOfTheSameRecords) {
  const auto &[c, engine] = GetParam();
#ifndef ZACC_TEST_COMPRESSION
  // Skips before any file is written, as the helpers return empty strings in this build.
  if (c.compressed) GTEST_SKIP() << "this build reads no compressed files";
#endif
  const strings months{framed(month_runs(1)), framed(month_runs(2)), framed(month_runs(3))};
  // Framed months can simply be appended to one another: records carry their own markers, and the
  // file has no header that would be repeated.
  const strings expected = reference_reports(months[0] + months[1] + months[2], engine);
  const given_input in =
      c.give(months, [this](const std::string &name, const std::string &content) {
        write_text(at(name), content);
      });
  strings args = in.args;
  args.insert(args.end(), {"--engine", engine, "-o", "out"});
  run_options o;
  // Left unset when the case does not use standard input.
  if (!in.stdin_file.empty()) o.stdin_path = at(in.stdin_file);
  const tool_result r = run(args, o);
  EXPECT_EQ(r.status, 0) << r.err;
  // Combining files is ordinary use, so no notice is expected.
  EXPECT_EQ(r.err, "");
  const strings got = reports_in("out");
  for (std::size_t k = 0; k < report_names.size(); ++k)
    EXPECT_EQ(got[k], expected[k]) << report_names[k];
}

// Seven inputs with two engines give fourteen tests.
INSTANTIATE_TEST_SUITE_P(table, same_reports,
                         ::testing::Combine(::testing::ValuesIn(input_cases),
                                            ::testing::Values("batch", "sequential")),
                         [](const auto &info) {
                           // The engine is part of the name because each input occurs once per
                           // engine, and GoogleTest requires distinct names within a suite.
                           return case_name(std::get<0>(info.param).what) + "_" +
                                  std::get<1>(info.param);
                         });

// Damage in the middle file of three: the reports are those of the records
// before it, the message names that file and its own byte offset.
struct middle_damage {
  const char *what;
  std::string damage;  // the bytes after feb's first three records
  // Decides whether the damage lies between sound records or runs up to the end of feb.acct.
  bool ends_the_file;  // else feb's other records follow it
  // The text expected after the byte offset in the message.
  std::string cause;
};

void PrintTo(const middle_damage &c, std::ostream *os) { *os << c.what; }

// Encodes a length as the marker that stands before and after a record, so the cases can build
// frames that are wrong in a chosen way.
std::string marker(std::int32_t v) {
  std::string b(format::marker_size, '\0');
  format::store_marker(v, reinterpret_cast<unsigned char *>(b.data()));
  return b;
}

// In the first case a head marker of 16 is followed by 16 bytes and a tail marker of 17, so the
// length fits and the disagreement alone is at fault. In the second the marker announces 1472
// bytes and 300 follow.
const middle_damage middle_damages[] = {
    {"markers that disagree", marker(16) + std::string(16, 'x') + marker(17), false,
     "head and tail markers disagree"},
    // Cut as a record being written, but another file follows.
    {"a record cut at the end of the file", marker(1472) + std::string(300, 'x'), true,
     "record length past end of file (the file ends inside a record, and another file "
     "follows)"},
};

class damage_in_one_of_several
    : public inputs_test,
      public ::testing::WithParamInterface<std::tuple<middle_damage, const char *>> {};

TEST_P(damage_in_one_of_several, ReportsTheRecordsBeforeItAndExitsTwo) {
  const auto &[c, engine] = GetParam();
  const std::string jan = framed(month_runs(1));
  const std::vector<tools::record_builder> feb_runs = month_runs(2);
  const std::string feb_before =
      framed(std::vector<tools::record_builder>(feb_runs.begin(), feb_runs.begin() + 3));
  const strings expected = reference_reports(jan + feb_before, engine);
  write_text(at("jan.acct"), jan);
  const std::string feb_rest =
      framed(std::vector<tools::record_builder>(feb_runs.begin() + 3, feb_runs.end()));
  write_text(at("feb.acct"), feb_before + c.damage + (c.ends_the_file ? "" : feb_rest));
  write_text(at("mar.acct"), framed(month_runs(3)));

  const tool_result r = run({"jan.acct", "feb.acct", "mar.acct", "--engine", engine, "-o", "out"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "zacc-report: feb.acct: damaged record frame at byte offset " +
                       std::to_string(feb_before.size()) + ": " + c.cause +
                       "\nzacc-report: feb.acct: damaged accounting file; the reports cover the "
                       "records before the damage; not read: mar.acct\n");
  const strings got = reports_in("out");
  for (std::size_t k = 0; k < report_names.size(); ++k)
    EXPECT_EQ(got[k], expected[k]) << report_names[k];
}

INSTANTIATE_TEST_SUITE_P(table, damage_in_one_of_several,
                         ::testing::Combine(::testing::ValuesIn(middle_damages),
                                            ::testing::Values("batch", "sequential")),
                         [](const auto &info) {
                           return case_name(std::get<0>(info.param).what) + "_" +
                                  std::get<1>(info.param);
                         });

TEST_F(inputs_test, ARecordBeingWrittenAtTheEndOfTheLastFileIsTheUsualNotice) {
  write_text(at("jan.acct"), framed(month_runs(1)));
  const std::string feb = framed(month_runs(2));
  // A marker for 1472 bytes with three bytes after it. A similar cut is damage with exit 2 when
  // another file follows; at the end of the last file it is taken for a run still being written,
  // and the exit status stays 0.
  write_text(at("feb.acct"), feb + marker(1472) + "abc");
  const tool_result r = run({"jan.acct", "feb.acct"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "zacc-report: feb.acct: incomplete last record at byte offset " +
                       std::to_string(feb.size()) +
                       " (a run still being written); the reports cover the records before it\n");
}

// What is no accounting file, alone, after a sound file, or on standard
// input: named with what it looks like, and no report written.
struct foreign_file {
  const char *what;
  std::string name;
  std::string content;
  std::string looks;  // what follows "not an accounting file"
};

void PrintTo(const foreign_file &c, std::ostream *os) { *os << c.what; }

// Contents with zero bytes are built with an explicit length, since a plain literal would end at
// the first zero; the PNG start, for instance, is 16 bytes. The xz literal is split after \xfd
// because the 7 that follows would otherwise be read as part of the hexadecimal escape. An empty
// last field means the message ends at "not an accounting file", without a guess.
const foreign_file foreign_files[] = {
    {"text", "notes.txt", "Dear operator,\nthe March runs follow.\n", ": it looks like text"},
    {"JSON lines of zacc-acct dump", "runs.jsonl",
     "{\"index\":0,\"offset\":0,\"length\":1472,\"layout\":\"full\",\"logon_id\":\"U1\"}\n",
     ": it looks like JSON lines (make one of them with zacc-acct build runs.jsonl -o "
     "runs.acct)"},
    {"PNG image", "chart.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ""},
    {"xz stream", "runs.acct.xz",
     std::string("\xfd"
                 "7zXZ\0\0\x04\xe6\xd6\xb4\x46",
                 12),
     ": an unsupported compression (xz)"},
    {"bzip2 stream", "runs.acct.bz2", "BZh91AY&SY\x01\x02\x03",
     ": an unsupported compression (bzip2)"},
    {"zip archive", "runs.zip", std::string("PK\x03\x04\x14\0\0\0\x08\0", 10),
     ": an unsupported compression (zip)"},
};

// The order must match the array of names in not_accounting_name, which is indexed by the
// enumerator's value.
enum class place { alone, after_a_sound_file, standard_input };

class not_accounting : public inputs_test,
                       public ::testing::WithParamInterface<std::tuple<foreign_file, place>> {};

TEST_P(not_accounting, IsNamedAndNoReportIsWritten) {
  const auto &[c, where] = GetParam();
  write_text(at(c.name), c.content);
  write_text(at("jan.acct"), framed(month_runs(1)));
  // Taken once the inputs are in place, so any difference afterwards is something the tool created
  // or removed.
  const auto before = files_below(dir_);
  run_options o;
  strings args;
  // Copies, because the case is constant and reading from standard input changes both the name and
  // the advice in the message.
  std::string named = c.name;
  std::string looks = c.looks;
  switch (where) {
    case place::alone: args = {c.name}; break;
    case place::after_a_sound_file: args = {"jan.acct", c.name}; break;
    case place::standard_input:
      args = {"jan.acct", "-"};
      o.stdin_path = at(c.name);
      named = "standard input";
      // Only the JSON lines case holds this advice. Its 29 characters are replaced because
      // standard input has no file name to repeat: the command becomes "zacc-acct build - -o
      // FILE.acct".
      if (const auto at = looks.find("build runs.jsonl -o runs.acct"); at != std::string::npos)
        looks.replace(at, 29, "build - -o FILE.acct");
      break;
  }
  const tool_result r = run(args, o);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "zacc-report: " + named + ": not an accounting file" + looks + "\n");
  EXPECT_EQ(files_below(dir_), before) << "no report, no output directory";
}

// Joins the case and its place, for example the text case with "_alone", so that the three uses of
// one file get different names.
std::string not_accounting_name(const ::testing::TestParamInfo<not_accounting::ParamType> &info) {
  const char *const places[] = {"alone", "after_a_sound_file", "on_standard_input"};
  return case_name(std::get<0>(info.param).what) + "_" +
         places[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(table, not_accounting,
                         ::testing::Combine(::testing::ValuesIn(foreign_files),
                                            ::testing::Values(place::alone,
                                                              place::after_a_sound_file,
                                                              place::standard_input)),
                         not_accounting_name);

// Compressed streams that cannot be read: an input error naming the file
// and the cause, and no report.
struct unreadable_compressed {
  const char *what;
  // Receives sound framed records and returns the broken stream to store; the variants for builds
  // without decompressors ignore the argument.
  std::function<std::string(const std::string &plain)> make;
  std::string cause;
};

void PrintTo(const unreadable_compressed &c, std::ostream *os) { *os << c.what; }

#ifdef ZACC_TEST_COMPRESSION
const unreadable_compressed unreadable_compressions[] = {
    {"gzip cut short",
     [](const std::string &p) {
       // Half of the stream lacks the end of the data and the trailer, so the decompressor runs
       // out of input.
       const std::string z = gzipped(p);
       return z.substr(0, z.size() / 2);
     },
     "truncated gzip stream"},
    {"gzip with a wrong check",
     [](const std::string &p) {
       std::string z = gzipped(p);
       // A gzip member ends with a four-byte CRC and a four-byte length, so the sixth byte from
       // the end lies in the CRC. The data still unpacks, and just the check fails.
       z[z.size() - 6] ^= 0x21;
       return z;
     },
     "corrupt gzip stream: incorrect data check"},
    {"zstd cut short",
     [](const std::string &p) {
       const std::string z = zstded(p);
       return z.substr(0, z.size() - 3);
     },
     "truncated zstd stream"},
};
#else
// Without decompressors the leading bytes are enough to recognize the format and say why the file
// cannot be read.
const unreadable_compressed unreadable_compressions[] = {
    {"gzip on a build without decompressors",
     [](const std::string &) { return std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0", 12); },
     "gzip-compressed, and compressed files cannot be read on this build"},
    {"zstd on a build without decompressors",
     [](const std::string &) { return std::string("\x28\xb5\x2f\xfd\x20\0\x01\0", 8); },
     "zstd-compressed, and compressed files cannot be read on this build"},
};
#endif

class unreadable_compressed_input : public inputs_test,
                                    public ::testing::WithParamInterface<unreadable_compressed> {};

TEST_P(unreadable_compressed_input, IsAnInputErrorAndNoReportIsWritten) {
  const unreadable_compressed &c = GetParam();
  write_text(at("jan.acct"), framed(month_runs(1)));
  // The zstd cases are stored under this .gz name too, and their message must still speak of zstd:
  // the content decides, not the name.
  write_text(at("feb.acct.gz"), c.make(framed(month_runs(2))));
  const auto before = files_below(dir_);
  const tool_result r = run({"jan.acct", "feb.acct.gz"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "zacc-report: feb.acct.gz: " + c.cause + "\n");
  // January is sound and comes first, yet no report of it may be left behind.
  EXPECT_EQ(files_below(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(table, unreadable_compressed_input,
                         ::testing::ValuesIn(unreadable_compressions), by_what);

// Command lines whose inputs cannot be read as given.
struct input_refusal {
  const char *what;
  strings args;
  std::string message;
  // When set, standard input is jan.acct, so the tool can meet the same file by name and as a
  // stream.
  bool needs_stdin = false;
};

void PrintTo(const input_refusal &c, std::ostream *os) { *os << c.what; }

// Files are compared by identity and not by spelling: ./jan.acct is caught as jan.acct, and so is
// jan.acct arriving on standard input. The last two cases protect the inputs from being
// overwritten by a report.
const input_refusal input_refusals[] = {
    {"standard input twice", {"-", "jan.acct", "-"}, "standard input (-) is named more than once"},
    {"standard input for the identifiers too",
     {"-", "--ids-file", "-"},
     "--ids-file - and the accounting file - cannot both read standard input"},
    {"one file twice",
     {"jan.acct", "feb.acct", "./jan.acct"},
     "./jan.acct: named twice (also as jan.acct): its records would count twice"},
    {"a file again on standard input",
     {"jan.acct", "-"},
     "standard input: named twice (also as jan.acct): its records would count twice",
     true},
    {"an output that is the second file",
     {"jan.acct", "feb.acct", "--summary", "feb.acct"},
     "feb.acct: is the accounting file"},
    {"an output that is standard input's file",
     {"-", "--detail", "jan.acct"},
     "jan.acct: is the accounting file on standard input",
     true},
};

class refused_inputs : public inputs_test, public ::testing::WithParamInterface<input_refusal> {};

TEST_P(refused_inputs, AreUsageErrorsAndNothingIsWritten) {
  const input_refusal &c = GetParam();
  write_text(at("jan.acct"), framed(month_runs(1)));
  write_text(at("feb.acct"), framed(month_runs(2)));
  const auto before = files_below(dir_);
  run_options o;
  if (c.needs_stdin) o.stdin_path = at("jan.acct");
  const tool_result r = run(c.args, o);
  // These are errors of the command line and exit 1, unlike unreadable or foreign content, which
  // exits 2.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "zacc-report: " + c.message + "\n");
  EXPECT_EQ(files_below(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(table, refused_inputs, ::testing::ValuesIn(input_refusals), by_what);

// Searches for short phrases, so the rest of the help text can change without breaking the test.
TEST_F(inputs_test, HelpSaysHowMonthlyFilesAreCombined) {
  const tool_result r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("FILE..."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("this is how monthly files are combined"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("- is standard input"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zacc::testing
