// Where a call leaves the accounting unit: the batch engine revisits records
// out of order, and then leaves the unit where the last of the sequential
// passes would, at the end of the file's sound records.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "common/sample_records.h"
#include "entries/entry_host.h"

namespace zacc::testing {
namespace {

using tools::record_builder;

record_builder run_of(const std::string &account) {
  record_builder r = tools::full_record(6, 15, 1999);
  r.text(format::f_account_no, account);
  return r;
}

struct position_case {
  const char *what;
  std::vector<unsigned char> tail;  // raw bytes after the sound records
  std::int64_t max_subrecord;       // records in pieces are revisited by position
};

// A frame whose length markers disagree.
const std::vector<unsigned char> damaged_frame{8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};

TEST(unit_position, after_a_call_the_unit_stands_after_the_last_sound_record) {
  const position_case cases[] = {
      {"sound file", {}, format::default_max_subrecord},
      {"records in subrecords", {}, 500},
      {"damage after the records", damaged_frame, 500},
  };
  for (const position_case &c : cases) {
    SCOPED_TRACE(c.what);
    entry_host host;
    // ACC2, reported last, has its one record before ACC1's last, so the
    // batch engine's last revisit is not the file's last record.
    host.write_accounting({run_of("ACC1"), run_of("ACC2"), run_of("ACC1")}, c.tail,
                          c.max_subrecord);
    const auto sound_end = static_cast<std::int64_t>(
        std::filesystem::file_size(host.path("accounting.dat")) - c.tail.size());
    std::vector<std::int64_t> ends;
    for (bool sequential : {false, true}) {
      entry_call call;
      call.names = {"ACC1", "ACC2"};
      call.sequential = sequential;
      if (!c.tail.empty()) ::testing::internal::CaptureStderr();  // the damage report
      host.call(call);
      if (!c.tail.empty()) ::testing::internal::GetCapturedStderr();
      kvdms_offer_positions(entry_host::accounting_unit, 1);
      std::int64_t position = -1;
      ASSERT_EQ(kvdms_tell(entry_host::accounting_unit, &position), 0);
      ends.push_back(position);
      const unsigned char *bytes = nullptr;
      std::int64_t length = 0;
      EXPECT_EQ(kvdms_read_record(entry_host::accounting_unit, &bytes, &length), -1)
          << "sequential " << sequential << ": no record left to read";
    }
    EXPECT_EQ(ends, (std::vector<std::int64_t>{sound_end, sound_end}));
  }
}

}  // namespace
}  // namespace zacc::testing
