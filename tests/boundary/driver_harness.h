// Runs one report call on in-memory records and captures every line.
#ifndef ZACC_TESTS_BOUNDARY_DRIVER_HARNESS_H
#define ZACC_TESTS_BOUNDARY_DRIVER_HARNESS_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/record_builder.h"
#include "common/sample_records.h"
#include "engine/driver.h"
#include "support/memory_host.h"
#include "zacc/format/text_words.h"

namespace zacc::testing {

inline constexpr std::int32_t diag = 1, summary = 2, detail = 3, progress = 8;

struct call_setup {
  std::int64_t id_kind = 2;
  std::int64_t name_words = 2;
  std::vector<std::string> names{"ACC1"};
  std::vector<std::int16_t> order{1};
  std::vector<std::int64_t> selected{1};
  std::optional<std::int64_t> id_count;  // the length of `order` unless set
  reports::date_triple report_from{0, 0, 0}, report_to{0, 0, 0};
  reports::date_triple file_first{1, 1, 1999}, file_last{12, 31, 1999};
  reports::report_units units{0, diag, summary, detail, progress, 60};
  bool positions = true;                 // the channel offers positions (batch engine allowed)
  bool stable = true;                    // record views stay valid
  int workers = 1;                       // the one-pass engine's threads
  std::vector<std::int32_t> discarding;  // report units that keep no lines
  bool figures = false;                  // a figures sink beside the reports
  bool pass_sinks = false;               // which gives collected passes sinks of their own
  bool text = true;                      // the text reports (else only the figures)
  std::size_t spool_memory = std::size_t{32} << 20;
  // The records framed in a file held in memory (framed_channel), which the
  // engine walks in place when `walk` is on, in `walk_ranges` ranges (0: by
  // the threads); records longer than `largest_subrecord` split (0: none).
  bool framed = false;
  bool walk = true;
  std::size_t walk_ranges = 0;
  std::size_t largest_subrecord = 0;
  bool placing = false;  // the output offers places: collected lines laid by offset
};

// `accounts` identifiers A0000, A0001, ..., all selected, in list order.
inline void select_accounts(call_setup &s, int accounts) {
  s.names.clear();
  s.order.clear();
  for (int k = 0; k < accounts; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "A%04d", k);
    s.names.push_back(name);
    s.order.push_back(static_cast<std::int16_t>(k + 1));
  }
  s.selected.assign(static_cast<std::size_t>(accounts), 1);
}

// One progress note of a call.
struct progress_note {
  std::int64_t position, count, records;
  bool operator==(const progress_note &) const = default;
};

inline void PrintTo(const progress_note &n, std::ostream *os) {
  *os << "{" << n.position << ", " << n.count << ", " << n.records << "}";
}

class recording_progress final : public accounting::progress_observer {
 public:
  void note(std::int64_t position, std::int64_t count, std::int64_t records) override {
    notes.push_back({position, count, records});
  }
  std::vector<progress_note> notes;
};

// Every event of a pass, as text.
class recording_events final : public engine::identifier_figures_sink {
 public:
  void identifier_begins(const accounting::identifier_event &id) override {
    log << "begin " << id.position << " "
        << std::string(reinterpret_cast<const char *>(id.name), 64) << "\n";
  }
  void matched_record(std::int64_t w) override { log << "matched " << w << "\n"; }
  void full_run(const accounting::run_event &r) override {
    double units = 0.0;
    for (int t = 0; t < 100; ++t) units += static_cast<double>(r.resource_units[t]);
    log << "run " << r.window_count << " " << r.class_number << " " << r.abnormal << " "
        << r.vfru_used << " " << units << " " << r.characteristics[0] << " "
        << std::string(r.date_text, 24) << std::string(r.input_file_name, 160) << "\n";
  }
  void short_run(std::int64_t w) override { log << "short " << w << "\n"; }
  void identifier_ends(const accounting::match_counts &c) override {
    log << "end " << c.matched << " " << c.runs << " " << c.shorts << " " << c.log_vfru_total
        << "\n";
  }
  std::ostringstream log;
};

