// No memory for the one-pass engine's pass (its identifiers' statistics and
// spooled lines included): the call runs as sequential passes and writes the
// same reports as with the pass. No memory for anything else (the reports'
// line buffer): the failure leaves the engine, for the entry to catch (see
// entry_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "boundary/driver_harness.h"
#include "engine/one_pass.h"
#include "out_of_memory/failing_new.h"

namespace zacc::testing {
namespace {

using namespace accounting;
using namespace format;
using failing_new::failing;
using tools::record_builder;

// Keeps every line in storage taken before the call, so that the call's
// allocations are the library's alone.
class preallocated_output final : public reports::report_output {
 public:
  preallocated_output() { text.reserve(1 << 20); }
  bool write_line(std::int32_t unit, std::string_view line) override {
    if (text.size() + line.size() + 2 > text.capacity()) return false;
    text.push_back(static_cast<char>('A' + unit));
    text.append(line);
    text.push_back('\n');
    return true;
  }
  char carriage_control() const override { return '1'; }
  std::string text;
};

// A call with everything it needs made beforehand.
struct prepared_call {
  prepared_call(const call_setup &s, const std::vector<std::vector<unsigned char>> &records)
      : channel(records, s.stable), walked(records), names(name_table(s.names)) {
    channel.offer_positions(s.positions);
    call.id_kind = s.id_kind;
    call.id_names = names.data();
    call.id_order = s.order.data();
    call.name_words = s.name_words;
    call.id_count = static_cast<std::int64_t>(s.order.size());
    call.file_first = s.file_first;
    call.file_last = s.file_last;
    call.report_from = s.report_from;
    call.report_to = s.report_to;
    call.id_selected = s.selected.data();
    host.units = s.units;
    host.host_word_target = &host_word;
    host.output = &out;
    host.accounting = s.framed ? static_cast<accounting::accounting_channel *>(&walked) : &channel;
    host.spool_memory = s.spool_memory;
  }
  engine::call_outcome run() { return engine::run_report(call, host); }
  std::int64_t end_position() {
    std::int64_t at = -1;
    host.accounting->tell(at);
    return at;
  }

  memory_channel channel;
  framed_channel walked;  // framed in memory, walked in place: with `framed`
  std::vector<std::int64_t> names;
  engine::report_call call;
  engine::host_side host;
  preallocated_output out;
  std::int64_t host_word = -7;
};

record_builder run_of(const std::string &account, std::int64_t host_word) {
  record_builder r = tools::full_record(6, 15, 1999);
  r.text(f_account_no, account).real(f_sp_cpu_seconds, 2.0).integer(f_host_word, host_word);
  return r;
}

// Three accounts with enough records that their lists grow several times.
std::vector<std::vector<unsigned char>> three_accounts() {
  std::vector<record_builder> records;
  const char *accounts[] = {"ACC1", "ACC2", "ACC3", "ACC1", "NONE"};
  for (int i = 0; i < 60; ++i) records.push_back(run_of(accounts[i % 5], i));
  records.push_back(tools::short_record("USER01", "", ""));
  records.back().text(f_account_no, "ACC2").integer(f_run_year, 1999);
  return bytes_of(records);
}

call_setup three_identifiers(bool stable) {
  call_setup s;
  s.names = {"ACC1", "ACC2", "ACC3"};
  s.order = {1, 2, 3};
  s.selected = {1, 1, 1};
  s.stable = stable;
  return s;
}

// Allocations of starting the engine's one pass: the pass's object and its
// works (their statistics, and the spools that the first lines of each go
// to).
std::size_t start_allocations(const call_setup &s,
                              const std::vector<std::vector<unsigned char>> &records) {
  prepared_call p(s, records);
  accounting::scan_request request{s.id_kind, s.name_words, 0, 0};
  engine::pass_setup setup;
  setup.call = &p.call;
  setup.request = &request;
  setup.units = s.units;
  setup.output = &p.out;
  const failing_new::armed counting(failing::none);
  auto pass = std::make_unique<engine::one_pass>(setup);
  EXPECT_TRUE(pass->start(p.channel));
  return failing_new::allocations();
}

// Every allocation that fails either ends the call (nothing can take its
// place: a line of the reports) or leaves the reports as they are with
// memory; every one of the works' is taken, by the one pass started again
// with less or by sequential passes for their identifiers.
TEST(out_of_memory, no_memory_for_the_works_runs_the_same_call_as_sequential_passes) {
  const auto records = three_accounts();
  for (bool stable : {true, false}) {
    SCOPED_TRACE(stable ? "views stay valid" : "views valid until the next read");
    const call_setup s = three_identifiers(stable);
    prepared_call reference(s, records);
    std::size_t call_allocations = 0;
    {
      const failing_new::armed counting(failing::none);
      reference.run();
      call_allocations = failing_new::allocations();
    }
    ASSERT_EQ(reference.channel.rewinds, 1) << "the one-pass engine took the call";
    const std::size_t in_start = start_allocations(s, records);
    ASSERT_GT(in_start, 3u);
    ASSERT_GT(call_allocations, in_start);

    std::size_t taken = 0, fell_back = 0, started_again = 0;
    for (std::size_t n = 1; n <= call_allocations; ++n) {
      SCOPED_TRACE(::testing::Message() << "allocation " << n << " of " << call_allocations);
      prepared_call p(s, records);
      engine::call_outcome outcome;
      {
        const failing_new::armed one_fails(failing::only_the_nth, n);
        outcome = p.run();
        ASSERT_EQ(failing_new::failures(), 1u);
      }
      if (outcome.end == engine::call_end::out_of_memory) continue;
      ASSERT_TRUE(outcome.complete()) << outcome.cause.c_str();
      ++taken;
      fell_back += p.channel.rewinds > 2;
      // No memory for the works' lines as planned: started again with the
      // least (each start rewinds), still one pass.
      started_again += p.channel.rewinds == 2;
      EXPECT_TRUE(p.out.text == reference.out.text);
      EXPECT_EQ(p.host_word, reference.host_word);
      EXPECT_EQ(p.end_position(), reference.end_position());
    }
    EXPECT_GE(taken, in_start);
    // Once started, the works allocate only to copy records whose views do
    // not stay valid.
    if (!stable) {
      EXPECT_GT(fell_back, 0u) << "some were taken by sequential passes";
    }
    EXPECT_GT(started_again, 0u) << "some by the one pass started again";
  }
}

// On one thread over a file walked in place, the works take their records
// one at a time after the first identifier's pass. No memory for one of
// them: it and the works after it are sequential passes, those before it
// stay as they were taken, and the reports are the same.
TEST(out_of_memory, no_memory_for_a_work_taken_one_at_a_time_runs_it_and_the_rest_as_passes) {
  std::vector<record_builder> records;
  const char *accounts[] = {"ACC1", "ACC2", "ACC3", "ACC4", "NONE"};
  for (int i = 0; i < 200; ++i) records.push_back(run_of(accounts[i % 5], i));
  call_setup s;
  s.names = {"ACC1", "ACC2", "ACC3", "ACC4"};
  s.order = {1, 2, 3, 4};
  s.selected = {1, 1, 1, 1};
  s.framed = true;
  // Lines past a few KiB a work go to the spill file, which allocates as the
  // works take their records.
  s.spool_memory = 0;
  const auto bytes = bytes_of(records);
  prepared_call reference(s, bytes);
  std::size_t call_allocations = 0;
  {
    const failing_new::armed counting(failing::none);
    const engine::call_outcome outcome = reference.run();
    call_allocations = failing_new::allocations();
    ASSERT_TRUE(outcome.complete());
  }
  ASSERT_EQ(reference.walked.rewinds, 1) << "the one-pass engine took the call";

  // Calls by their rewinds: the one pass's start, and one for each work
  // given up (at most the three after the first identifier), or, without
  // memory to start the one pass, a pass for every identifier after it.
  std::vector<std::size_t> by_rewinds(6, 0);
  for (std::size_t n = 1; n <= call_allocations; ++n) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n << " of " << call_allocations);
    prepared_call p(s, bytes);
    engine::call_outcome outcome;
    {
      const failing_new::armed one_fails(failing::only_the_nth, n);
      outcome = p.run();
    }
    if (outcome.end == engine::call_end::out_of_memory) continue;
    ASSERT_TRUE(outcome.complete()) << outcome.cause.c_str();
    EXPECT_TRUE(p.out.text == reference.out.text);
    EXPECT_EQ(p.host_word, reference.host_word);
    EXPECT_EQ(p.end_position(), reference.end_position());
    ASSERT_GE(p.walked.rewinds, 1);
    ASSERT_LE(p.walked.rewinds, 5);
    ++by_rewinds[static_cast<std::size_t>(p.walked.rewinds)];
  }
  EXPECT_GT(by_rewinds[1], 0u) << "some calls were one pass";
  EXPECT_GT(by_rewinds[2] + by_rewinds[3], 0u) << "some gave up a work after others were taken";
  EXPECT_GT(by_rewinds[4], 0u) << "some gave up every work once the pass had begun";
}

