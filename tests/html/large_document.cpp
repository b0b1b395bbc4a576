/*
 * Builds a synthetic report document from a fixed number sequence, without reading any input. For
 * each identifier it draws runs per class and month, adds them to grand tables, and lets fill
 * derive the members from them; the same fill then makes the totals from the grand tables. One
 * sequence object is passed through all of this, so the order of the draws is part of the result:
 * an added, removed or moved draw changes the values after it.
 */
#include "large_document.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zacc::html_test {

namespace {

using nlohmann::json;

// The order matters: the first sp_classes entries, STD to TGS, are those that also get an "sp"
// part.
constexpr std::array<const char *, 8> classes{"STD", "EDIT", "COST", "DRS",
                                              "TGS", "ADA",  "PCES", "PROP"};
constexpr std::size_t sp_classes = 5;
constexpr int characteristic_slots = 40;
constexpr int resource_types = 100;
constexpr int months = 12;

// A fixed sequence, the same on every platform (the standard
// distributions are not).
class sequence {
 public:
  std::uint32_t next() {
    // Unsigned arithmetic wraps at 64 bits by definition, which keeps the sequence the same
    // everywhere.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the upper 31 bits, so the result is below 2^31; the low bits of such a generator
    // repeat after short periods.
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // The result lies between 0 and n - 1. A bound of zero or less gives 0 without a draw, which
  // also avoids a division by zero.
  std::int64_t below(std::int64_t n) { return n <= 0 ? 0 : static_cast<std::int64_t>(next() % n); }
  // Gives a value from 0 up to but not including scale, in steps of a millionth of it.
  double real(double scale) { return static_cast<double>(next() % 1000000) / 1000000.0 * scale; }

 private:
  std::uint64_t state_ = 88172645463325252ULL;
};

std::string numbered(const char *prefix, int n, int width) {
  char text[32];
  // The number is padded with zeros to the width: "RES", 7 and 3 give "RES007". Text beyond 31
  // characters would be cut off.
  std::snprintf(text, sizeof text, "%s%0*d", prefix, width, n);
  return text;
}

// Without runs the figures are all zero, and the minimum and maximum take no draw, so the number
// of draws depends on the data. The average follows from the total, while minimum and maximum are
// drawn independently.
json class_stats(std::int64_t runs, sequence &s) {
  const double total = s.real(100.0 * static_cast<double>(runs));
  return {{"runs", runs},
          {"cpu_seconds_total", total},
          {"cpu_seconds_min", runs > 0 ? s.real(1.0) : 0.0},
          {"cpu_seconds_max", runs > 0 ? s.real(500.0) : 0.0},
          {"cpu_seconds_avg", runs > 0 ? total / static_cast<double>(runs) : 0.0},
          {"cpu_rejected", 0}};
}

// The members of one identifier, or of the totals, from its runs per class
// and month.
void fill(json &out, const std::array<std::array<std::int64_t, months>, classes.size()> &runs,
          const std::array<std::int64_t, months> &abnormal, sequence &s) {
  // Objects and arrays are created as such, because a default json value is null and would be
  // written as null if nothing were added.
  json it = json::object(), sp = json::object(), class_list = json::array();
  std::int64_t run_count = 0, sp_total = 0, abnormal_count = 0;
  for (std::size_t c = 0; c < classes.size(); ++c) {
    std::int64_t n = 0;
    for (const std::int64_t m : runs[c]) n += m;
    it[classes[c]] = n;
    run_count += n;
    json row = {{"class", classes[c]}, {"it", class_stats(n, s)}};
    if (c < sp_classes) {
      // Takes off a tenth, rounded down: 25 runs give 25 - 2 = 23, of which 23 / 7 = 3 are link
      // runs and 23 / 11 = 2 oldmod runs.
      const std::int64_t sp_runs = n - n / 10;
      sp[classes[c]] = sp_runs;
      sp_total += sp_runs;
      row["sp"] = class_stats(sp_runs, s);
      row["sp"]["link_runs"] = sp_runs / 7;
      row["sp"]["oldmod_runs"] = sp_runs / 11;
    }
    class_list.push_back(row);
  }
  for (const std::int64_t a : abnormal) abnormal_count += a;
  // The added constants keep units and seconds above zero even for an identifier without runs.
  const double units = s.real(3.0 * static_cast<double>(run_count)) + 0.25;
  const double cpu = s.real(9.0 * static_cast<double>(run_count)) + 0.5;
  out["matrix"] = {{"it_runs", it},
                   {"sp_runs", sp},
                   {"sp_runs_total", sp_total},
                   {"resource_units_total", units},
                   {"sp_cpu_seconds_total", cpu},
                   {"run_count", run_count},
                   {"abnormal_count", abnormal_count}};
  out["classes"] = class_list;
  json characteristics = json::array();
  for (int slot = 1; slot <= characteristic_slots; ++slot)
    characteristics.push_back({{"slot", slot},
                               {"name", numbered("CHARACTERISTIC ", slot, 2)},
                               {"sum", s.below(1000000)},
                               {"accepted", run_count},
                               {"minimum", s.below(100)},
                               {"maximum", s.below(100000)},
                               {"average", s.real(1000.0)}});
  out["characteristics"] = characteristics;
  json resources = json::array();
  for (int type = 1; type <= resource_types; ++type)
    resources.push_back({{"type", type},
                         {"name", numbered("RES", type, 3)},
                         {"usage", s.below(10000)},
                         {"units", s.real(100.0)}});
  out["resources"] = resources;
  json month_list = json::array();
  for (int m = 0; m < months; ++m) {
    json by_class = json::object();
    std::int64_t n = 0;
    // Adds up the same table by month that was added up by class above, so the months together
    // give run_count.
    for (std::size_t c = 0; c < classes.size(); ++c) {
      by_class[classes[c]] = runs[c][m];
      n += runs[c][m];
    }
    // Runs and abnormal ends are the month's own, while seconds and units are the yearly figure
    // split into twelve equal parts.
    month_list.push_back({{"month", numbered("2024-", m + 1, 2)},
                          {"runs", n},
                          {"abnormal_count", abnormal[m]},
                          {"runs_by_class", by_class},
                          {"sp_cpu_seconds", cpu / months},
                          {"vfru_run_log", units / months},
                          {"vfru_resource_units", units / months}});
  }
  out["months"] = month_list;
}

}  // namespace

json large_document(int count) {
  // A new sequence for each call starts from the same state, so earlier calls have no influence on
  // the document.
  sequence s;
  json identifiers = json::array(), names = json::array();
  std::array<std::array<std::int64_t, months>, classes.size()> grand{};
  std::array<std::int64_t, months> grand_abnormal{};
  for (int i = 0; i < count; ++i) {
    // Runs fall off with the rank, as at a site where a few accounts run
    // most of the work.
    const std::int64_t scale = 4000 / (i + 1) + 5;
    std::array<std::array<std::int64_t, months>, classes.size()> runs{};
    std::array<std::int64_t, months> abnormal{};
    for (std::size_t c = 0; c < classes.size(); ++c)
      for (int m = 0; m < months; ++m) {
        // The scale for i = 0 is 4005, so class 0 draws from 0 to 4005 and class 7, with 4005 / 8
        // = 500, from 0 to 500. The added 1 makes the upper end reachable.
        runs[c][m] = s.below(scale / static_cast<std::int64_t>(c + 1) + 1);
        grand[c][m] += runs[c][m];
      }
    // True for i = 3, 10, 17 and so on; a document of three identifiers or fewer has no abnormal
    // ends.
    if (i % 7 == 3)
      for (int m = 0; m < months; ++m) {
        // At most a quarter of the month's runs in the first class, so abnormal ends cannot
        // outnumber runs: 100 runs allow 0 to 25.
        abnormal[m] = s.below(runs[0][m] / 4 + 1);
        grand_abnormal[m] += abnormal[m];
      }
    json id = {{"position", i + 1}, {"name", numbered("A", i, 7)}};
    fill(id, runs, abnormal, s);
    // Copies figures out of the matrix, so it must come after fill.
    id["run_log"] = {{"matched_count", id["matrix"]["run_count"]},
                     {"run_count", id["matrix"]["run_count"]},
                     {"short_count", 0},
                     {"abnormal_count", id["matrix"]["abnormal_count"]},
                     {"vfru_total", id["matrix"]["resource_units_total"]}};
    id["first_run_date"] = "2024-01-02";
    id["last_run_date"] = "2024-12-30";
    // The name has to be copied before id is moved into the list on the next line.
    names.push_back(id["name"]);
    identifiers.push_back(std::move(id));
  }
  json totals = {{"identifier_count", count}};
  // Runs and abnormal ends are true sums over the identifiers. Seconds, units, characteristics and
  // resources are drawn afresh, and the sp runs are worked out from the summed runs, so these need
  // not equal the sum of the identifiers' values.
  fill(totals, grand, grand_abnormal, s);
  totals["transaction_records"] = totals["matrix"]["run_count"];
  totals["first_run_date"] = "2024-01-02";
  totals["last_run_date"] = "2024-12-30";
  return {
      {"schema_version", 1},
      {"generator", {{"name", "zacc-report"}, {"version", "1.0.0"}}},
      {"header", {{"site", "LARGE SITE"}, {"version", "1.0.0"}, {"platform", "LINUX64"}}},
      {"parameters",
       {{"id_kind", 2},
        {"id_kind_name", "account"},
        {"name_words", 2},
        {"identifiers", names},
        {"report_period", {{"from", "2024-01-01"}, {"to", "2024-12-31"}}},
        {"file_period", {{"first", "2024-01-02"}, {"last", "2024-12-30"}}}}},
      {"input", {{"end", "end_of_file"}, {"damage_offset", nullptr}, {"damage_cause", nullptr}}},
      {"identifiers", identifiers},
      {"totals", totals}};
}

}  // namespace zacc::html_test
