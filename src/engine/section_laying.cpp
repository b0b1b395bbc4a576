#include "engine/section_laying.h"

namespace zacc::engine {

section_laying::section_laying(one_pass &pass, const laid_units &laid, reports::report_output &out)
    : pass_(pass), out_(out) {
  for (const std::int32_t u : laid.units()) {
    unit_place p{u};
    if (!out_.take_place(u, p.file, p.offset)) break;
    places_.push_back(p);
  }
  placed_ = places_.size() == laid.units().size();
  if (!placed_) return;
  const std::size_t units = places_.size();
  offsets_.resize(pass.work_count() * units);
  for (std::size_t i = 0; i < pass.work_count(); ++i)
    for (std::size_t j = 0; j < units; ++j) {
      unit_place &p = places_[j];
      offsets_[i * units + j] = p.offset + p.length;
      p.length += pass.work(i).lines().placed_size(p.unit);
    }
  failures_.assign(pass.lane_count(), {});
  threaded_.assign(pass.lane_count(), 0);
  if (pass.lane_count() < 2) return;  // the calling thread writes them in finish
  for (std::size_t k = 0; k < pass.lane_count(); ++k) {
    threaded_[k] = threads_.start([this, k] { lay_lane(k); }) ? 1 : 0;
    threaded_count_ += threaded_[k];
  }
}

section_laying::~section_laying() {
  stop_.store(true, std::memory_order_relaxed);
  threads_.join();
}

void section_laying::lay_lane(std::size_t lane) {
  const std::size_t units = places_.size();
  lane_failure &failed = failures_[lane];
  for (std::size_t i = 0; i < pass_.work_count(); ++i) {
    if (pass_.lane_of(i) != lane) continue;
    if (stop_.load(std::memory_order_relaxed)) return;
    const spool &lines = pass_.work(i).lines();
    for (std::size_t j = 0; j < units; ++j) {
      bool reading = false;
      const int error =
          lines.write_placed(places_[j].unit, places_[j].file, offsets_[i * units + j], reading);
      if (error != 0) {  // the call fails: nothing after it is worth writing
        failed = {error, j, reading, i};
        return;
      }
    }
  }
}

bool section_laying::finish() {
  if (finished_) return false;
  finished_ = true;
  if (!placed_) {
    for (const unit_place &p : places_) out_.placed(p.unit, 0, 0);
    return false;
  }
  for (std::size_t k = 0; k < threaded_.size(); ++k)
    if (threaded_[k] == 0) lay_lane(k);
  threads_.join();
  // The failure told is the first work's, in list order.
  const lane_failure *first = nullptr;
  for (const lane_failure &f : failures_)
    if (f.error != 0 && (first == nullptr || f.work < first->work)) first = &f;
  // A unit whose writing failed is failed for good; the others go on after
  // their sections.
  bool whole = true;
  for (std::size_t j = 0; j < places_.size(); ++j) {
    const int error = first != nullptr && !first->reading && first->unit == j ? first->error : 0;
    whole &= out_.placed(places_[j].unit, places_[j].length, error) && error == 0;
  }
  if (first != nullptr && first->reading)
    throw temporary_file_error(pass_.work(first->work).lines().spill_directory(),
                               system_words(first->error).view());
  return whole && first == nullptr;
}

}  // namespace zacc::engine
