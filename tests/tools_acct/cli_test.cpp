// The command line: help and version on standard output, one-line errors
// on standard error, and the documented exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "acct_test_support.h"
#include "common/sample_records.h"
#include "resource_limit.h"
#include "support/pipe_reader.h"

namespace zacc::acct_test {
namespace {

// One run of the tool. Both the arguments and the start of the error go through expand(), so the
// expected text can name paths that are known only once the scratch directory exists.
struct cli_case {
  std::vector<std::string> args;  // "@FILE" is a sound accounting file, "@DIR" the scratch dir
  int status;
  const char *stderr_start;  // the one error line begins so ("" for no error)
};

// "@FILE" has to be the whole argument, while "@DIR" may stand anywhere in it and its first
// occurrence is replaced. In "zacc-acct: @DIR/missing.acct" it is found at 11, and the text before
// and after is kept.
std::vector<std::string> expand(const std::vector<std::string> &args, const scratch_dir &dir,
                                const std::string &file) {
  std::vector<std::string> out;
  for (const auto &a : args) {
    if (a == "@FILE") {
      out.push_back(file);
    } else if (const auto at = a.find("@DIR"); at != std::string::npos) {
      // The 4 is the length of "@DIR".
      out.push_back(a.substr(0, at) + dir.path().string() + a.substr(at + 4));
    } else {
      out.push_back(a);
    }
  }
  return out;
}

TEST(AcctCli, ArgumentErrorsAndExitStatuses) {
  const std::vector<cli_case> cases{
      {{}, 1, "zacc-acct: "},
      {{"frobnicate"}, 1, "zacc-acct: unknown subcommand \"frobnicate\" (see zacc-acct --help)"},
      {{"dump"}, 1, "zacc-acct: FILES is required"},
      {{"dump", "@FILE", "--format", "xml"}, 1, "zacc-acct: --format: xml not in {"},
      {{"dump", "@FILE", "--extra"}, 1, "zacc-acct: "},
      {{"build", "@FILE"}, 1, "zacc-acct: --output is required"},
      {{"ids", "@FILE"}, 0, ""},
      {{"ids", "@FILE", "--by", "team"}, 1, "zacc-acct: --by: team not in {"},
      {{"generate", "--records", "5", "-o", "@DIR/x"}, 1, "zacc-acct: --ids is required"},
      {{"generate", "--records", "5", "--ids", "0", "-o", "@DIR/x"}, 1, "zacc-acct: --ids: "},
      {{"generate", "--records", "-5", "--ids", "2", "-o", "@DIR/x"}, 1, "zacc-acct: "},
      {{"generate", "--records", "5", "--ids", "2", "--from", "2024-02-30", "-o", "@DIR/x"},
       1,
       "zacc-acct: --from: bad date \"2024-02-30\": February 2024 has no day 30 (it has 29)"},
      {{"generate", "--records", "5", "--ids", "2", "--to", "24-1-1", "-o", "@DIR/x"},
       1,
       "zacc-acct: --to: bad date \"24-1-1\": a two-digit year is ambiguous"},
      {{"generate", "--records", "5", "--ids", "2", "--from", "2024-05-01", "--to", "2024-04-30",
        "-o", "@DIR/x"},
       1,
       "zacc-acct: --from: the period ends before it begins"},
      {{"dump", "@DIR/missing.acct"}, 2, "zacc-acct: @DIR/missing.acct: No such file or directory"},
      {{"check", "@DIR"}, 2, "zacc-acct: @DIR: Is a directory"},
      {{"build", "@DIR/missing.jsonl", "-o", "@DIR/out"},
       2,
       "zacc-acct: @DIR/missing.jsonl: No such file or directory"},
      {{"generate", "--records", "5", "--ids", "2", "-o", "@DIR/no/such/dir/x"},
       3,
       "zacc-acct: @DIR/no/such/dir/x: cannot create: "},
      {{"check", "@FILE"}, 0, ""},
      {{"generate", "--records", "5", "--ids", "2", "--from", "2024-02-29", "-o", "@DIR/x"}, 0, ""},
      {{"generate", "--records", "5", "--users", "9", "-o", "@DIR/x"}, 0, ""},
      {{"generate", "--records", "5", "--site-model", "-o", "@DIR/x"}, 0, ""},
      {{"generate", "--records", "5", "--ids", "2", "--users", "9", "-o", "@DIR/x"},
       1,
       "zacc-acct: --ids: goes with --by; the site model counts --users, --accounts and "
       "--projects"},
      {{"generate", "--records", "5", "--accounts", "3", "--by", "user", "-o", "@DIR/x"},
       1,
       "zacc-acct: --by: the site model makes every kind of identifier"},
      {{"generate", "--records", "5", "--users", "0", "-o", "@DIR/x"}, 1, "zacc-acct: --users: "},
  };
  for (const auto &c : cases) {
    scratch_dir dir;
    const std::string file = dir.file("sound.acct");
    ASSERT_TRUE(tools::write_file(file, {tools::full_record(1, 1, 2024)}));
    const auto args = expand(c.args, dir, file);
    std::string shown;
    for (const auto &a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const run_result r = run_tool(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string want = expand({c.stderr_start}, dir, file)[0];
    if (want.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(want, 0), 0u) << r.err;
      EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    }
  }
}

TEST(AcctCli, UnknownNamesAreNamedWithTheMostSimilarAndTheHelp) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"dmp", "@FILE"},
       "unknown subcommand \"dmp\"; the most similar subcommand is \"dump\" (see zacc-acct "
       "--help)"},
      {{"Check", "@FILE"},
       "unknown subcommand \"Check\"; the most similar subcommand is \"check\" (see zacc-acct "
       "--help)"},
      {{"inspect", "@FILE"}, "unknown subcommand \"inspect\" (see zacc-acct --help)"},
      {{"-V"}, "unknown option \"-V\" (see zacc-acct --help)"},
      {{"--verison"},
       "unknown option \"--verison\"; the most similar option is \"--version\" (see zacc-acct "
       "--help)"},
      {{"dump", "@FILE", "--fromat", "csv"},
       "unknown option \"--fromat\"; the most similar option is \"--format\" (see zacc-acct "
       "dump --help)"},
      {{"dump", "-V"}, "unknown option \"-V\" (see zacc-acct dump --help)"},
      {{"generate", "--records", "5", "--ids", "2", "--seeds=3", "-o", "@DIR/x"},
       "unknown option \"--seeds\"; the most similar option is \"--seed\" (see zacc-acct "
       "generate --help)"},
      {{"ids", "@FILE", "--kind", "logon"}, "unknown option \"--kind\" (see zacc-acct ids --help)"},
      {{"check", "--by", "@FILE"}, "unknown option \"--by\" (see zacc-acct check --help)"},
      // A flag takes no value: what follows it is looked at too.
      {{"usage", "@FILE", "-P", "--sortt", "runs"},
       "unknown option \"--sortt\"; the most similar option is \"--sort\" (see zacc-acct "
       "usage --help)"},
  };
  for (const auto &[args, message] : cases) {
    scratch_dir dir;
    const std::string file = dir.file("sound.acct");
    ASSERT_TRUE(tools::write_file(file, {tools::full_record(1, 1, 2024)}));
    SCOPED_TRACE(args[0]);
    const run_result r = run_tool(dir, expand(args, dir, file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zacc-acct: " + message + "\n");
  }
}

TEST(AcctCli, HelpAndVersionGoToStandardOutput) {
  scratch_dir dir;
  // One directory serves all the runs of this test because run_tool deletes its two capture files
  // after reading them.
  const run_result version = run_tool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zacc-acct 1.0.0\n");
  // The first list spells out its type because the element type of the range is deduced from it;
  // the bare braces after it are then converted.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--help"}, {"dump", "--help"}, {"generate", "-h"}}) {
    const run_result help = run_tool(dir, args);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("Usage: zacc-acct"), std::string::npos);
    // The table is looked for in three pieces, as the rest of the line for status 2 is left open.
    // Each help text must have it, that of a subcommand too.
    for (const char *line :
         {"Exit status:\n  0  success\n  1  usage error\n  2  input file missing",
          "\n  3  output cannot be written", "\n  4  internal error or out of memory\n"})
      EXPECT_NE(help.out.find(line), std::string::npos) << line << " in\n" << help.out;
  }
  EXPECT_NE(run_tool(dir, {"generate", "--help"}).out.find("--records"), std::string::npos);
}

