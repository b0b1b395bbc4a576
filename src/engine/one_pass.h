// The one-pass engine: a single pass over the accounting file in file order
// is the first selected identifier's own pass (its lines written as they
// come, as in the sequential engine) and hands every record of the
// period to the work of each other list position whose identifier it
// matches (identifier_work.h), which keeps that position's statistics and
// report lines until the driver writes them out in list order. The works may
// be spread over worker threads, each taking its works' records in file
// order; the calling thread alone reads the file and talks to the host.
//
// The works' result is the same as one pass per identifier only when no
// record's fate depends on what the record buffer held before it in a way
// that differs between passes. The pass gives the works up (and the caller
// runs their identifiers as sequential passes after the first's) when it
// sees such a record: a full record shorter than the full layout, or a
// short record whose identifier, date, kind or CPU fields lie beyond its end
// and beyond every earlier record of the pass. It also gives them up when
// memory runs out for them. The first identifier's pass goes on to the end
// of the file either way.
//
// Over a file offered in place (walk()), the ranges' threads judge, match
// and route the records; a file with such a record is read as above
// instead, and one found cut short gives the works up. The works then take
// their records one work at a time, in list order on each lane, while the
// driver writes out the lines of those done.
#ifndef ZACC_ENGINE_ONE_PASS_H
#define ZACC_ENGINE_ONE_PASS_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "accounting/accounting_channel.h"
#include "accounting/pass_meter.h"
#include "accounting/record_buffer.h"
#include "accounting/scan.h"
#include "engine/driver.h"
#include "engine/identifier_walk.h"
#include "engine/identifier_work.h"
#include "engine/laid_units.h"
#include "engine/slower_ways.h"
#include "zacc/threads/thread_group.h"

namespace zacc::engine {

struct pass_setup {
  const report_call *call = nullptr;
  const accounting::scan_request *request = nullptr;
  reports::report_units units;
  reports::header_values header;
  // The host's output, asked which units keep lines.
  const reports::report_output *output = nullptr;
  char carriage_control = '1';
  int workers = 1;  // threads for the works; 1: all on the calling thread
  // Report lines of all works kept in memory; the rest is spilled.
  std::size_t spool_memory = std::size_t{32} << 20;
  // The figures beside the reports, if any: a work whose pass this gives a
  // sink of its own tells it there; the others keep the records they take,
  // to be told again in list order.
  figures_sink *data = nullptr;
  // Hears the threads that could not be started and why the works were
  // given up, if they were.
  slower_ways *slower = nullptr;
  // Units whose lines the works keep apart, as their files hold them, to be
  // laid into the files by offset.
  laid_units laid;
};

class one_pass {
 public:
  explicit one_pass(const pass_setup &setup);
  ~one_pass();
  one_pass(const one_pass &) = delete;
  one_pass &operator=(const one_pass &) = delete;

  // Whether the call can take one pass (its counts are within the limits
  // and the channel gives positions), with the channel rewound; makes the
  // works. Throws std::bad_alloc when there is no memory for them.
  bool start(accounting::accounting_channel &channel);

  // The pass, between the first identifier's begin and end: `first` takes
  // its records as a sequential pass does, on `buffer`, which is the call's.
  // Throws what its steps throw. Without threads to be had, the works are taken on
  // the calling thread (a lane whose thread could not be started is taken
  // there too). Afterwards collected() tells whether the works hold their identifiers'
  // passes.
  void collect(accounting::accounting_channel &channel, accounting::record_buffer &buffer,
               accounting::pass_meter &meter, accounting::identifier_scan &first);
  // The pass as a walk over the file's bytes in place (identifier_walk.h),
  // in `ranges` ranges (0: by the threads): the ranges' threads find the
  // records and route them to the works' lanes, which then take them range
  // after range on threads of their own while `first` takes its records
  // here. False, with nothing taken, when the walk cannot stand for the
  // pass, or there are no threads for the lanes: collect() then reads the
  // file. `host_word`: as for the call.
  bool walk(std::span<const unsigned char> file, accounting::accounting_channel &channel,
            accounting::record_buffer &buffer, std::int64_t *host_word,
            accounting::pass_meter &meter, accounting::identifier_scan &first, std::size_t ranges);
  bool collected() const { return collected_; }

  // Walked on one lane, the works take their records one at a time, in list
  // order, so that each work's lines are held in memory that the works
  // after it use again: await() before a work's lines are written out,
  // release() after. Collected otherwise, await() is always true.
  bool one_at_a_time() const { return walked_ != nullptr; }
  // Work `i` takes its records, if it has not yet (works are awaited in
  // list order). False when there was no memory for it: no work takes
  // anything more, and the works from `i` on are to be run as sequential
  // passes. Throws what the works' steps throw.
  bool await(std::size_t i);
  // Work `i`'s lines are out: its memory goes to the works after it.
  void release(std::size_t i);

  // The works of the selected list positions after the first, in list order.
  std::size_t work_count() const { return works_.size(); }
  identifier_work &work(std::size_t i) { return *works_[i]; }
  // The works of a lane share its spill file.
  std::size_t lane_count() const { return lanes_.size(); }
  std::size_t lane_of(std::size_t i) const { return (i + 1) % lanes_.size(); }
  // Bytes of a work's lines held in memory; beyond them, pieces of about
  // this size go to the spill file.
  std::size_t spool_bound() const { return spool_bound_; }

 private:
  struct lane;
  struct batch;
  class kept_lines;
  // The works of list positions 1 on, on their lanes. Throws
  // std::bad_alloc when there is no memory for them.
  void make_works(const std::vector<std::int64_t> &positions);
  batch *take_batch(lane &l);
  void send(lane &l);
  void hand_on(std::size_t m, const matching_record &r, bool stable);
  // Ends the lanes, once: the batches in hand go out without their records
  // from `end` on, the last one marked; `finished`: the pass is over and the
  // works end. False when a lane ran out of memory; a lane's other failures
  // are rethrown.
  bool stop_lanes(bool finished, std::int64_t end);
  bool walk_one_at_a_time(std::span<const unsigned char> file,
                          accounting::accounting_channel &channel,
                          accounting::record_buffer &buffer, std::int64_t *host_word,
                          accounting::pass_meter &meter, accounting::identifier_scan &first,
                          std::size_t ranges);
  // Work `w` of lane `l` takes its records, in memory an earlier work gave
  // back if there is any.
  void take_work(lane &l, std::size_t w);
  // The works are given up for `why` (the first reason is the one told).
  void give_up(given_up why) {
    if (setup_.slower) setup_.slower->one_pass_given_up(why);
  }

  pass_setup setup_;
  std::vector<std::unique_ptr<lane>> lanes_;
  std::unique_ptr<reports::report_output> answers_;  // for the works' spools
  std::vector<std::unique_ptr<identifier_work>> works_;
  std::vector<std::uint32_t> index_in_lane_;  // by work
  std::vector<batch *> filling_;              // by lane: the batch being filled, if any
  std::unique_ptr<class identifier_slots> slots_;
  // A walk's records, which the works take one at a time.
  std::unique_ptr<identifier_walk> walked_;
  std::size_t taking_bound_ = 0;  // bytes of lines a work taken so holds
  bool stopped_taking_ = false;   // there was no memory for a work
  // The lanes' threads; ended before the lanes are (declared after them).
  threads::thread_group lane_group_;
  bool stopped_ = false;
  bool collected_ = false;
  std::size_t spool_bound_ = 0;
};

}  // namespace zacc::engine

#endif
