#include "usage/pass_rules.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "zacc/format/identifier_kinds.h"
#include "zacc/format/text_words.h"

namespace zacc::usage {

namespace {

using index = std::size_t;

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

pass_rules::pass_rules(const request &asked) : asked_(asked) {
  check(asked);
  // The fields the pass reads of a full record; a record's bytes before
  // the first, between these and after the last are never looked at.
  std::vector<format::full_field> read{
      format::f_run_month,   format::f_run_day,        format::f_run_year,
      format::f_record_kind, format::f_edit_flag,      format::f_run_type_code,
      format::f_it_ran,      format::f_it_return_code, format::f_it_cpu_seconds,
      format::f_sp_ran,      format::f_sp_return_code, format::f_sp_cpu_seconds,
      format::f_vfru_used,   format::f_resource_units};
  if (asked.by_type) read.push_back(format::f_resource_usage);
  for (std::int64_t k : asked.kinds) read.push_back(format::identifier_kind_of(k).field);
  for (const id_filter &f : asked.filters) read.push_back(format::identifier_kind_of(f.kind).field);
  // Fields less than a line apart make one stretch; each stretch is asked
  // for at every 64 bytes and at its last byte, which touches every line it
  // covers wherever the record lies.
  std::sort(read.begin(), read.end(), [](format::full_field a, format::full_field b) {
    return format::full_layout[a].offset < format::full_layout[b].offset;
  });
  const auto add = [&](std::size_t from, std::size_t to) {
    for (std::size_t b = from; b < to; b += 64)
      prefetch_at_[prefetch_count_++] = static_cast<std::uint16_t>(b);
    if ((to - 1 - from) % 64 != 0)
      prefetch_at_[prefetch_count_++] = static_cast<std::uint16_t>(to - 1);
  };
  std::size_t from = format::full_layout[read.front()].offset, to = from;
  for (format::full_field f : read) {
    const format::field &at = format::full_layout[f];
    if (at.offset > to + 64) {
      add(from, to);
      from = at.offset;
    }
    to = std::max(to, at.offset + at.size);
  }
  add(from, to);
  for (index i = 0; i < asked.kinds.size(); ++i)
    widths_[i] = format::identifier_kind_of(asked.kinds[i]).width;
  for (const id_filter &f : asked.filters) {
    compiled_filter c{f.kind, format::identifier_kind_of(f.kind).width, {}};
    for (const std::string &n : f.names) c.names.push_back(words_of(f.kind, n));
    filters_.push_back(std::move(c));
  }
}

figures finished(group_state &g) {
  figures f;
  const group_counts &c = g.counts;
  f.records = c.records;
  f.runs = c.runs;
  f.short_records = c.short_records;
  f.abnormal = c.abnormal;
  f.runs_by_class = c.runs_by_class;
  f.unclassified_runs = c.unclassified_runs;
  f.matched_sp_cpu_seconds = c.matched_sp_cpu_seconds;
  f.run_sp_cpu_seconds = c.run_sp_cpu_seconds;
  f.vfru_used = c.vfru_used;
  f.first_run = c.first_run;
  f.last_run = c.last_run;
  // A group without runs has the figures of accumulators that took none.
  if (!g.runs) g.runs = std::make_unique<run_accumulators>(g.by_type);
  run_accumulators &a = *g.runs;
  stats::identifier_class_stats &s = a.classes;
  s.finish();
  for (index k = 1; k <= static_cast<index>(class_count); ++k) {
    f.it_runs[k - 1] = s.it().runs[k];
    f.sp_runs[k - 1] = s.sp().runs[k];
    f.it_cpu_by_class[k - 1] = s.it().cpu_sum[k];
    f.sp_cpu_by_class[k - 1] = s.sp().cpu_sum[k];
  }
  f.it_runs_total = s.it().runs_total;
  f.sp_runs_total = s.sp().runs_total;
  f.it_cpu_seconds = s.it().cpu_total;
  f.sp_cpu_seconds = s.sp().cpu_total;
  if (!a.resources) {
    f.resource_units = a.units.total();
    return f;
  }
  const stats::resource_set &r = *a.resources;
  f.resource_units = r.vfru_total();
  for (index t = 1; t <= static_cast<index>(resource_type_count); ++t) {
    f.usage_by_type[t - 1] = r[t].usage;
    f.units_by_type[t - 1] = r[t].units;
  }
  return f;
}

std::vector<group> rows_of(std::vector<group_state *> groups, const request &asked) {
  const index kinds = asked.kinds.size();
  // Identifiers are named by full records, as zacc-report finds them: a
  // short record counts with the runs of its identifiers, and one whose
  // identifiers name no run (its bytes there need not be names) counts
  // nowhere.
  std::unordered_map<group_key, bool, key_hash> named;
  for (const group_state *g : groups) {
    if (g->counts.runs == 0) continue;
    group_key names = g->key;
    names.when = 0;
    named[names] = true;
  }
  std::vector<group> out;
  out.reserve(groups.size());
  for (group_state *g : groups) {
    group_key names = g->key;
    names.when = 0;
    // A group that no record reached (its only one went to the project rule).
    if (g->counts.records == 0 || !named.contains(names)) continue;
    group row;
    row.when = {g->key.when};
    for (index i = 0; i < kinds; ++i) {
      std::memcpy(row.name_words[i].data(), g->key.names[i].data(), 64);
      format::append_trimmed_text(
          {row.name_words[i].data(),
           static_cast<std::size_t>(format::identifier_kind_of(asked.kinds[i]).width) *
               format::text_word_size},
          row.names[i]);
    }
    row.totals = finished(*g);
    out.push_back(std::move(row));
  }
  std::sort(out.begin(), out.end(), [](const group &a, const group &b) {
    if (a.when.key != b.when.key) return a.when.key < b.when.key;
    return a.name_words < b.name_words;
  });
  return out;
}

}  // namespace zacc::usage
