#include "engine/driver.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "accounting/record_match.h"
#include "accounting/scan.h"
#include "engine/call_state.h"
#include "engine/identifier_pass.h"
#include "engine/identifier_walk.h"
#include "engine/one_pass.h"
#include "engine/section_laying.h"
#include "engine/slower_ways.h"
#include "engine/spool_loader.h"
#include "reports/class_tables.h"
#include "reports/headers.h"
#include "reports/listings.h"
#include "reports/statistics_blocks.h"
#include "reports/summary_matrix.h"
#include "zacc/threads/thread_group.h"

namespace zacc::engine {

namespace {

std::int64_t selected_count(const report_call &call) {
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < call.id_count; ++i) n += call.id_selected[i] != 0;
  return n;
}

reports::header_values header_of(const report_call &call, const host_side &host) {
  reports::header_values header = host.header;
  header.report_from = call.report_from;
  header.report_to = call.report_to;
  header.file_first = call.file_first;
  header.file_last = call.file_last;
  return header;
}

accounting::scan_request request_of(const report_call &call) {
  accounting::scan_request request;
  request.id_kind = call.id_kind;
  request.name_words = call.name_words;
  request.lower_key =
      accounting::date_key(call.report_from[0], call.report_from[1], call.report_from[2]);
  request.upper_key = accounting::date_key(call.report_to[0], call.report_to[1], call.report_to[2]);
  return request;
}

// What a call without text reports writes to: no unit keeps lines, so none
// is formatted.
class no_output final : public reports::report_output {
 public:
  bool write_line(std::int32_t, std::string_view) override { return true; }
  char carriage_control() const override { return '1'; }
  bool keeps_lines(std::int32_t) const override { return false; }
};

// One call from start to end; everything it holds is the call's own.
class report_run {
 public:
  report_run(const report_call &call, const host_side &host)
      : call_(call),
        host_(host),
        ctx_(host.output ? *host.output : no_output_, host.units, header_of(call, host)),
        request_(request_of(call)),
        meter_(host.progress, call.id_count),
        matrix_(call.id_kind) {
    s_.buffer.set_host_word_target(host.host_word_target);
  }

  void run();
  // A line did not go out, and the call stopped there.
  bool failed() const { return ctx_.failed(); }

 private:
  std::unique_ptr<one_pass> start_one_pass();
  void run_in_one_pass(one_pass &pass);
  void report_identifier(std::int64_t position);
  bool walk_identifier(accounting::identifier_scan &scan, std::int64_t position);
  void take_in(const identifier_state &id);
  void report_all_collected(one_pass &pass);
  // `read_back`: its spilled lines, when they were read back already.
  bool replay_collected(identifier_work &work, const std::vector<unsigned char> *read_back);
  void replay_figures(const identifier_work &work) const;
  void add_to_call(const identifier_state &id);
  void finish_totals();
  void write_closing();