// An allocation the system refuses is an internal error, not bad input:
// status 4, one line, and no output left behind.
TEST(AcctCli, OutOfMemoryExitsFourAndLeavesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "no limit on a process's address space here";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  // The record asked for is 2147483647 bytes and the limit is 1 GiB, so the allocation is refused
  // however much memory the machine has.
  scratch_dir dir;
  const std::string in = dir.file("huge.jsonl");
  const std::string out = dir.file("huge.acct");
  // The longest record a line may ask for: 2 GiB of zero bytes.
  { std::ofstream(in, std::ios::binary) << "{\"layout\": \"full\", \"length\": 2147483647}\n"; }
  // The result is declared outside the block so that it outlives the limit, which is meant for the
  // run alone.
  run_result r;
  {
    // The limit is set in this process and inherited by the tool that run_tool starts, so the
    // tests' own allocations in this block are held to it as well.
    const resource_limit limit(RLIMIT_AS, rlim_t{1} << 30);
    ASSERT_TRUE(limit.set());
    r = run_tool(dir, {"build", in, "-o", out});
  }
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.err, "zacc-acct: out of memory\n");
  // run_tool has already removed the captured output, so anything besides the input would be the
  // output file or a temporary one left behind by the tool.
  std::vector<std::string> left;
  for (const auto &e : fs::directory_iterator(dir.path()))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"huge.jsonl"});