// Every event and the statistics a figures sink hears, as text. With
// `pass_sinks`, each collected identifier's pass is heard by a sink of its
// own, whose text joins the log when the identifier's figures come.
class recording_figures final : public engine::figures_sink {
 public:
  void identifier_begins(const accounting::identifier_event &id) override {
    events_.identifier_begins(id);
  }
  void matched_record(std::int64_t w) override { events_.matched_record(w); }
  void full_run(const accounting::run_event &r) override { events_.full_run(r); }
  void short_run(std::int64_t w) override { events_.short_run(w); }
  void identifier_ends(const accounting::match_counts &c) override { events_.identifier_ends(c); }
  std::unique_ptr<engine::identifier_figures_sink> pass_sink(std::int64_t) override {
    if (!pass_sinks) return nullptr;
    return std::make_unique<recording_events>();
  }
  void identifier_figures(const engine::identifier_state &id,
                          engine::identifier_figures_sink &heard) override {
    log << static_cast<recording_events &>(heard).log.str();
    identifier_figures(id);
  }
  void identifier_figures(const engine::identifier_state &id) override {
    log << "figures " << id.resources.vfru_total() << " " << id.counts.matched_sp_cpu_total << " "
        << id.classes.sp().runs_total << "\n";
  }

  bool pass_sinks = false;

 private:
  recording_events events_;

 public:
  std::ostringstream &log = events_.log;
};

struct call_result {
  recording_figures figures;
  memory_output out;
  recording_progress progress;
  std::int64_t host_word = -7;
  int rewinds = 0;  // one for the batch engine, one per identifier for the sequential passes
  int reads = 0;    // records read through the channel
  std::int64_t end_position = -1;  // where the channel stands after the call
  engine::call_outcome outcome;
};

inline std::vector<std::int64_t> name_table(const std::vector<std::string> &names) {
  std::vector<std::int64_t> words(names.size() * 8);
  for (std::size_t r = 0; r < names.size(); ++r)
    format::encode_text(names[r], std::span(reinterpret_cast<unsigned char *>(&words[r * 8]), 64));
  return words;
}

inline std::vector<std::vector<unsigned char>> bytes_of(
    const std::vector<tools::record_builder> &rs) {
  std::vector<std::vector<unsigned char>> out;
  for (const auto &r : rs) out.emplace_back(r.bytes().begin(), r.bytes().end());
  return out;
}

template <class Channel>
void run_call_on(const call_setup &s, Channel &channel, call_result &result) {
  channel.offer_positions(s.positions);
  const std::vector<std::int64_t> names = name_table(s.names);
  engine::report_call call;
  call.id_kind = s.id_kind;
  call.id_names = names.data();
  call.id_order = s.order.data();
  call.name_words = s.name_words;
  call.id_count = s.id_count.value_or(static_cast<std::int64_t>(s.order.size()));
  call.file_first = s.file_first;
  call.file_last = s.file_last;
  call.report_from = s.report_from;
  call.report_to = s.report_to;
  call.id_selected = s.selected.data();
  engine::host_side host;
  host.units = s.units;
  host.host_word_target = &result.host_word;
  host.output = s.text ? &result.out : nullptr;
  host.data = s.figures ? &result.figures : nullptr;
  result.figures.pass_sinks = s.pass_sinks;
  host.accounting = &channel;
  host.progress = &result.progress;
  host.workers = s.workers;
  result.out.discarding = s.discarding;
  result.out.placing = s.placing;
  host.spool_memory = s.spool_memory;
  host.walk_ranges = s.walk_ranges;
  result.outcome = engine::run_report(call, host);
  result.rewinds = channel.rewinds;
  result.reads = channel.reads;
  channel.tell(result.end_position);  // told also when the channel offers no positions
}

inline void run_call(const call_setup &s, const std::vector<std::vector<unsigned char>> &records,
                     call_result &result) {
  if (s.framed) {
    framed_channel channel(records, s.largest_subrecord);
    channel.walk = s.walk;
    run_call_on(s, channel, result);
    return;
  }
  memory_channel channel(records, s.stable);
  run_call_on(s, channel, result);
}

inline call_result run_call(const call_setup &s,
                            const std::vector<tools::record_builder> &records) {
  call_result r;
  run_call(s, bytes_of(records), r);
  return r;
}

// Lines of `unit` that start with `prefix`.
inline std::vector<std::string> lines_starting(const memory_output &out, std::int32_t unit,
                                               const std::string &prefix) {
  std::vector<std::string> found;
  for (const auto &line : out.lines_of(unit))
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

}  // namespace zacc::testing

#endif
