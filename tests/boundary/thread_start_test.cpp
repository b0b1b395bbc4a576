// Threads that cannot be started, at every start a call makes (the works'
// makers, the lanes, the loader of spilled lines, the figures' teller) and
// however the start fails: the call does that thread's work on the calling
// thread and writes what the sequential passes write.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "driver_harness.h"
#include "support/failing_starts.h"

namespace zacc::testing {
namespace {

using namespace accounting;
using namespace format;
using failing_starts::failing;
using failing_starts::thrown;

TEST(engines, threads_that_cannot_be_started_leave_their_work_to_the_calling_thread) {
  // More identifiers than the calling thread makes the works of by itself,
  // their lines spilled in pieces small enough to be read back by threads,
  // and figures told by a thread of their own.
  constexpr int accounts = 1100;
  std::mt19937_64 rng(20);
  call_setup s;
  select_accounts(s, accounts);
  s.spool_memory = 1;
  s.figures = true;
  std::vector<std::vector<unsigned char>> records;
  for (int k = 0; k < 4000; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "A%04d", static_cast<int>(rng() % (accounts + 10)));
    tools::record_builder r = tools::full_record(static_cast<std::int64_t>(rng() % 12 + 1),
                                                 static_cast<std::int64_t>(rng() % 28 + 1), 1999);
    r.text(f_account_no, name).real(f_sp_cpu_seconds, static_cast<double>(rng() % 100) / 4.0);
    records.emplace_back(r.bytes().begin(), r.bytes().end());
  }
  s.positions = false;
  call_result sequential;
  run_call(s, records, sequential);

  s.positions = true;
  s.workers = 4;
  std::size_t starts = 0;
  {
    // Every start the call makes, counted.
    const failing_starts::armed counting(failing::only_the_nth, 0);
    call_result r;
    run_call(s, records, r);
    starts = counting.starts();
  }
  // The makers (3), the lanes (4), the loader (4) and the teller.
  ASSERT_EQ(starts, 12u);
  const thrown kinds[] = {thrown::system_error, thrown::bad_alloc, thrown::other};
  for (const failing how : {failing::only_the_nth, failing::from_the_nth_on}) {
    for (std::size_t nth = 1; nth <= starts; ++nth) {
      const thrown what = kinds[nth % 3];
      SCOPED_TRACE(::testing::Message()
                   << "start " << nth << (how == failing::only_the_nth ? " alone" : " and after")
                   << ", thrown kind " << static_cast<int>(what));
      const failing_starts::armed armed(how, nth, what);
      call_result r;
      run_call(s, records, r);
      ASSERT_EQ(r.rewinds, 1) << "the one pass took the file";
      EXPECT_TRUE(r.out.lines == sequential.out.lines);
      EXPECT_TRUE(r.figures.log.str() == sequential.figures.log.str());
      EXPECT_EQ(r.host_word, sequential.host_word);
    }
  }
}

}  // namespace
}  // namespace zacc::testing
