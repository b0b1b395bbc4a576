// The one pass: every record of the period goes to the group its
// identifiers and its date name, through the scan's own steps.
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "accounting/record_match.h"
#include "accounting/scan.h"
#include "boundary/kvdms_units.h"
#include "stats/class_stats.h"
#include "stats/resource_stats.h"
#include "usage/group_state.h"
#include "usage/lanes.h"
#include "zacc/format/text_words.h"
#include "zacc/usage/usage.h"

namespace zacc::usage {

namespace {

using index = std::size_t;

// Hears nothing: the reading thread's own steps keep only the buffer.
class no_sink final : public accounting::run_sink {
 public:
  void identifier_begins(const accounting::identifier_event &) override {}
  void matched_record(std::int64_t) override {}
  void full_run(const accounting::run_event &) override {}
  void short_run(std::int64_t) override {}
  void identifier_ends(const accounting::match_counts &) override {}
};

figures finished(group_state &g) {
  figures f = g.counts;
  stats::identifier_class_stats &s = g.classes;
  s.finish();
  for (index c = 1; c <= static_cast<index>(class_count); ++c) {
    f.it_runs[c - 1] = s.it().runs[c];
    f.sp_runs[c - 1] = s.sp().runs[c];
    f.it_cpu_by_class[c - 1] = s.it().cpu_sum[c];
    f.sp_cpu_by_class[c - 1] = s.sp().cpu_sum[c];
  }
  f.it_runs_total = s.it().runs_total;
  f.sp_runs_total = s.sp().runs_total;
  f.it_cpu_seconds = s.it().cpu_total;
  f.sp_cpu_seconds = s.sp().cpu_total;
  f.resource_units = g.resources.vfru_total();
  for (index t = 1; t <= static_cast<index>(resource_type_count); ++t) {
    f.usage_by_type[t - 1] = g.resources[t].usage;
    f.units_by_type[t - 1] = g.resources[t].units;
  }
  return f;
}

// A kind's filter: the names it lets through, as compared.
struct compiled_filter {
  std::int64_t kind;
  std::vector<name_words_t> names;
};

name_words_t words_of(std::int64_t kind, const std::string &name) {
  name_words_t w;
  w.fill(format::blank_word);
  const std::int64_t width = format::identifier_kind_of(kind).width;
  format::encode_text(name, {reinterpret_cast<unsigned char *>(w.data()),
                             static_cast<std::size_t>(width) * format::text_word_size});
  return w;
}

void check(const request &r) {
  if (r.kinds.empty() || r.kinds.size() > max_group_kinds)
    throw std::invalid_argument("one or two identifier kinds");
  for (std::int64_t k : r.kinds)
    if (!format::is_identifier_kind(k)) throw std::invalid_argument("no such identifier kind");
  if (r.kinds.size() == 2 && r.kinds[0] == r.kinds[1])
    throw std::invalid_argument("the same identifier kind twice");
  for (const id_filter &f : r.filters)
    if (!format::is_identifier_kind(f.kind)) throw std::invalid_argument("no such identifier kind");
}

}  // namespace

result tally(std::int32_t unit, const request &r) {
  check(r);
  std::vector<compiled_filter> filters;
  for (const id_filter &f : r.filters) {
    compiled_filter c{f.kind, {}};
    for (const std::string &n : f.names) c.names.push_back(words_of(f.kind, n));
    filters.push_back(std::move(c));
  }
  const index kinds = r.kinds.size();

  accounting::record_buffer buffer;
  const accounting::scan_request scan_asked{r.kinds[0], 0, r.lower_key, r.upper_key};
  group_sink sink;
  no_sink nothing;
  // With workers, the groups' records go to lanes, and the steps here keep
  // the buffer as the pass leaves it.
  std::unique_ptr<lanes> lanes_of;
  if (r.workers > 1) lanes_of = std::make_unique<lanes>(r.workers, scan_asked);
  accounting::identifier_scan scan(buffer, scan_asked,
                                   lanes_of ? static_cast<accounting::run_sink &>(nothing) : sink);
  std::unordered_map<group_key, std::unique_ptr<group_state>, key_hash> groups;
  group_state *last = nullptr;

  result out;
  boundary::kvdms_accounting channel(unit);
  channel.rewind();
  accounting::record_view record;
  std::int64_t window_count = 0;
  group_key key;
  while (channel.read(record)) {
    ++out.records_read;
    buffer.read_full(record);
    if (!accounting::inside_period(accounting::record_date_key(buffer), r.lower_key, r.upper_key))
      continue;
    ++window_count;
    bool kept = true;
    for (index i = 0; i < kinds; ++i) {
      const std::int64_t kind = r.kinds[i];
      key.names[i] =
          accounting::comparison_name(buffer, kind, format::identifier_kind_of(kind).width);
      if (accounting::dropped_by_project_rule(kind, window_count, key.names[i])) kept = false;
    }
    for (const compiled_filter &f : filters) {
      const name_words_t n =
          accounting::comparison_name(buffer, f.kind, format::identifier_kind_of(f.kind).width);
      if (std::find(f.names.begin(), f.names.end(), n) == f.names.end()) kept = false;
    }
    if (!kept) continue;
    key.when = period_of(r.per, buffer.integer(format::f_run_month),
                         buffer.integer(format::f_run_day), buffer.integer(format::f_run_year))
                   .key;
    if (last == nullptr || !(last->key == key)) {
      std::unique_ptr<group_state> &g = groups[key];
      if (!g) {
        g = std::make_unique<group_state>();
        g->key = key;
        g->lane = groups.size();
      }
      last = g.get();
    }
    const double sp_cpu_seconds = buffer.real(format::f_sp_cpu_seconds);
    if (lanes_of) {
      const bool full = buffer.integer(format::f_record_kind) == format::full_record_kind;
      const bool in_place = full && record.stable &&
                            record.length >= static_cast<std::int64_t>(format::full_record_size);
      lanes_of->hand_on(*last, full, in_place ? record.bytes : nullptr, buffer, sp_cpu_seconds,
                        window_count);
    } else {
      sink.group = last;
      if (stats::is_accepted_cpu(sp_cpu_seconds))
        last->counts.matched_sp_cpu_seconds += sp_cpu_seconds;
    }
    // The identifier's pass's own step, with a name that every record
    // matches (no words compared).
    scan.take_if_matching(channel, record, window_count, key.names[0], false);
  }

  if (lanes_of) lanes_of->finish();

  // Identifiers are named by full records, as zacc-report finds them: a
  // short record counts with the runs of its identifiers, and one whose
  // identifiers name no run (its bytes there need not be names) counts
  // nowhere.
  std::unordered_map<group_key, bool, key_hash> named;
  for (const auto &[k, g] : groups) {
    if (g->counts.runs == 0) continue;
    group_key names = k;
    names.when = 0;
    named[names] = true;
  }
  out.groups.reserve(groups.size());
  for (auto &[k, g] : groups) {
    group_key names = k;
    names.when = 0;
    if (!named.contains(names)) continue;
    group row;
    row.when = {k.when};
    for (index i = 0; i < kinds; ++i) {
      std::memcpy(row.name_words[i].data(), k.names[i].data(), 64);
      format::append_trimmed_text(
          {row.name_words[i].data(),
           static_cast<std::size_t>(format::identifier_kind_of(r.kinds[i]).width) *
               format::text_word_size},
          row.names[i]);
    }
    row.totals = finished(*g);
    out.groups.push_back(std::move(row));
  }
  std::sort(out.groups.begin(), out.groups.end(), [](const group &a, const group &b) {
    if (a.when.key != b.when.key) return a.when.key < b.when.key;
    return a.name_words < b.name_words;
  });
  return out;
}

}  // namespace zacc::usage