// The slower ways a call tells.
class recording_slower final : public engine::slower_way_observer {
 public:
  void slower(const std::string &cause) override { heard.push_back(cause); }
  std::vector<std::string> heard;
};

// No memory while the works are made on threads: the one pass starts again
// on the calling thread alone, which takes less, and says so; it is still
// one pass over the file and writes the same reports.
TEST(out_of_memory, no_memory_for_the_threads_works_runs_the_one_pass_on_the_calling_thread) {
  constexpr int accounts = 1100;  // more than the calling thread makes the works of alone
  call_setup s;
  s.names.clear();
  s.order.clear();
  std::vector<record_builder> records;
  for (int k = 0; k < accounts; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "A%04d", k);
    s.names.push_back(name);
    s.order.push_back(static_cast<std::int16_t>(k + 1));
    records.push_back(run_of(name, k));
  }
  s.selected.assign(accounts, 1);
  const auto bytes = bytes_of(records);
  prepared_call reference(s, bytes);
  reference.host.workers = 4;
  std::size_t call_allocations = 0;
  {
    const failing_new::armed counting(failing::none);
    reference.run();
    call_allocations = failing_new::allocations();
  }
  ASSERT_EQ(reference.channel.rewinds, 1);

  const std::string told =
      "no memory for the work of 4 threads; the identifiers' work was done "
      "on the calling thread";
  std::size_t retried = 0;
  for (std::size_t n = 1; n <= call_allocations; n += call_allocations / 80 + 1) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n << " of " << call_allocations);
    prepared_call p(s, bytes);
    recording_slower slower;
    p.host.workers = 4;
    p.host.slower = &slower;
    engine::call_outcome outcome;
    {
      const failing_new::armed one_fails(failing::only_the_nth, n);
      outcome = p.run();
    }
    // A report line's: nothing takes its place.
    if (outcome.end == engine::call_end::out_of_memory) continue;
    EXPECT_TRUE(p.out.text == reference.out.text);
    EXPECT_EQ(p.host_word, reference.host_word);
    // Started twice (each start rewinds), read once.
    if (p.channel.rewinds == 2 && slower.heard == std::vector<std::string>{told}) ++retried;
  }
  EXPECT_GT(retried, 0u);
}

}  // namespace
}  // namespace zacc::testing
