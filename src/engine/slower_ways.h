// The slower ways a call took where a faster one was meant: threads that
// could not be started (their work done on the calling thread), and the one
// pass over the file given up for a pass per identifier. Gathered during
// the call and told to the host once each at its end, in the words below.
#ifndef ZACC_ENGINE_SLOWER_WAYS_H
#define ZACC_ENGINE_SLOWER_WAYS_H

#include <cstddef>
#include <string>

#include "engine/driver.h"

namespace zacc::engine {

// Why the one pass gave its identifiers up.
enum class given_up {
  none,
  no_memory,          // for the works' state, lines or records
  record_fields,      // a record whose fields are not its own (see one_pass.h)
  too_many_records,   // more records in the period than a work counts
  positions_stopped,  // the accounting unit stopped telling positions
};

class slower_ways {
 public:
  // `wanted` threads asked for, `started` of them given.
  void threads(std::size_t wanted, std::size_t started) {
    wanted_ += wanted;
    started_ += started < wanted ? started : wanted;
  }
  // The works of `threads` threads found no memory: the pass went on with one.
  void no_memory_for_threads(std::size_t threads) { no_memory_for_ = threads; }
  // No memory for the works' lines as planned: they held the least.
  void no_memory_for_lines() { no_memory_for_lines_ = true; }
  void one_pass_given_up(given_up why) {
    if (given_up_ == given_up::none) given_up_ = why;
  }

  // Tells the host, if it listens, what was slower; nothing when nothing was.
  void tell(slower_way_observer *host) const {
    if (host == nullptr) return;
    try {
      if (started_ < wanted_)
        host->slower(std::to_string(wanted_ - started_) + " of " + std::to_string(wanted_) +
                     " threads could not be started; their work was done on the calling thread");
      if (no_memory_for_ > 0)
        host->slower("no memory for the work of " + std::to_string(no_memory_for_) +
                     " threads; the identifiers' work was done on the calling thread");
      if (no_memory_for_lines_)
        host->slower(
            "no memory for the identifiers' lines as planned; they went to temporary files "
            "in small pieces");
      if (given_up_ != given_up::none)
        host->slower(std::string("the identifiers after the first were reported in a pass over "
                                 "the accounting file each, not in one pass: ") +
                     reason(given_up_));
    } catch (...) {
      // No memory for the words: the reports are whole all the same.
    }
  }

 private:
  static const char *reason(given_up why) {
    switch (why) {
      case given_up::no_memory: return "no memory for their work";
      case given_up::record_fields:
        return "a record is too short for the fields it is judged on, which then depend on the "
               "records before it";
      case given_up::too_many_records: return "more than 4294967295 records in the report period";
      case given_up::positions_stopped: return "the accounting unit stopped telling positions";
      case given_up::none: break;
    }
    return "";
  }

  std::size_t wanted_ = 0, started_ = 0;
  std::size_t no_memory_for_ = 0;
  bool no_memory_for_lines_ = false;
  given_up given_up_ = given_up::none;
};

}  // namespace zacc::engine

#endif
