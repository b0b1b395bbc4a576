// ids: distinct identifiers with their run counts, as the reports find and
// name them.
#include <gtest/gtest.h>

#include <string>

#include "acct_test_support.h"
#include "common/sample_records.h"

namespace zacc::acct_test {
namespace {

using namespace format;

// Writes the file shared by the tests below, whose expected counts depend on every row, so a row
// added here changes them.
std::string write_fixture(const scratch_dir &dir) {
  const std::string file = dir.file("ids.acct");
  auto run = [](const char *logon, const char *account) {
    return tools::full_record(1, 1, 2024).text(f_logon_id, logon).text(f_account_no, account);
  };
  // Repeated, blank, short and cut-off records are mixed on purpose. In the raw texts the blank
  // after \x01 ends the hex escape; without it the letters CDEF would be read as more hex digits.
  // The explicit lengths give the exact number of bytes.
  EXPECT_TRUE(tools::write_file(
      file, {
                run("SMITH", "A2"),
                run("JONES", "A1"),
                run("SMITH", "A2"),
                run("", ""),                   // blank identifiers
                tools::short_record("SMITH"),  // short records name no one
                tools::short_record("ADAMS"),
                run("JONES", "A1").resize(60),  // record_kind not whole: the short one's stays
                run("JONES", "A1").resize(40),  // not even logon_id whole
                run("X", "").raw_text(f_account_no, std::string("AB\x01 CDEF", 8)),
                run("X", "").raw_text(f_account_no, std::string("AB\x01 ", 4)),
            }));
  return file;
}

TEST(AcctIds, CountsEachDistinctIdentifierSorted) {
  scratch_dir dir;
  const std::string file = write_fixture(dir);
  const run_result logons = run_tool(dir, {"ids", file, "--by", "logon"});
  EXPECT_EQ(logons.status, 0) << logons.err;
  // JONES counts 1 although three rows name it, because the two cut to 60 and 40 bytes add
  // nothing. The short records add nothing either, so SMITH stays at 2 and ADAMS is absent.
  EXPECT_EQ(logons.out, "**BLANK*\t1\nJONES\t1\nSMITH\t2\nX\t2\n");

  // Words that differ only in their last four bytes stay apart.
  const run_result accounts = run_tool(dir, {"ids", file, "--by", "account"});
  EXPECT_EQ(accounts.status, 0) << accounts.err;
  // The last four bytes of a word are printed in hex even when they are letters: \x43 to \x46 are
  // CDEF. The blank before them is kept, while the one that ends the shorter text is trimmed.
  EXPECT_EQ(accounts.out,
            "**BLANK*\t1\nA1\t1\nA2\t2\nAB\\x01\t1\nAB\\x01 \\x43\\x44\\x45\\x46\t1\n");
}

TEST(AcctIds, AccountsUnlessToldOtherwise) {
  scratch_dir dir;
  const std::string file = write_fixture(dir);
  const run_result plain = run_tool(dir, {"ids", file});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, run_tool(dir, {"ids", file, "--by", "account"}).out);
  // Shows that --by has an effect; the equality above would also hold if the option were ignored.
  EXPECT_NE(plain.out, run_tool(dir, {"ids", file, "--by", "logon"}).out);
}

TEST(AcctIds, EveryKindReadsItsOwnField) {
  scratch_dir dir;
  const std::string file = dir.file("kinds.acct");
  // Every field gets a different text, so a kind that reads the wrong field is caught.
  ASSERT_TRUE(tools::write_file(file, {tools::full_record(1, 1, 2024)
                                           .text(f_logon_id, "LOGON")
                                           .text(f_account_no, "ACCOUNT")
                                           .text(f_project_id, "PROJECT")
                                           .text(f_project_name, "PROJECT NAME")
                                           .text(f_user_name, "USER NAME")}));
  const std::vector<std::pair<std::string, std::string>> kinds{{"logon", "LOGON"},
                                                               {"account", "ACCOUNT"},
                                                               {"project", "PROJECT"},
                                                               {"project-name", "PROJECT NAME"},
                                                               {"user", "USER NAME"}};
  for (const auto &[kind, text] : kinds) {
    const run_result r = run_tool(dir, {"ids", file, "--by", kind});
    // The match is on the whole output, so PROJECT cannot pass for PROJECT NAME. That name also
    // has a blank inside, which must survive the trimming.
    EXPECT_EQ(r.out, text + "\t1\n") << kind;
  }
}

}  // namespace
}  // namespace zacc::acct_test
