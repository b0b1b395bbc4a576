// The text reports against the JSON document of the same run: every figure
// the four reports print, read at the columns of the layout that printed
// it, equals the document's figure rendered by that layout, and a figure
// printed as asterisks is one too wide for its column; the run-log entries
// and the listings' record lines are checked against runs.csv. The count
// of asterisks found is the count the tool tells on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "figures/figures_fixture.h"
#include "figures/layout_fields.h"
#include "figures/text_report.h"
#include "reports/class_tables_layouts.h"
#include "reports/listings_layouts.h"
#include "reports/run_log_layouts.h"
#include "reports/statistics_blocks_layouts.h"
#include "reports/summary_matrix_layouts.h"

namespace zacc::testing {
namespace {

using nlohmann::json;
using namespace reports::class_tables_layouts;
using namespace reports::listings_layouts;
using namespace reports::run_log_layouts;
using namespace reports::statistics_blocks_layouts;
using namespace reports::summary_matrix_layouts;

// The order matters: index c here is index c of the document's "classes" arrays, and the first
// five names are the ones with SP figures, which is why the SP loops stop at 5.
const char *const class_names[] = {"STD", "EDIT", "COST", "DRS", "TGS", "ADA", "PCES", "PROP"};

void append(std::vector<expected> &to, const std::vector<expected> &more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The rest of a layout's value items, which a shorter write leaves out.
void pad_to(std::vector<expected> &v, reports::layout_view l) { v.resize(l.value_count()); }

// One run of runs.csv by its column names.
struct run_row {
  std::map<std::string, std::string> field;
  // A column name that runs.csv lacks throws out of at(), so a renamed column stops the test
  // instead of comparing an empty text.
  const std::string &operator[](const std::string &name) const { return field.at(name); }
  json integer(const std::string &name) const { return json(std::stoll(field.at(name))); }
  json real(const std::string &name) const {
    const std::string &t = field.at(name);
    // JSON has no such numbers and the document holds null for them, so the CSV texts are mapped
    // to null as well before they are rendered.
    if (t == "nan" || t == "inf" || t == "-inf") return nullptr;
    return json(std::stod(t));
  }
};

// Rows keep their file order within a position, because check_detail and check_listing pair the
// k-th row of an identifier with its k-th printed entry. Row 0 is the header and supplies the
// field names; a row shorter than the header throws.
std::map<std::int64_t, std::vector<run_row>> runs_by_position(const std::string &csv) {
  const auto rows = read_csv(csv);
  std::map<std::int64_t, std::vector<run_row>> out;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    run_row run;
    for (std::size_t c = 0; c < rows[0].size(); ++c) run.field[rows[0][c]] = rows[r].at(c);
    out[std::stoll(run["position"])].push_back(std::move(run));
  }
  return out;
}

// The values stand in the order of the printed columns. The summary's tables (grand) take seven,
// with average, most and fewest runs after the count; the identifier tables take four.
std::vector<expected> step_values(const json &step, bool grand) {
  if (grand)
    return {step["runs"],           step["average_runs"],    step["most_runs"],
            step["fewest_runs"],    step["cpu_seconds_avg"], step["cpu_seconds_max"],
            step["cpu_seconds_min"]};
  return {step["runs"], step["cpu_seconds_avg"], step["cpu_seconds_max"], step["cpu_seconds_min"]};
}

// The block prints two slots to a line, numbered from 1: r = 0 checks slots 1 and 2, r = 15 checks
// slots 31 and 32. Slot 31 is all[30], hence the subtraction.
void check_characteristics(text_report &t, std::size_t from, const json &all,
                           const std::string &what) {
  const auto heading = literal_lines(characteristics_heading);
  const std::size_t at = t.find_block(heading, from);
  ASSERT_LT(at, t.size()) << t.name() << ": no characteristics block for " << what;
  for (std::size_t r = 0; r < 16; ++r) {
    std::vector<expected> v;
    for (std::size_t slot : {2 * r + 1, 2 * r + 2}) {
      // Each slot has five text items before its three figures; they need places in the list so
      // that the figures line up with the layout's value items.
      append(v, texts(5));
      if (slot > all.size()) {  // slot 32 prints blank, with zeros
        append(v, {json(0), json(0), json(0)});
      } else {
        const json &c = all[slot - 1];
        append(v, {c["average"], c["maximum"], c["minimum"]});
      }
    }
    t.check(characteristics_row, at + heading.size() + r, v, what + " characteristics");
  }
}

// Two resources share a line, so the 50 rows cover indexes 0 to 99: row 0 holds 0 and 1, row 49
// holds 98 and 99. The array must have at least 100 entries, since indexing a const json array
// does not check the bound.
void check_resources(text_report &t, std::size_t from, const json &all, const json &total,
                     const std::string &what) {
  const auto heading = literal_lines(resource_heading);
  const std::size_t at = t.find_block(heading, from);
  ASSERT_LT(at, t.size()) << t.name() << ": no resource block for " << what;
  for (std::size_t r = 0; r < 50; ++r) {
    std::vector<expected> v;
    for (std::size_t k : {2 * r, 2 * r + 1}) {
      append(v, texts(2));
      append(v, {all[k]["usage"], all[k]["units"]});
    }
    t.check(resource_row, at + heading.size() + r, v, what + " resources");
  }
  // The total stands on the line straight after the 50 rows.
  t.check(resource_total, at + heading.size() + 50, {total}, what + " total VFRU");
}

// Works down the page with a cursor: the matrix rows, the separator and totals, the IT table, the
// SP table, then the two blocks. Each search starts from where the previous part was found, so a
// part printed out of this order is not found.
void check_summary(text_report &t, const json &doc) {
  std::size_t cursor = 0;
  for (const json &id : doc["identifiers"]) {
    std::string padded = " " + id["name"].get<std::string>();
    // Padding with blanks keeps a short name from matching a longer one that begins with it: "AB"
    // is sought as a blank, AB and 30 blanks, which a row for "ABC" does not start with. Names are
    // cut after 32 characters.
    padded.resize(33, ' ');
    const std::size_t row = t.find_prefix(padded, cursor);
    ASSERT_LT(row, t.size()) << "no matrix row of " << id["name"];
    const json &m = id["matrix"];
    std::vector<expected> v = texts(8);
    for (const char *c : class_names) v.push_back(m["it_runs"][c]);
    for (int c = 0; c < 5; ++c) v.push_back(m["sp_runs"][class_names[c]]);
    append(v, {m["sp_runs_total"], m["resource_units_total"], m["sp_cpu_seconds_total"],
               m["run_count"], m["abnormal_count"]});
    t.check(row_line, row, v, "matrix row " + id["name"].get<std::string>());
    // The next search begins below this row, so the rows must come in the document's order, and a
    // repeated name finds its own later row.
    cursor = row + 1;
  }
  const json &totals = doc["totals"];
  const std::size_t separator = t.find_block(literal_lines(separator_line), cursor);
  ASSERT_LT(separator, t.size());
  const json &m = totals["matrix"];
  std::vector<expected> v{totals["identifier_count"]};
  for (const char *c : class_names) v.push_back(m["it_runs"][c]);
  for (int c = 0; c < 5; ++c) v.push_back(m["sp_runs"][class_names[c]]);
  // The totals line follows the rows' order of figures, but where a row has sp_runs_total it has
  // the count of transaction records.
  append(v, {totals["transaction_records"], m["vfru_total"], m["sp_cpu_seconds_total"],
             m["run_count"], m["abnormal_count"]});
  // The totals are two lines below the line where the separator block begins.
  t.check(totals_line, separator + 2, v, "matrix totals");

  const auto it_heading = literal_lines(summary_it_heading);
  std::size_t at = t.find_block(it_heading, separator);
  ASSERT_LT(at, t.size());
  at += it_heading.size();
  for (std::size_t c = 0; c < 8; ++c) {
    std::vector<expected> row = texts(1);
    append(row, step_values(totals["classes"][c]["it"], true));
    // An IT row has no link or oldmod figures: it fills 1 + 7 values where the SP rows below fill
    // 1 + 7 + 2 of the same layout.
    pad_to(row, summary_row);
    t.check(summary_row, at + c, row, std::string("IT class ") + class_names[c]);
  }
  const json &ct = totals["class_totals"];
  std::vector<expected> it_total{ct["it_runs"]};
  append(it_total, day_clock(ct["it_cpu_seconds"]));
  pad_to(it_total, summary_total);
  // The eight class rows take at to at + 7 and one line lies between them and the total, hence 9.
  // The SP table has five rows and the same gap, hence 6.
  t.check(summary_total, at + 9, it_total, "IT total");

  const auto sp_heading = literal_lines(summary_sp_heading);
  at = t.find_block(sp_heading, at);
  ASSERT_LT(at, t.size());
  at += sp_heading.size();
  for (std::size_t c = 0; c < 5; ++c) {
    const json &sp = totals["classes"][c]["sp"];
    std::vector<expected> row = texts(1);
    append(row, step_values(sp, true));
    append(row, {sp["link_runs"], sp["oldmod_runs"]});
    t.check(summary_row, at + c, row, std::string("SP class ") + class_names[c]);
  }
  std::vector<expected> sp_total{ct["sp_runs"]};
  append(sp_total, day_clock(ct["sp_cpu_seconds"]));
  append(sp_total, {ct["link_runs"], ct["oldmod_runs"]});
  t.check(summary_total, at + 6, sp_total, "SP total");

  // Here at is the first SP class row, so both blocks are looked for below the SP table.
  check_characteristics(t, at, totals["characteristics"], "summary");
  check_resources(t, at, totals["resources"], totals["resource_units_in_range_total"], "summary");
}

// For each identifier in turn, checks its run entries, the closing lines, the class table and the
// two blocks. The entries are compared with runs.csv, the rest with the document.
void check_detail(text_report &t, const json &doc,
                  const std::map<std::int64_t, std::vector<run_row>> &runs) {
  const std::string input_file = "    INPUT FILE NAME: ";
  const std::string project_name = "    PROJECT-NAME: ";
  const std::string closing = std::string(18, ' ') + "TOTAL NO OF RUNS: ";
  std::size_t cursor = 0;
  for (const json &id : doc["identifiers"]) {
    const std::string name = id["name"];
    const auto own = runs.find(id["position"].get<std::int64_t>());
    // An identifier without rows in runs.csv is missing from the map and counts as 0 runs. The
    // count has to agree with the document first, or the pairing of rows with entries below would
    // mean nothing.
    const std::size_t run_count = own == runs.end() ? 0 : own->second.size();
    ASSERT_EQ(run_count, id["run_log"]["run_count"].get<std::size_t>()) << name;
    for (std::size_t k = 0; k < run_count; ++k) {
      const run_row &r = own->second[k];
      // An entry is found by its file name line, and its figures are read upwards from there: one
      // line above in the short form, two above in the long form, where the project name line lies
      // between.
      const std::size_t file_line = t.find_prefix(input_file, cursor);
      ASSERT_LT(file_line, t.size()) << name << ": run " << k + 1;
      // The long form is expected as soon as either step ran; the project name line directly above
      // must be present in that form and absent in the other.
      const bool long_form = r["it_ran"] == "1" || r["sp_ran"] == "1";
      ASSERT_EQ(t.line(file_line - 1).starts_with(project_name), long_form) << name;
      // Both forms start with the same 14 values: seven texts, two pairs of return code and CPU
      // seconds, two texts and the VFRU. The long line has four more texts, 18 in all.
      std::vector<expected> v = texts(7);
      append(v, {r.integer("it_return_code"), r.real("it_cpu_seconds"), r.integer("sp_return_code"),
                 r.real("sp_cpu_seconds")});
      append(v, texts(2));
      v.push_back(r.real("vfru_used"));
      if (long_form) append(v, texts(4));
      t.check(long_form ? long_line_1 : short_line, file_line - (long_form ? 2 : 1), v,
              name + " run " + std::to_string(k + 1));
      cursor = file_line + 1;
    }
    const std::size_t end = t.find_prefix(closing, cursor);
    ASSERT_LT(end, t.size()) << name;
    const json &log = id["run_log"];
    // The closing line prints matched_count, whereas the number of entries above was checked
    // against run_count.
    t.check(closing_runs_line, end, {log["matched_count"], log["abnormal_count"]},
            name + " closing");
    t.check(closing_vfru_line, end + 1, {log["vfru_total"]}, name + " closing VFRU");

    const auto heading = literal_lines(identifier_heading);
    const std::size_t table = t.find_block(heading, end);
    ASSERT_LT(table, t.size()) << name;
    for (std::size_t c = 0; c < 8; ++c) {
      const json &cls = id["classes"][c];
      std::vector<expected> row = texts(1);
      append(row, step_values(cls["it"], false));
      // A class without an SP step leaves the right part of its row out: 1 + 4 values, to which an
      // SP step adds 4 + 2.
      if (cls.contains("sp")) {
        append(row, step_values(cls["sp"], false));
        append(row, {cls["sp"]["link_runs"], cls["sp"]["oldmod_runs"]});
      }
      pad_to(row, identifier_row);
      t.check(identifier_row, table + heading.size() + c, row, name + " class " + class_names[c]);
    }
    const json &ct = id["class_totals"];
    std::vector<expected> totals{ct["it_runs"]};
    append(totals, hour_clock(ct["it_cpu_seconds"]));
    totals.push_back(ct["sp_runs"]);
    append(totals, hour_clock(ct["sp_cpu_seconds"]));
    append(totals, {ct["link_runs"], ct["oldmod_runs"]});
    // Unlike in the summary, the totals follow the eight class rows with no line between.
    t.check(identifier_totals, table + heading.size() + 8, totals, name + " class totals");

    check_characteristics(t, table, id["characteristics"], name);
    // The total under an identifier's resources is checked against its matrix figure, which ties
    // the detail report to the summary.
    check_resources(t, table, id["resources"], id["matrix"]["resource_units_total"], name);
    cursor = table + heading.size() + 8;
  }
}

// The progress listing shows only the runs of no class; the diagnostic
// listing every run.
void check_listing(text_report &t, const json &doc,
                   const std::map<std::int64_t, std::vector<run_row>> &runs, bool every_run) {
  std::size_t cursor = 0;
  for (const json &id : doc["identifiers"]) {
    const std::string name = id["name"];
    const std::size_t at = t.find_prefix("     PROCESSING ID NO ", cursor);
    ASSERT_LT(at, t.size()) << name;
    std::vector<expected> v{id["position"]};
    pad_to(v, processing_line);
    t.check(processing_line, at, v, name + " processing");
    cursor = at + 1;
    const auto own = runs.find(id["position"].get<std::int64_t>());
    if (own != runs.end()) {
      for (const run_row &r : own->second) {
        const bool garbage = r["class"] == "GARB";
        if (!garbage && !every_run) continue;
        // Record lines must follow one another directly, since the cursor moves one line for each
        // expected record. A missing line puts the next check on the wrong line.
        ASSERT_LT(cursor, t.size());
        // The line of a damaged record has a second figure, expected to be 0.
        if (garbage)
          t.check(damaged_record_line, cursor, {r.integer("record_number"), json(0)}, name);
        else
          t.check(record_number_line, cursor, {r.integer("record_number")}, name);
        ++cursor;
      }
    }
    // This line must come straight after the last record line, so a surplus record line fails
    // here.
    ASSERT_TRUE(t.line(cursor).starts_with("     WITH ")) << t.name() << " " << name;
    t.check(runs_line, cursor, {id["run_log"]["run_count"], id["run_log"]["abnormal_count"]},
            name + " runs");
  }
  const std::size_t end = t.find_prefix("          TOTAL OF ", cursor);
  ASSERT_LT(end, t.size());
  t.check(transaction_records_line, end, {doc["totals"]["transaction_records"]}, "transactions");
}

// The totals' months are the sums of the identifiers' months (the one total
// the data outputs sum themselves), and their first and last dates the
// earliest and latest of the identifiers'.
void check_month_totals(const json &doc) {
  std::map<std::string, json> sums;  // by month, null for no date
  std::string first, last;
  for (const json &id : doc["identifiers"]) {
    for (const json &m : id["months"]) {
      json &sum = sums[m["month"].dump()];
      if (sum.is_null()) sum = {{"runs_by_class", json::object()}};
      for (const char *k : {"runs", "abnormal_count", "unclassified_runs"})
        sum[k] = sum.value(k, std::int64_t{0}) + m[k].get<std::int64_t>();
      for (const char *k : {"sp_cpu_seconds", "vfru_run_log", "vfru_resource_units"})
        sum[k] = sum.value(k, 0.0) + m[k].get<double>();
      for (const auto &[c, runs] : m["runs_by_class"].items())
        sum["runs_by_class"][c] =
            sum["runs_by_class"].value(c, std::int64_t{0}) + runs.get<std::int64_t>();
    }
    for (const auto &[key, keep_first] :
         {std::pair{"first_run_date", true}, {"last_run_date", false}}) {
      if (id[key].is_null()) continue;
      const std::string d = id[key].get<std::string>();
      std::string &to = keep_first ? first : last;
      if (to.empty() || (keep_first ? d < to : d > to)) to = d;
    }
  }
  const json &totals = doc["totals"];
  ASSERT_EQ(totals["months"].size(), sums.size());
  for (const json &m : totals["months"]) {
    const std::string month = m["month"].dump();
    ASSERT_TRUE(sums.count(month)) << month;
    const json &sum = sums[month];
    for (const char *k : {"runs", "abnormal_count", "unclassified_runs"})
      EXPECT_EQ(m[k], sum[k]) << month << " " << k;
    for (const char *k : {"sp_cpu_seconds", "vfru_run_log", "vfru_resource_units"})
      EXPECT_DOUBLE_EQ(m[k].get<double>(), sum[k].get<double>()) << month << " " << k;
    EXPECT_EQ(m["runs_by_class"], sum["runs_by_class"]) << month;
  }
  EXPECT_EQ(totals["first_run_date"], first.empty() ? json() : json(first));
  EXPECT_EQ(totals["last_run_date"], last.empty() ? json() : json(last));
}

// "N in the summary report" and the like, from the tool's notice.
std::map<std::string, std::int64_t> told_asterisks(const std::string &err) {
  // "12 in the summary report, 3 in the detail report" gives summary 12 and detail 3. A report
  // that the notice does not name gets no entry, which the test reads as 0.
  std::map<std::string, std::int64_t> told;
  static const std::regex part("([0-9]+) in the ([a-z]+) report");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), part); it != std::sregex_iterator();
       ++it)
    told[(*it)[2]] = std::stoll((*it)[1]);
  return told;
}