  const report_call &call_;
  const host_side &host_;
  call_state s_;
  no_output no_output_;
  reports::report_context ctx_;
  accounting::scan_request request_;
  accounting::pass_meter meter_;
  reports::summary_matrix matrix_;
  slower_ways slower_;
  laid_units laid_;  // the units whose collected lines are laid by offset
};

void report_run::run() {
  const reports::report_units &units = ctx_.units();
  reports::write_opening_header(ctx_, units.summary);
  reports::write_opening_header(ctx_, units.diagnostic);
  reports::write_opening_header(ctx_, units.progress);
  matrix_.write_heading(ctx_);

  // Several identifiers: one pass does every identifier's work, unless the
  // file, the channel or the memory at hand rules it out.
  std::unique_ptr<one_pass> pass;
  if (selected_count(call_) >= 2 && !ctx_.failed()) pass = start_one_pass();
  if (pass) {
    run_in_one_pass(*pass);
  } else {
    // A line that did not go out leaves the reports incomplete, and the host
    // discards them: no further identifier is worth its pass.
    for (std::int64_t i = 1; i <= call_.id_count && !ctx_.failed(); ++i)
      if (call_.id_selected[i - 1] != 0) report_identifier(i);
  }
  finish_totals();
  if (!ctx_.failed()) write_closing();
  if (host_.data) host_.data->call_figures(s_.totals);
  slower_.tell(host_.slower);
}

// Null when the call is to run as sequential passes: the call or the
// channel rules the one pass out, or there is no memory for its works.
std::unique_ptr<one_pass> report_run::start_one_pass() {
  pass_setup setup;
  setup.call = &call_;
  setup.request = &request_;
  setup.units = ctx_.units();
  setup.header = ctx_.header();
  setup.output = &ctx_.output();
  setup.carriage_control = ctx_.carriage_control();
  setup.workers = host_.workers;
  setup.spool_memory = host_.spool_memory;
  setup.data = host_.data;
  setup.slower = &slower_;
  laid_ = laid_units(ctx_.output(), setup.units);
  setup.laid = laid_;
  for (;;) {
    try {
      auto pass = std::make_unique<one_pass>(setup);
      return pass->start(*host_.accounting) ? std::move(pass) : nullptr;
    } catch (const std::bad_alloc &) {
    }
    if (setup.workers > 1) {
      // What the threads take besides the works (their stacks, their lanes'
      // buffers, their allocators' own pools) may be what was missing: the
      // pass on the calling thread alone takes less, and is still one pass.
      slower_.no_memory_for_threads(static_cast<std::size_t>(setup.workers));
      setup.workers = 1;
    } else if (setup.spool_memory > 0) {
      // Then the lines each work holds before they go to the spill file:
      // the least (a few KiB a work) still makes one pass.
      slower_.no_memory_for_lines();
      setup.spool_memory = 0;
    } else {
      break;
    }
  }
  slower_.one_pass_given_up(given_up::no_memory);
  return nullptr;
}

// The first selected identifier's pass, which collects the others' work;
// then the others, from what was collected or, when the pass gave them up,
// as sequential passes after it.
void report_run::run_in_one_pass(one_pass &pass) {
  std::int64_t first = 1;
  while (call_.id_selected[first - 1] == 0) ++first;
  ++s_.totals.processed_count;
  identifier_pass first_identifier(s_.buffer, request_, ctx_, host_.data);
  first_identifier.begin(first, name_at(call_, first), call_.name_words);
  // The pass is told as pass 0; the first identifier's own, as the works' are, by the
  // records it took.
  meter_.start(0);
  // Over the file's bytes in place when the host offers them, else record by
  // record.
  std::span<const unsigned char> file;
  if (!host_.accounting->file_bytes(file) ||
      !pass.walk(file, *host_.accounting, s_.buffer, host_.host_word_target, meter_,
                 first_identifier.scan(), host_.walk_ranges))
    pass.collect(*host_.accounting, s_.buffer, meter_, first_identifier.scan());
  meter_.finish();
  meter_.start(first);
  for (std::int64_t k = 0; k < first_identifier.scan().counts().matched; ++k) meter_.count_record();
  meter_.finish();
  first_identifier.end();
  take_in(first_identifier.state());

  if (pass.collected()) {
    report_all_collected(pass);
    return;
  }
  for (std::int64_t i = first + 1; i <= call_.id_count && !ctx_.failed(); ++i)
    if (call_.id_selected[i - 1] != 0) report_identifier(i);
}

// The collected identifiers in list order. The figures beside the reports
// take each identifier from the sink of its own that heard its pass, or
// hear its pass again from the records it kept: with workers on a thread of
// their own while the text goes on with the next, an identifier theirs once
// its lines are out (or have failed, after which the call goes no further).
void report_run::report_all_collected(one_pass &pass) {
  // A call's passes all have sinks of their own or none has.
  const bool pass_sinks = pass.work_count() > 0 && pass.work(0).pass_figures() != nullptr;
  // Where the works ran out of memory, if they did.
  constexpr std::size_t no_again = std::numeric_limits<std::size_t>::max();
  std::size_t again_from = no_again;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t ready = 0;  // identifiers whose lines are done; guarded by mutex
  bool over = false;      // no more will be
  threads::thread_group group;
  // Without a thread for it, the figures are told here.
  const bool wants_figures_thread = host_.data && !pass_sinks && host_.workers > 1;
  const bool figures_thread = wants_figures_thread && group.start([&] {
    for (std::size_t i = 0;; ++i) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return i < ready || over; });
        if (i >= ready) return;
      }
      replay_figures(pass.work(i));
    }
  });
  if (wants_figures_thread) slower_.threads(1, figures_thread ? 1 : 0);
  // The figures' thread left waiting would never be joined: it is released
  // however the loop ends.
  const auto end_figures_thread = [&] {
    if (!figures_thread) return;
    {
      const std::lock_guard lock(mutex);
      over = true;
    }
    changed.notify_one();
    group.join();
  };
  try {
    // Spilled in small pieces (many identifiers), the lines are read back
    // ahead on threads: a read a piece is a system call, and the calls,
    // not the copying, are then what reading back costs. Large pieces are
    // read here: the bytes the calling thread reads itself are in its
    // cache when it writes them out (read on another thread they were not,
    // and writing them took as long as reading them here had).
    constexpr std::size_t small_piece = std::size_t{64} << 10;
    // The sections of units with places of their own are laid on the lanes
    // while the rest goes out here; the works are closed first, so that no
    // spill file takes a piece more.
    std::optional<section_laying> laying;
    if (!laid_.empty() && !ctx_.failed() && pass.one_at_a_time()) {
      // Laid by offset, every work's lines are needed before any go out.
      for (std::size_t i = 0; i < pass.work_count() && again_from == no_again; ++i)
        if (!pass.await(i)) again_from = 0;
    }
    if (!laid_.empty() && !ctx_.failed() && again_from == no_again) {
      for (std::size_t i = 0; i < pass.work_count(); ++i) pass.work(i).lines().close();
      laying.emplace(pass, laid_, ctx_.output());
      if (laying->placed() && pass.lane_count() > 1)
        slower_.threads(pass.lane_count(), laying->threads());
    }
    std::optional<spool_loader> loader;
    if (!laying && !pass.one_at_a_time() && pass.lane_count() > 1 &&
        pass.spool_bound() <= small_piece) {
      loader.emplace(pass, host_.spool_memory / 4);
      slower_.threads(pass.lane_count(), loader->threads());
    }
    // A teller that failed ends the call: nothing after it is worth writing.
    for (std::size_t i = 0;
         i < pass.work_count() && again_from == no_again && !ctx_.failed() && !group.failed();
         ++i) {
      identifier_work &work = pass.work(i);
      if (!pass.await(i)) {
        again_from = i;
        break;
      }
      const bool written = replay_collected(work, loader ? &loader->take(i) : nullptr);
      if (loader) loader->release(i);
      if (!laying) pass.release(i);
      if (pass_sinks)
        host_.data->identifier_figures(work.state(), *work.pass_figures());
      else if (host_.data && !figures_thread)
        replay_figures(work);
      if (figures_thread) {
        {
          const std::lock_guard lock(mutex);
          ready = i + 1;
        }
        changed.notify_one();
      }
      if (written) add_to_call(work.state());
    }
    if (laying && !laying->finish()) ctx_.fail();
  } catch (...) {
    end_figures_thread();
    throw;
  }
  end_figures_thread();
  group.rethrow_failure();
  // No memory for a work: it and those after it are passes of their own.
  for (std::size_t i = again_from; i < pass.work_count() && !ctx_.failed(); ++i)
    report_identifier(pass.work(i).position());
}

