// The collected identifiers' sections laid into their report files by
// offset. Where the host's output offers places for a unit (a regular file
// of its own, laid_units.h), the works keep that unit's lines apart, as the
// file will hold them; once the pass is over every work's section size is
// known, so each section has its offset (after the first identifier's lines,
// the sections in list order), and each lane's thread writes its works'
// sections there: what was spilled copied by the system from the spill file,
// the rest written from memory. Meanwhile the calling thread writes out
// everything else in list order, as before.
#ifndef ZACC_ENGINE_SECTION_LAYING_H
#define ZACC_ENGINE_SECTION_LAYING_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/laid_units.h"
#include "engine/one_pass.h"
#include "reports/report_output.h"
#include "zacc/threads/thread_group.h"

namespace zacc::engine {

class section_laying {
 public:
  // Takes the units' places from `out` and starts a thread for each lane
  // (fewer when the system gives fewer: those lanes are written in finish).
  // Every work's spool must be closed. Nothing is laid when a place cannot
  // be had: finish() then fails.
  section_laying(one_pass &pass, const laid_units &laid, reports::report_output &out);
  section_laying(const section_laying &) = delete;
  section_laying &operator=(const section_laying &) = delete;
  // Stops the lanes at their next section and waits for them.
  ~section_laying();

  // Waits for every section, then tells the output what went where (or
  // how writing failed, which fails the unit). False when a place could
  // not be had or a section did not go out whole. Throws
  // temporary_file_error when a spill file could not be read back. Once.
  bool finish();
  // Whether every place was taken, and the threads started then.
  bool placed() const { return placed_; }
  std::size_t threads() const { return threaded_count_; }

 private:
  struct unit_place {
    std::int32_t unit;
    std::intptr_t file = 0;
    std::int64_t offset = 0;  // where the first section goes
    std::int64_t length = 0;  // of every section
  };
  // Writes the lane's works' sections; the first failure is kept.
  void lay_lane(std::size_t lane);

  one_pass &pass_;
  reports::report_output &out_;
  std::vector<unit_place> places_;
  bool placed_ = false;                // every place was taken
  std::vector<std::int64_t> offsets_;  // by work, then unit
  // The first failure of each lane, written by its lane alone: an error
  // number of writing to a unit's file or of reading the spill file.
  struct lane_failure {
    int error = 0;
    std::size_t unit = 0;  // index in places_
    bool reading = false;  // of the spill file
    std::size_t work = 0;
  };
  std::vector<lane_failure> failures_;
  std::vector<char> threaded_;  // by lane
  std::size_t threaded_count_ = 0;
  std::atomic<bool> stop_{false};
  bool finished_ = false;
  threads::thread_group threads_;  // ended first (declared last)
};

}  // namespace zacc::engine

#endif
