// The members of the JSON document, defined once for both ways of writing
// it: into a tree (document_json, for the writers that render it) and as
// text straight to a stream (write_document_json, for any number of
// identifiers). `Out` takes begin_object/end_object, begin_array/end_array,
// key(name), and value(integer | real | text) or null().
#ifndef ZACC_REPORT_DOCUMENT_MEMBERS_H
#define ZACC_REPORT_DOCUMENT_MEMBERS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "report_document.h"

namespace zacc::report_tool::members {

// A figure that is no finite number (only records whose fields hold such
// values give one) has no JSON number: null.
template <class Out>
void real(Out &o, double v) {
  if (std::isfinite(v))
    o.value(v);
  else
    o.null();
}

// Converts a narrower argument to 64 bits first, so that `Out` gets one integer type whatever the
// field or loop counter was.
template <class Out>
void integer(Out &o, std::int64_t v) {
  o.value(v);
}

// Three 64-bit numbers of up to 20 characters, two dashes and the ending zero make 63, so 64 bytes
// hold any date. The all-zero date is not treated specially here; callers test for it first.
inline std::string date_text(const data::date &d) {
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(d.year),
                static_cast<long long>(d.month), static_cast<long long>(d.day));
  return text;
}

// "YYYY-MM-DD", or null for no date.
template <class Out>
void date(Out &o, const data::date &d) {
  // The view points into a temporary string, which lives until the call to value() returns. `Out`
  // must therefore copy or write the text at once, not keep the view.
  if (d == data::date{})
    o.null();
  else
    o.value(std::string_view(date_text(d)));
}

// An object keyed by class name, not an array, so a reader needs no knowledge of class numbers.
// Class c is counts[c - 1].
template <class Out, std::size_t N>
void by_class(Out &o, const std::array<std::int64_t, N> &counts) {
  o.begin_object();
  for (std::size_t c = 1; c <= N; ++c) {
    o.key(data::class_name(static_cast<int>(c)));
    integer(o, counts[c - 1]);
  }
  o.end_object();
}

// Writes members into an object that the caller has opened and will close. This lets callers add
// further members to the same object, as grand_members does with the run extremes and identifier()
// with link_runs and oldmod_runs.
template <class Out>
void step_members(Out &o, const data::step_figures &s) {
  o.key("runs");
  integer(o, s.runs);
  o.key("cpu_seconds_total");
  real(o, s.cpu_seconds_total);
  o.key("cpu_seconds_min");
  real(o, s.cpu_seconds_min);
  o.key("cpu_seconds_max");
  real(o, s.cpu_seconds_max);
  o.key("cpu_seconds_avg");
  real(o, s.cpu_seconds_avg);
  o.key("cpu_rejected");
  integer(o, s.cpu_rejected);
}

// The step members stay on the same level as the three added ones, so a reader finds "runs" in the
// same place for an identifier and for the totals.
template <class Out>
void grand_members(Out &o, const data::grand_step_figures &s) {
  step_members(o, s.figures);
  o.key("most_runs");
  integer(o, s.most_runs);
  o.key("fewest_runs");
  integer(o, s.fewest_runs);
  o.key("average_runs");
  integer(o, s.average_runs);
}

// Leaves the object open to its caller, since the totals add vfru_total to these members and the
// identifiers do not.
template <class Out>
void matrix_members(Out &o, const data::matrix_figures &m) {
  o.key("it_runs");
  by_class(o, m.it_runs);
  o.key("sp_runs");
  by_class(o, m.sp_runs);
  o.key("sp_runs_total");
  integer(o, m.sp_runs_total);
  o.key("resource_units_total");
  real(o, m.resource_units_total);
  o.key("sp_cpu_seconds_total");
  real(o, m.sp_cpu_seconds_total);
  o.key("run_count");
  integer(o, m.run_count);
  o.key("abnormal_count");
  integer(o, m.abnormal_count);
}

template <class Out>
void class_totals(Out &o, const data::class_totals &t) {
  o.begin_object();
  for (const data::class_step k : {data::it_step, data::sp_step}) {
    const std::string step(data::class_steps[k].key);
    o.key(step + "_runs");
    integer(o, t.runs(k));
    o.key(step + "_cpu_seconds");
    real(o, t.cpu_seconds(k));
  }
  o.key("link_runs");
  integer(o, t.link_runs);
  o.key("oldmod_runs");
  integer(o, t.oldmod_runs);
  o.end_object();
}