struct crosscheck_case {
  const char *what;
  std::vector<std::string> generate;  // after --records ... -o acct.dat
  std::vector<std::string> report;    // options of zacc-report
  bool overflows;                     // some figure is too wide for its column
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the bytes of the struct.
void PrintTo(const crosscheck_case &c, std::ostream *os) { *os << c.what; }

class crosscheck : public figures_test, public ::testing::WithParamInterface<crosscheck_case> {};

TEST_P(crosscheck, EveryPrintedFigureIsTheDocumentsFigure) {
  const crosscheck_case &c = GetParam();
  std::vector<std::string> gen{"generate", "-o", "acct.dat"};
  gen.insert(gen.end(), c.generate.begin(), c.generate.end());
  const run_result g = acct(gen);
  ASSERT_EQ(g.status, 0) << g.err;
  std::vector<std::string> args{"acct.dat", "-q",    "-o",  "text",      "--json",
                                "doc.json", "--csv", "csv", "--csv-runs"};
  args.insert(args.end(), c.report.begin(), c.report.end());
  const run_result r = report(args);
  ASSERT_EQ(r.status, 0) << r.err;

  const json doc = json::parse(read_text(at("doc.json")));
  ASSERT_FALSE(doc["identifiers"].empty());
  const auto runs = runs_by_position(read_text(at("csv/runs.csv")));

  text_report summary("summary", read_text(at("text/summary.txt")));
  text_report detail("detail", read_text(at("text/detail.txt")));
  text_report progress("progress", read_text(at("text/progress.txt")));
  text_report diagnostic("diagnostic", read_text(at("text/diagnostic.txt")));
  check_summary(summary, doc);
  check_detail(detail, doc, runs);
  check_listing(progress, doc, runs, false);
  check_listing(diagnostic, doc, runs, true);
  check_month_totals(doc);
  // The matrix, class tables and the two blocks at least.
  EXPECT_GT(summary.checked(), 400);

  const auto told = told_asterisks(r.err);
  for (const text_report *t : {&summary, &detail, &progress, &diagnostic}) {
    const auto it = told.find(t->name());
    EXPECT_EQ(it == told.end() ? 0 : it->second, t->asterisks())
        << t->name() << ": asterisks found in the text and told by the tool: " << r.err;
  }
  const std::int64_t found =
      summary.asterisks() + detail.asterisks() + progress.asterisks() + diagnostic.asterisks();
  if (c.overflows) {
    EXPECT_GT(found, 0) << r.err;
  }
}

// A case that generates with --by must report with the same --by. The last case spreads 30000
// records over 2 ids, 15000 each on average against 250 in the first, to outgrow the columns.
const crosscheck_case crosscheck_cases[] = {
    {"accounts over a year", {"--records", "3000", "--ids", "12", "--seed", "1"}, {}, false},
    {"logon ids in one month",
     {"--records", "4000", "--ids", "8", "--seed", "2", "--by", "logon"},
     {"--by", "logon", "--month", "2024-03"},
     false},
    {"project ids on short pages",
     {"--records", "2000", "--ids", "6", "--seed", "3", "--by", "project"},
     {"--by", "project", "--page-length", "15"},
     false},
    {"user names in half a year by sequential passes",
     {"--records", "3000", "--ids", "10", "--seed", "4", "--by", "user"},
     {"--by", "user", "--from", "2024-02-10", "--to", "2024-07-31", "--engine", "sequential"},
     false},
    {"project names over two years",
     {"--records", "2500", "--ids", "5", "--seed", "5", "--by", "project-name", "--from",
      "2023-01-01", "--to", "2024-12-31"},
     {"--by", "project-name"},
     false},
    {"thousands of runs per account, past the columns",
     {"--records", "30000", "--ids", "2", "--seed", "6"},
     {},
     true},
};

// Test names may hold only letters, digits and underscores, so "logon ids in one month" becomes
// logon_ids_in_one_month. Descriptions that differ only in punctuation would give the same name,
// which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(table, crosscheck, ::testing::ValuesIn(crosscheck_cases),
                         [](const auto &info) {
                           std::string name;
                           for (char ch : std::string(info.param.what))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
}  // namespace zacc::testing