#endif
}

// Only regular files are replaced by renaming a finished temporary file: a
// pipe (or a device) is written to as it is, not replaced by a regular
// file, and a link is never written through.
class AcctOutput : public ::testing::Test {
 protected:
  // The options are the same for each destination and just the path differs, so the bytes of two
  // runs can be compared. An option that varies between runs would break both tests below.
  std::vector<std::string> generate_to(const std::string &out) const {
    return {"generate", "--records", "30", "--ids", "3", "-o", out};
  }
  // Makes the reference by writing to an ordinary new file. It uses EXPECT because the ASSERT
  // macros return without a value and so do not compile in a function that returns one.
  std::vector<unsigned char> generated() const {
    const std::string plain = dir.file("plain.acct");
    EXPECT_EQ(run_tool(dir, generate_to(plain)).status, 0);
    return read_bytes(plain);
  }
  // GoogleTest makes a new fixture object for each test, while that test is already current, so
  // the directory gets the right name and goes away with the fixture.
  scratch_dir dir;
};

// The bytes must arrive at the reader and the path must still not be a regular file. Either alone
// would miss a tool that writes to the pipe and then renames a file over it.
TEST_F(AcctOutput, IntoAPipeIsWrittenThrough) {
  const auto want = generated();
  test_support::pipe_reader pipe(dir.path().string(), "pipe");
  ASSERT_EQ(run_tool(dir, generate_to(pipe.path())).status, 0);
  EXPECT_EQ(pipe.received(), std::string(want.begin(), want.end()));
  // With an error code, a path that cannot be examined gives false instead of an exception.
  std::error_code ec;
  EXPECT_FALSE(fs::is_regular_file(pipe.path(), ec)) << "the pipe was replaced";
}

TEST_F(AcctOutput, ASymbolicLinkIsRefusedOrWithReplaceLinksReplacedItself) {
  const auto want = generated();
  const std::string target = dir.file("target.acct");
  const std::string link = dir.file("link.acct");
  write_bytes(target, {1, 2, 3});
  std::error_code ec;
  fs::create_symlink(target, link, ec);
  if (ec || !fs::is_symlink(link)) GTEST_SKIP() << "this system made no symbolic link";
  const auto refused = run_tool(dir, generate_to(link));
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("link.acct: cannot create: is a symbolic link"), std::string::npos)
      << refused.err;
  EXPECT_EQ(read_bytes(target), (std::vector<unsigned char>{1, 2, 3}));

  auto args = generate_to(link);
  args.push_back("--replace-links");
  ASSERT_EQ(run_tool(dir, args).status, 0);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(link), want);
  EXPECT_EQ(read_bytes(target), (std::vector<unsigned char>{1, 2, 3}));
}

}  // namespace
}  // namespace zacc::acct_test