// A class's members of an identifier (`Figures` class_figures) or of the
// totals (grand_class_figures): a member per step that shows the class,
// the links and old modules in the simulation program's.
template <class Out, class Figures, class Step>
void class_members(Out &o, int c, const Figures &f, Step step_members_of) {
  o.key("class");
  o.value(data::class_name(c));
  for (const data::class_step k : {data::it_step, data::sp_step}) {
    if (c > data::class_steps[k].class_count) continue;
    o.key(data::class_steps[k].key);
    o.begin_object();
    step_members_of(o, f.step(k));
    if (k == data::sp_step) {
      o.key("link_runs");
      integer(o, f.link_runs);
      o.key("oldmod_runs");
      integer(o, f.oldmod_runs);
    }
    o.end_object();
  }
}

// Each element carries its slot, counted from 1, so slot 1 is all[0]. The whole array is the value
// of a key the caller has given.
template <class Out>
void characteristics(
    Out &o, const std::array<data::characteristic_figures, data::characteristic_count> &all) {
  o.begin_array();
  for (int k = 1; k <= data::characteristic_count; ++k) {
    const data::characteristic_figures &c = all[static_cast<std::size_t>(k - 1)];
    o.begin_object();
    o.key("slot");
    integer(o, k);
    o.key("name");
    o.value(data::characteristic_name(k));
    o.key("sum");
    integer(o, c.sum);
    o.key("accepted");
    integer(o, c.accepted);
    o.key("minimum");
    integer(o, c.minimum);
    o.key("maximum");
    integer(o, c.maximum);
    o.key("average");
    integer(o, c.average);
    o.end_object();
  }
  o.end_array();
}

// In the order the resource blocks print them.
template <class Out>
void resources(Out &o, const std::array<data::resource_figures, data::resource_type_count> &all) {
  o.begin_array();
  // The print order need not be the order of the type numbers, so each element names its type; its
  // figures are in all[t - 1].
  for (int t : data::resource_print_order()) {
    const data::resource_figures &r = all[static_cast<std::size_t>(t - 1)];
    o.begin_object();
    o.key("type");
    integer(o, t);
    o.key("name");
    o.value(data::resource_type_name(t));
    o.key("usage");
    integer(o, r.usage);
    o.key("units");
    real(o, r.units);
    o.end_object();
  }
  o.end_array();
}

// An empty list gives an empty array, so the member is present even without months.
template <class Out>
void months(Out &o, const std::vector<data::month_figures> &all) {
  o.begin_array();
  for (const data::month_figures &m : all) {
    o.begin_object();
    o.key("month");
    // Year 0 and month 0 together mean that the figures have no month. They keep their element,
    // with null as its month, so their runs are not lost from the list.
    if (m.year == 0 && m.month == 0) {
      o.null();
    } else {
      // Two 64-bit numbers of up to 20 characters, a dash and the ending zero need 42 bytes.
      char text[48];
      std::snprintf(text, sizeof text, "%04lld-%02lld", static_cast<long long>(m.year),
                    static_cast<long long>(m.month));
      o.value(std::string_view(text));
    }
    o.key("runs");
    integer(o, m.runs);
    o.key("abnormal_count");
    integer(o, m.abnormal_count);
    o.key("runs_by_class");
    by_class(o, m.runs_by_class);
    o.key("unclassified_runs");
    integer(o, m.unclassified_runs);
    o.key("sp_cpu_seconds");
    real(o, m.sp_cpu_seconds);
    o.key("vfru_run_log");
    real(o, m.vfru_run_log);
    o.key("vfru_resource_units");
    real(o, m.vfru_resource_units);
    o.end_object();
  }
  o.end_array();
}

// These names are part of the document's format. The switch has no default, so a compiler can warn
// when a new kind is not handled; the return after it serves end_of_file.
inline std::string_view end_name(input_end::kind k) {
  switch (k) {
    case input_end::kind::damaged: return "damaged";
    case input_end::kind::incomplete_last_record: return "incomplete_last_record";
    case input_end::kind::end_of_file: break;
  }
  return "end_of_file";
}