// A collected identifier's lines and progress notes as its own pass would
// have written and told them; false when a line did not go out.
bool report_run::replay_collected(identifier_work &work,
                                  const std::vector<unsigned char> *read_back) {
  ++s_.totals.processed_count;
  if (work.lines().replay(ctx_.output(), host_.progress, work.position(), call_.id_count,
                          read_back))
    return true;
  ctx_.fail();
  return false;
}

// The figures beside the reports hear a collected identifier's pass from
// the records it took, as they would have heard its own pass, then its
// statistics.
void report_run::replay_figures(const identifier_work &work) const {
  accounting::record_buffer buffer;
  accounting::identifier_scan scan(buffer, request_, *host_.data);
  scan.begin({work.position(), work.state().name.data(), call_.name_words});
  const std::vector<kept_record> &kept = work.kept();
  // The records lie scattered over the file: their bytes are asked for a
  // few records ahead.
  constexpr std::size_t ahead = 8;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i + ahead < kept.size() && kept[i + ahead].bytes)
      accounting::prefetch_full_record(kept[i + ahead].bytes);
    scan.take_handed_on(kept[i].bytes, kept[i].sp_cpu_seconds, kept[i].window_count);
  }
  scan.end();
  host_.data->identifier_figures(work.state());
}

// The identifier at list position `position`: its pass, its sections of the
// per-identifier report, its matrix row, and its part of the call's figures.
void report_run::report_identifier(std::int64_t position) {
  ++s_.totals.processed_count;
  host_.accounting->rewind();
  identifier_pass pass(s_.buffer, request_, ctx_, host_.data);
  pass.begin(position, name_at(call_, position), call_.name_words);
  meter_.start(position);
  if (!walk_identifier(pass.scan(), position)) pass.scan().scan(*host_.accounting, meter_);
  meter_.finish();
  pass.end();
  take_in(pass.state());
}

