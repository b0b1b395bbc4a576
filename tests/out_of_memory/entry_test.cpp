// No exception leaves an exported entry. A report call whose allocations
// fail returns to the host normally: with the reports of an unfailing call
// when the batch engine could fall back to sequential passes, else with
// incomplete reports and a line on the standard error stream saying so.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/sample_records.h"
#include "entries/entry_host.h"
#include "out_of_memory/failing_new.h"
#include "zacc/kvdms.h"
#include "zacc/zacc.h"

namespace zacc::testing {
namespace {

using failing_new::failing;

// The sweep compares this text whole, so changed wording or a second line on the error stream
// fails it.
constexpr const char *ended_early =
    "zacc: ZACC_ACTRPT ended early (out of memory); its reports are incomplete\n";

// Record i takes account i % 4, so the three accounts the call names get ten records each and ten
// more carry NONE, which it does not name.
std::vector<tools::record_builder> three_accounts() {
  std::vector<tools::record_builder> records;
  const char *accounts[] = {"ACC1", "ACC2", "ACC3", "NONE"};
  for (int i = 0; i < 40; ++i) {
    records.push_back(tools::full_record(6, 15, 1999));
    records.back().text(format::f_account_no, accounts[i % 4]);
  }
  return records;
}

TEST(out_of_memory_entry, a_report_call_returns_whatever_allocation_fails) {
  entry_host host;
  host.write_accounting(three_accounts());
  entry_call c;
  c.names = {"ACC1", "ACC2", "ACC3"};
  const auto whole = host.call(c);

  host.prepare(c);
  std::size_t total = 0;
  {
    const failing_new::armed counting(failing::none);
    host.enter();
    total = failing_new::allocations();
  }
  host.finish();
  if (total == 0)
    GTEST_SKIP() << "the library's allocations do not come to this program's operator new "
                    "(its C++ runtime is linked into it)";

  for (failing how : {failing::only_the_nth, failing::from_the_nth_on}) {
    int absorbed = 0, incomplete = 0, slower = 0;
    for (std::size_t n = 1; n <= total; ++n) {
      SCOPED_TRACE(::testing::Message() << (how == failing::only_the_nth ? "only" : "from")
                                        << " allocation " << n << " of " << total);
      host.prepare(c);
      ::testing::internal::CaptureStderr();
      {
        const failing_new::armed failing_allocations(how, n);
        host.enter();
      }
      const std::string said = ::testing::internal::GetCapturedStderr();
      const auto texts = host.finish();
      const char *cause = nullptr;
      const int outcome = kvdms_last_call_outcome(nullptr, &cause);
      // A failure the call makes up for costs it time, and says so: one line
      // (this host has no reporter) and the same reports.
      const bool said_slower =
          said.find(": slower: ") != std::string::npos && said.find('\n') + 1 == said.size();
      if (said.empty() || said_slower) {
        EXPECT_TRUE(texts == whole);
        EXPECT_EQ(outcome, KVDMS_CALL_COMPLETE);
        ++absorbed;
        slower += said_slower;
      } else {
        EXPECT_EQ(said, ended_early);
        EXPECT_EQ(outcome, KVDMS_CALL_OUT_OF_MEMORY);
        EXPECT_STREQ(cause, "out of memory");
        ++incomplete;
      }
    }
    EXPECT_GT(incomplete, 0);
    if (how == failing::only_the_nth) {
      EXPECT_GT(absorbed, 0) << "the plan's allocations";
      EXPECT_GT(slower, 0) << "the one pass's allocations";
    }
  }
  EXPECT_TRUE(host.call(c) == whole) << "nothing of a failed call stays behind";
}

TEST(out_of_memory_entry, the_site_query_returns_blank_words_without_memory) {
  kvdms_set_site_id("SITE-1234567890X");  // 16 characters: more than a short text holds
  std::int64_t want_site[4], want_version[2];
  ZACC_ACCSIT(want_site, want_version);
  std::int64_t site[4], version[2];
  std::size_t allocations = 0;
  {
    const failing_new::armed failing_allocations(failing::from_the_nth_on, 1);
    ZACC_ACCSIT(site, version);
    allocations = failing_new::allocations();
  }
  kvdms_set_site_id(nullptr);
  if (allocations == 0) GTEST_SKIP() << "the query's allocations do not come to this program";
  std::int64_t blank[4];
  const std::int64_t chars = 16;
  s2hol("", blank, &chars);
  EXPECT_EQ(std::vector<std::int64_t>(site, site + 4), std::vector<std::int64_t>(blank, blank + 4));
  EXPECT_EQ(std::vector<std::int64_t>(version, version + 2),
            std::vector<std::int64_t>(blank, blank + 2));
  // Shows that the site normally differs from blanks; otherwise the checks above could pass
  // without any failure having taken effect.
  EXPECT_NE(std::vector<std::int64_t>(want_site, want_site + 4),
            std::vector<std::int64_t>(blank, blank + 4));
}

// kvdms's entries without memory: each returns its failure and tells the
// reporter; nothing unwinds into the host.
TEST(out_of_memory_entry, kvdms_entries_return_their_failure_without_memory) {
  // What the reporter hears is kept without allocating: the allocations
  // counted must be kvdms's own.
  struct heard_failure {
    int kind = 0;
    char cause[64] = {};
  };
  static std::vector<heard_failure> heard;
  heard.clear();
  heard.reserve(16);
  kvdms_set_reporter(
      [](void *, int32_t, const char *, int kind, int64_t, const char *cause) {
        if (heard.size() == heard.capacity()) return;
        heard_failure &h = heard.emplace_back();
        h.kind = kind;
        std::snprintf(h.cause, sizeof h.cause, "%s", cause);
      },
      nullptr);
  const char *paths[] = {"no-such-accounting-file"};
  int opened_accounting = 0, opened_report = 0;
  std::size_t allocations = 0;
  {
    const failing_new::armed failing_allocations(failing::from_the_nth_on, 1);
    opened_accounting = kvdms_open_accounting_files(71, paths, 1);
    opened_report = kvdms_open_report(72, "out-of-memory-report.txt");
    kvdms_set_site_id("A SITE WITH A LONG NAME");
    allocations = failing_new::allocations();
  }
  kvdms_set_reporter(nullptr, nullptr);
  kvdms_set_site_id(nullptr);
  if (allocations == 0) GTEST_SKIP() << "kvdms's allocations do not come to this program";
  EXPECT_EQ(opened_accounting, -1);
  EXPECT_NE(opened_report, 0);
  EXPECT_NE(kvdms_close(72), 0) << "nothing was opened";
  ASSERT_GE(heard.size(), 2u);
  for (const heard_failure &h : heard) {
    EXPECT_EQ(h.kind, KVDMS_FAILURE);
    EXPECT_STREQ(h.cause, "out of memory");
  }
}

}  // namespace
}  // namespace zacc::testing