// schema_version, generator, header, parameters and input.
template <class Out>
void head_members(Out &o, const report_document &doc) {
  const data::report_data &d = doc.data;
  o.key("schema_version");
  integer(o, document_schema_version);
  o.key("generator");
  o.begin_object();
  o.key("name");
  o.value(std::string_view("zacc-report"));
  o.key("version");
  o.value(std::string_view(ZACC_VERSION_TEXT));
  o.end_object();
  o.key("header");
  o.begin_object();
  o.key("site");
  o.value(std::string_view(d.site));
  o.key("version");
  o.value(std::string_view(d.version));
  o.key("platform");
  o.value(std::string_view(d.platform));
  o.end_object();
  o.key("parameters");
  o.begin_object();
  o.key("id_kind");
  integer(o, d.id_kind);
  o.key("id_kind_name");
  o.value(std::string_view(doc.id_kind_name));
  o.key("name_words");
  integer(o, d.name_words);
  o.key("identifiers");
  o.begin_array();
  for (const data::identifier_data &id : d.identifiers) o.value(std::string_view(id.name));
  o.end_array();
  o.key("report_period");
  o.begin_object();
  o.key("from");
  date(o, d.report_from);
  o.key("to");
  date(o, d.report_to);
  o.end_object();
  o.key("file_period");
  o.begin_object();
  o.key("first");
  date(o, d.file_first);
  o.key("last");
  date(o, d.file_last);
  o.end_object();
  o.end_object();
  const input_end &in = doc.input;
  const bool damaged = in.end == input_end::kind::damaged;
  const bool incomplete = in.end == input_end::kind::incomplete_last_record;
  o.key("input");
  o.begin_object();
  o.key("end");
  o.value(end_name(in.end));
  o.key("damage_offset");
  if (damaged)
    integer(o, in.offset);
  else
    o.null();
  o.key("damage_cause");
  if (damaged)
    o.value(std::string_view(in.cause));
  else
    o.null();
  o.key("incomplete_record_offset");
  if (incomplete)
    integer(o, in.offset);
  else
    o.null();
  o.key("file");
  if (damaged || incomplete)
    o.value(std::string_view(in.file));
  else
    o.null();
  // Read past damage (--salvage): the stretches dropped, in input order;
  // null when the input was not read past damage.
  o.key("dropped");
  if (doc.past_damage) {
    o.begin_array();
    for (const tools::dropped_stretch &d : doc.dropped) {
      o.begin_object();
      o.key("file");
      o.value(std::string_view(d.file));
      o.key("first");
      integer(o, d.first);
      o.key("last");
      integer(o, d.last);
      o.key("bytes");
      integer(o, d.bytes());
      o.key("cause");
      o.value(std::string_view(d.cause));
      o.end_object();
    }
    o.end_array();
  } else {
    o.null();
  }
  o.end_object();
}

template <class Out>
void identifier(Out &o, const data::identifier_data &id) {
  o.begin_object();
  o.key("position");
  integer(o, id.position);
  o.key("name");
  o.value(std::string_view(id.name));
  o.key("matrix");
  o.begin_object();
  matrix_members(o, id.matrix);
  o.end_object();
  const data::run_log_figures &log = id.run_log;
  o.key("run_log");
  o.begin_object();
  o.key("matched_count");
  integer(o, log.matched_count);
  o.key("run_count");
  integer(o, log.run_count);
  o.key("short_count");
  integer(o, log.short_count);
  o.key("abnormal_count");
  integer(o, log.abnormal_count);
  o.key("vfru_total");
  real(o, log.vfru_total);
  o.end_object();
  o.key("classes");
  o.begin_array();
  for (int c = 1; c <= data::class_count; ++c) {
    o.begin_object();
    class_members(o, c, id.classes[static_cast<std::size_t>(c - 1)],
                  [](Out &to, const data::step_figures &s) { step_members(to, s); });
    o.end_object();
  }
  o.end_array();
  o.key("class_totals");
  class_totals(o, id.class_total);
  o.key("characteristics");
  characteristics(o, id.characteristics);
  o.key("resources");
  resources(o, id.resources);
  o.key("months");
  months(o, id.months);
  o.key("first_run_date");
  date(o, id.first_run_date);
  o.key("last_run_date");
  date(o, id.last_run_date);
  o.end_object();
}

template <class Out>
void totals(Out &o, const data::totals_data &t) {
  o.begin_object();
  o.key("identifier_count");
  integer(o, t.identifier_count);
  o.key("processed_count");
  integer(o, t.processed_count);
  o.key("transaction_records");
  integer(o, t.transaction_records);
  o.key("matrix");
  o.begin_object();
  matrix_members(o, t.matrix);
  o.key("vfru_total");
  real(o, t.matrix_vfru_total);
  o.end_object();
  o.key("classes");
  o.begin_array();
  for (int c = 1; c <= data::class_count; ++c) {
    const data::grand_class_figures &f = t.classes[static_cast<std::size_t>(c - 1)];
    o.begin_object();
    class_members(o, c, f,
                  [](Out &to, const data::grand_step_figures &s) { grand_members(to, s); });
    o.key("active_identifiers");
    integer(o, f.active_identifiers);
    o.end_object();
  }
  o.end_array();
  o.key("class_totals");
  class_totals(o, t.class_total);
  o.key("characteristics");
  characteristics(o, t.characteristics);
  o.key("resources");
  resources(o, t.resources);
  o.key("resource_units_in_range_total");
  real(o, t.resource_units_in_range_total);
  o.key("resource_types_left_out");
  integer(o, t.resource_types_left_out);
  o.key("resource_units_left_out");
  real(o, t.resource_units_left_out);
  o.key("months");
  months(o, t.months);
  o.key("first_run_date");
  date(o, t.first_run_date);
  o.key("last_run_date");
  date(o, t.last_run_date);
  o.end_object();
}

}  // namespace zacc::report_tool::members

#endif