// The pass of the identifier at list position `position` over the file's
// bytes in place, when the host offers them and the walk stands for the
// pass over every record; false, with nothing taken, when it does not.
bool report_run::walk_identifier(accounting::identifier_scan &scan, std::int64_t position) {
  std::span<const unsigned char> file;
  std::int64_t at = 0;
  if (!host_.accounting->file_bytes(file) || !host_.accounting->tell(at)) return false;
  identifier_walk walk(request_, name_at(call_, position));
  return walk.walk_and_hand_on(file, {host_.workers, host_.walk_ranges}, &slower_, scan, s_.buffer,
                               host_.host_word_target, *host_.accounting, meter_);
}

// A finished identifier whose lines are out: the figures beside the
// reports hear its statistics, and it goes into the call's figures.
void report_run::take_in(const identifier_state &id) {
  if (host_.data) host_.data->identifier_figures(id);
  add_to_call(id);
}

// The identifier's merges into the call's figures and its matrix row, in
// list order.
void report_run::add_to_call(const identifier_state &id) {
  call_totals &t = s_.totals;
  t.classes.merge(id.classes);
  t.characteristics.merge(id.characteristics);
  t.resources.merge(id.resources);

  const reports::matrix_row_values row = matrix_row_of(id);
  matrix_.write_row(ctx_, row, t.processed_count);
  t.matrix.add(row);
}

// The call's totals finished, once every identifier is in.
void report_run::finish_totals() {
  call_totals &t = s_.totals;
  t.id_count = call_.id_count;
  t.classes.finish(t.id_count);
  t.characteristics.finish(t.classes.sp().runs[stats::drs_class]);
}

// The closing lines of the listings and, when an identifier was processed,
// the rest of the summary report.
void report_run::write_closing() {
  const reports::report_units &units = ctx_.units();
  const call_totals &t = s_.totals;
  reports::write_transaction_records_line(ctx_, units.diagnostic, t.matrix.records);
  reports::write_transaction_records_line(ctx_, units.progress, t.matrix.records);
  reports::write_blank_line(ctx_, units.progress);
  if (t.processed_count == 0) return;

  matrix_.write_closing(ctx_, t.id_count, t.matrix);
  reports::write_summary_class_tables(ctx_, t.classes);
  reports::write_characteristics_block(ctx_, units.summary, t.characteristics);
  reports::write_resource_block(ctx_, units.summary, {nullptr}, t.resources,
                                t.resources.summary_vfru_total());
}

}  // namespace

call_outcome run_report(const report_call &call, const host_side &host) {
  try {
    report_run run(call, host);
    run.run();
    call_outcome outcome;
    if (run.failed()) {
      outcome.end = call_end::write_failed;
      outcome.cause.assign("a report line could not be written");
    }
    return outcome;
  } catch (...) {
    return outcome_of_current_exception();
  }
}

}  // namespace zacc::engine
