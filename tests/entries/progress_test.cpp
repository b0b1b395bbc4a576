// The progress a call tells reaches the host's observer through kvdms.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "common/sample_records.h"
#include "entries/entry_host.h"
#include "zacc/kvdms.h"

namespace zacc::testing {
namespace {

using note = std::array<std::int64_t, 3>;  // position, count, records

// The first argument is the pointer given at registration, so it must point to a live vector of
// notes for as long as the observer is set.
void record_note(void *notes, std::int64_t position, std::int64_t count, std::int64_t records) {
  static_cast<std::vector<note> *>(notes)->push_back({position, count, records});
}

tools::record_builder run_of(const std::string &account) {
  tools::record_builder r = tools::full_record(6, 15, 1999);
  r.text(format::f_account_no, account);
  return r;
}

TEST(progress_observer, hears_every_pass_of_the_call) {
  entry_host host;
  host.write_accounting({run_of("ACC1"), run_of("ACC2"), run_of("ACC1")});
  struct engine_case {
    bool sequential;
    std::vector<note> notes;
  };
  // A pass gives one note at 0 records and one at its final count. The batch engine reads all
  // three records once as position 0, then revisits two for ACC1 and one for ACC2; a sequential
  // pass reads all three for each name.
  const engine_case cases[] = {
      {false, {{0, 2, 0}, {0, 2, 3}, {1, 2, 0}, {1, 2, 2}, {2, 2, 0}, {2, 2, 1}}},
      {true, {{1, 2, 0}, {1, 2, 3}, {2, 2, 0}, {2, 2, 3}}},
  };
  for (const engine_case &c : cases) {
    std::vector<note> notes;
    kvdms_set_progress_observer(record_note, &notes);
    entry_call call;
    call.names = {"ACC1", "ACC2"};
    call.sequential = c.sequential;
    host.call(call);
    // Removed before the vector it writes to goes out of scope.
    kvdms_set_progress_observer(nullptr, nullptr);
    EXPECT_EQ(notes, c.notes) << (c.sequential ? "sequential passes" : "batch engine");
  }
  std::vector<note> after;
  kvdms_set_progress_observer(record_note, &after);
  kvdms_set_progress_observer(nullptr, nullptr);
  // Sent directly, without an entry call, so only the removal can keep the vector empty.
  kvdms_note_progress(1, 2, 3);
  EXPECT_TRUE(after.empty()) << "a removed observer hears nothing";
}

}  // namespace
}  // namespace zacc::testing
