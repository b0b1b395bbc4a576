// zacc-report on a system that starts no thread: the library's threads'
// work is done on the reading thread, the same reports are written, and one
// line says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools_report/tool_runner.h"

namespace zacc::testing {
namespace {

TEST(no_threads, the_reports_are_the_same_and_one_line_says_why_it_was_slower) {
  const std::string dir = make_temp_directory();
  run_options here;
  here.directory = dir;
  // More accounts than the works the reading thread makes alone, so that
  // every kind of thread is asked for.
  const std::string generate = std::string(ZACC_ACCT_TOOL) +
                               " generate --records 4000 --ids 1100 --seed 3 -o " + dir +
                               "/runs.acct";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  const tool_result threaded = run_tool({"runs.acct", "-j", "4", "-o", "threaded"}, here);
  ASSERT_EQ(threaded.status, 0) << threaded.err;

  run_options no_threads = here;
  no_threads.env = {{"LD_PRELOAD", ZACC_NO_THREADS_SHIM},
                    // A sanitizer's runtime otherwise insists on being first.
                    {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  const tool_result alone = run_tool({"runs.acct", "-j", "4", "-o", "alone"}, no_threads);
  EXPECT_EQ(alone.status, 0);
  const std::string note =
      "zacc-report: note: 11 of 11 threads could not be started; their work was done on the "
      "calling thread\n";
  const std::size_t at = alone.err.find(note);
  ASSERT_NE(at, std::string::npos) << alone.err;
  EXPECT_EQ(std::string(alone.err).erase(at, note.size()), threaded.err) << "nothing else said";
  for (const char *report : {"summary.txt", "detail.txt", "progress.txt", "diagnostic.txt"})
    EXPECT_TRUE(read_file(dir + "/alone/" + report) == read_file(dir + "/threaded/" + report))
        << report;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zacc::testing
