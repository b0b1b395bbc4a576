#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "common/input/unit_problems.h"
#include "common/nearest_name.h"
#include "common/size_text.h"
#include "exit_status.h"
#include "identifier_rows.h"
#include "library_call.h"
#include "zacc/format/text_words.h"
#include "zacc/zacc.h"

namespace zacc::report_tool {

namespace {

// The site identifier fills four text words of the headers.
constexpr std::size_t max_site_chars = 16;
constexpr std::string_view standard_input_name = "standard input";
// More threads than the library has lanes for would only wait.
constexpr std::int64_t max_jobs = ZACC_MAX_WORKERS;

// Returns an entry of the id_kinds table, not a copy, so callers may keep its address.
const id_kind_info &kind_of(const std::string &by) {
  if (const id_kind_info *k = find_id_kind(by)) return *k;
  std::string names;
  for (const id_kind_info &k : id_kinds)
    names += (names.empty() ? "" : ", ") + std::string(k.option);
  usage_error("unknown identifier kind \"" + by + "\" for --by (one of " + names + ")");
}

// Today, asked for only when a date relative to it is given, so that a
// bad ZACC_TODAY troubles no other run.
class today_source {
 public:
  const tools::calendar_date &get() {
    if (!day_) {
      const tools::date_reading r = tools::read_today(std::getenv("ZACC_TODAY"));
      if (!r.date) usage_error(r.problem);
      day_ = *r.date;
      hour_ = r.hour;
    }
    return *day_;
  }
  // The clock's hour, which now-Nhours counts from.
  std::uint32_t hour() {
    get();
    return hour_;
  }

 private:
  std::optional<tools::calendar_date> day_;
  std::uint32_t hour_ = 0;
};

// A date of the report period, which may be relative to today.
date date_option(const char *option, const std::string &text, today_source &today) {
  const tools::date_reading r = tools::read_date(text, today.get(), today.hour());
  if (r.date) return date_of(*r.date);
  usage_error(std::string(option) + ": bad date \"" + text + "\": " + r.problem);
}

// `read` is read_month or read_year; both return no value and fill `problem` when the text is bad.
std::pair<date, date> span_option(const char *option, const std::string &text,
                                  std::optional<date_pair> (*read)(std::string_view,
                                                                   std::string &)) {
  std::string problem;
  if (auto span = read(text, problem)) return *span;
  usage_error(std::string(option) + ": \"" + text + "\": " + problem);
}

// Works in two steps: first it makes sure that a single way of naming the period was used, then it
// reads that one. With none used, both ends stay unset.
period_ends resolve_period(const options &o, today_source &today) {
  // The ways of naming the report period; only one may be used.
  const std::pair<const char *, bool> ways[] = {
      {o.from ? "--from" : "--to", o.from || o.to},
      {"--month", o.month.has_value()},
      {"--year", o.year.has_value()},
      {"--last-month", o.last_month},
      {"--this-month", o.this_month},
  };
  const char *chosen = nullptr;
  for (const auto &[option, given] : ways) {
    if (!given) continue;
    // With --month and --last-month both given, `chosen` is "--month" when the loop reaches
    // "--last-month", and the message names the two in that order.
    if (chosen)
      usage_error(std::string(chosen) + " and " + option +
                  " cannot be used together: each names the report period");
    chosen = option;
  }
  // At most one of the next four lines sets the span, because the loop above has refused
  // combinations.
  std::optional<date_pair> span;
  if (o.month) span = span_option("--month", *o.month, read_month);
  if (o.year) span = span_option("--year", *o.year, read_year);
  if (o.last_month) span = month_before(today.get());
  if (o.this_month) span = month_of(today.get());
  if (span) return {span->first, span->second};

  period_ends ends;
  if (o.from) ends.from = date_option("--from", *o.from, today);
  if (o.to) ends.to = date_option("--to", *o.to, today);
  // Either end may be missing, which leaves the period open on that side; equal ends are accepted
  // as a period of one day.
  if (ends.from && ends.to && date_key(*ends.from) > date_key(*ends.to))
    usage_error("--from " + *o.from + " is after --to " + *o.to);
  return ends;
}

// The result is a view into `s`, so the caller's text must outlive it. Text of nothing but blanks
// gives an empty view.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Takes an unsigned char so that bytes from 0x80 up compare as large values, not as negative ones.
bool printable(unsigned char c) { return c >= 0x20 && c <= 0x7e; }

std::string hex_byte(unsigned char c) {
  // Holds the longest result with room to spare: byte 0x1b becomes the four characters \x1b and a
  // terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

// The text as a message can show it: bytes that are not printable ASCII
// as \t or \xNN.
std::string shown(std::string_view text) {
  std::string out;
  for (unsigned char c : text)
    out += c == '\t' ? std::string("\\t") : printable(c) ? std::string(1, char(c)) : hex_byte(c);
  return out;
}

// Refuses text that the fixed columns of the reports cannot show: each
// character must fill one column.
void require_printable(const std::string &where, const char *what, std::string_view text) {
  // Stops at the first byte that does not fit; `shown` makes the whole text fit for the message.
  for (unsigned char c : text) {
    if (printable(c)) continue;
    // 0x7f is below 0x80 but not printable, so it is reported as a control character.
    const std::string held = c == '\t'  ? "a tab"
                             : c < 0x80 ? "the control character " + hex_byte(c)
                                        : "a non-ASCII character (byte " + hex_byte(c) + ")";
    usage_error(where + ": " + what + " \"" + shown(text) + "\" holds " + held +
                "; the report's fixed columns show only printable ASCII characters");
  }
}

// The identifiers listed, each once as the library tells them apart.
class identifier_list {
 public:
  // `name_words` must already be checked against the kind's width, since keep() reads that many
  // words from a row. The kind is held by reference and must outlive the list.
  identifier_list(const id_kind_info &kind, std::int64_t name_words)
      : kind_(kind), compared_bytes_(static_cast<std::size_t>(name_words) * word_bytes) {}

  // `where` prefixes the message (an option or a file and line).
  void add(const std::string &where, std::string_view given) {
    // Trimmed before any check, so blanks around a name count neither towards its width nor as a
    // difference between two names.
    const std::string_view name = trimmed(given);
    if (name.empty()) {
      // A blank name given with --id is a request for the blank identifier, and goes through the
      // same check for duplicates as the others.
      keep(where, blank_identifier);
      return;
    }
    require_printable(where, "identifier", name);
    if (static_cast<std::int64_t>(name.size()) > kind_.max_chars())
      usage_error(where + ": identifier \"" + std::string(name) + "\" is longer than " +
                  std::to_string(kind_.max_chars()) + " characters (the width of --by " +
                  std::string(kind_.option) + ")");
    keep(where, name);
  }

  std::vector<std::string> take() { return std::move(names_); }
  bool empty() const { return names_.empty(); }
  const id_kind_info &kind() const { return kind_; }
  // At most `most` identifiers: the next one is refused, with `why`.
  void limit_to(std::size_t most, std::string why) {
    most_ = most;
    why_most_ = std::move(why);
  }

 private:
  void keep(const std::string &where, std::string_view name) {
    if (names_.size() == most_)
      usage_error(where + ": more than " + std::to_string(most_) + " identifiers: " + why_most_);
    const id_row row = row_of_text(name);
    const std::string compared(reinterpret_cast<const char *>(row.data()), compared_bytes_);
    const auto [at, added] = seen_.try_emplace(compared, names_.size(), where);
    if (added) {
      names_.emplace_back(name);
      return;
    }
    const std::string &first = names_[at->second.first];
    const std::string &first_where = at->second.second;
    const std::string start = where + ": identifier \"" + std::string(name) + "\" ";
    if (first == name) usage_error(start + "is listed twice (also at " + first_where + ")");
    const std::size_t words = compared_bytes_ / word_bytes;
    if (words == 0)
      usage_error(start + "is not the only one: with --name-words 0 every identifier matches " +
                  "every record (\"" + first + "\" at " + first_where + ")");
    usage_error(start + "is the same as \"" + first + "\" (at " + first_where + ") in the first " +
                std::to_string(words * format::text_word_chars) +
                " characters, which are all that --name-words " + std::to_string(words) +
                " compares");
  }

  const id_kind_info &kind_;
  std::size_t compared_bytes_;
  std::vector<std::string> names_;
  std::map<std::string, std::pair<std::size_t, std::string>> seen_;  // index, where given
  std::size_t most_ = static_cast<std::size_t>(-1);
  std::string why_most_;
};

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads the identifiers of an --ids-file, one a line, holding no more of a
// line than a message about it shows: a line that holds more than that is
// refused as it is read, so that neither a long line nor an endless stream
// without line ends (/dev/zero) is ever held whole.
void read_ids_file(const std::string &path, identifier_list &ids, std::size_t max_chars) {
  const bool standard_input = path == "-";
  const std::string name = standard_input ? std::string(standard_input_name) : path;
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> opened(
      standard_input ? nullptr : std::fopen(path.c_str(), "rb"), std::fclose);
  std::FILE *in = standard_input ? stdin : opened.get();
  if (!in) usage_error(path + ": " + std::strerror(errno));
  // A line a little longer than an identifier may be is still shown whole.
  const std::size_t kept_chars = max_chars + 24;
  std::string entry;   // the line without its leading blanks, as far as kept
  std::string blanks;  // the blanks after the last character kept
  int line_number = 0;
  for (int c = 0; c != EOF;) {
    entry.clear();
    blanks.clear();
    bool any = false, comment = false;
    while ((c = std::getc(in)) != EOF && c != '\n') {
      any = true;
      if (comment || (entry.empty() && is_blank(c))) continue;
      if (entry.empty() && c == '#') {
        comment = true;  // skipped to its end, nothing of it kept
        continue;
      }
      if (is_blank(c)) {
        if (entry.size() + blanks.size() < kept_chars) blanks += static_cast<char>(c);
        continue;
      }
      if (entry.size() + blanks.size() >= kept_chars)
        usage_error(name + ":" + std::to_string(line_number + 1) + ": identifier \"" +
                    shown(std::string_view(entry).substr(0, kept_chars)) + "...\" is longer than " +
                    std::to_string(max_chars) + " characters (the width of --by " +
                    std::string(ids.kind().option) + ")");
      entry += blanks;
      blanks.clear();
      entry += static_cast<char>(c);
    }
    if (c == EOF && !any) break;
    ++line_number;
    if (comment || entry.empty()) continue;
    ids.add(name + ":" + std::to_string(line_number), entry);
  }
  if (std::ferror(in)) usage_error(name + ": " + std::strerror(errno));
}

// The text is kept as given, blanks included: 16 characters pass and 17 are refused.
std::string checked_site(const char *where, const std::string &site) {
  require_printable(where, "site identifier", site);
  if (site.size() > max_site_chars)
    usage_error(std::string(where) + ": site identifier \"" + site + "\" is longer than " +
                std::to_string(max_site_chars) + " characters (the width of the headers' field)");
  return site;
}

// Refuses, before any work, a directory of the outputs that is a file: the
// first of `directory` and its parents that exists must be a directory (the
// missing ones are made).
void require_directory(const std::string &option, const std::string &directory) {
  namespace fs = std::filesystem;
  for (fs::path p(directory); !p.empty();) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (st.type() == fs::file_type::directory) return;
    if (st.type() != fs::file_type::not_found) {
      if (ec) return;  // the output's own open says why
      const std::string spelled = p.string();
      usage_error(option + ": \"" + spelled + "\" is not a directory" +
                  (spelled == directory ? "" : " (in \"" + directory + "\")"));
    }
    if (p == p.parent_path()) return;
    p = p.parent_path();
  }
}

// Refuses a value of an output option that is written as an option, as
// "-o" in "--json -o dir": taken as a path it would write somewhere else
// than meant.
void require_path(const std::string &option, const std::string &value) {
  if (value.size() > 1 && value[0] == '-')
    usage_error(option + ": \"" + value + "\" is written as an option, not a path (./" + value +
                " names a file of that name)");
}

// The same for the directory of an output file.
void require_directory_of(const std::string &option, const std::string &path) {
  if (path == standard_output_name) return;
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (!parent.empty()) require_directory(option, parent);
}

// The figures' outputs, and whether the text reports go with them.
void resolve_data_outputs(const options &o, settings &s) {
  if (o.json_path && o.json_path->empty()) usage_error("--json: empty path");
  if (o.csv_directory && o.csv_directory->empty()) usage_error("--csv: empty directory name");
  if (o.html_path && o.html_path->empty()) usage_error("--html: empty path");
  for (const auto &[option, value] :
       {std::pair{"--json", &o.json_path}, {"--html", &o.html_path}, {"--csv", &o.csv_directory}})
    if (*value) require_path(option, **value);
  if (o.csv_directory == standard_output_name)
    usage_error(
        "--csv -: the CSV tables are several files and cannot share standard output; "
        "give a directory");
  if (o.json_path) require_directory_of("--json", *o.json_path);
  if (o.html_path) require_directory_of("--html", *o.html_path);
  if (o.csv_directory) require_directory("--csv", *o.csv_directory);
  s.json_path = o.json_path;
  s.csv_directory = o.csv_directory;
  s.html_path = o.html_path;
  if (o.csv_runs && !o.csv_directory) usage_error("--csv-runs goes with --csv DIR");
  s.csv_runs = o.csv_runs;
  if (o.csv_run_units && !o.csv_runs) usage_error("--csv-run-units goes with --csv-runs");
  s.csv_run_units = o.csv_run_units;
  if (o.csv_for_spreadsheets && !o.csv_directory)
    usage_error("--csv-for-spreadsheets goes with --csv DIR");
  s.csv_style =
      o.csv_for_spreadsheets ? tools::csv_style::for_spreadsheets : tools::csv_style::data;
  s.text = !o.no_text;
  if (!s.text) {
    if (!s.wants_data())
      usage_error("--no-text leaves nothing to write: add --json, --csv or --html");
    if (o.reports) usage_error("--reports chooses text reports, which --no-text does not write");
    for (std::size_t i = 0; i < report_kinds.size(); ++i)
      if (o.output_paths[i])
        usage_error("--" + std::string(report_kinds[i].name) +
                    " names a text report, which --no-text does not write");
  }
  // One output at most on standard output (the text reports may share it).
  std::vector<std::string> on_stdout;
  if (s.text)
    for (std::size_t i = 0; i < report_kinds.size() && on_stdout.empty(); ++i)
      if (s.wanted[i] && s.output_paths[i] == standard_output_name)
        on_stdout.push_back("--" + std::string(report_kinds[i].name));
  if (s.json_path == standard_output_name) on_stdout.push_back("--json");
  if (s.html_path == standard_output_name) on_stdout.push_back("--html");
  if (on_stdout.size() > 1)
    usage_error(on_stdout[0] + " - and " + on_stdout[1] +
                " - cannot both write to standard output");
}

// The reports named in --reports, each a report kind's name; a report
// given a path of its own must be among them.
std::array<bool, report_kind_count> wanted_reports(
    const std::string &list,
    const std::array<std::optional<std::string>, report_kind_count> &paths) {
  std::array<bool, report_kind_count> wanted{};
  std::vector<std::string_view> names;
  for (const report_kind_info &k : report_kinds) names.push_back(k.name);
  std::size_t at = 0;
  // The body runs at least once, so an empty list is refused as an unknown report "", and so is
  // the empty name after a trailing comma. For "summary,detail", 14 characters long, the first
  // comma is at 7 and `at` becomes 8; the second search finds none and uses 14, and `at` becomes
  // 15, which ends the loop.
  do {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string name = list.substr(at, comma - at);
    std::size_t r = 0;
    while (r < report_kinds.size() && report_kinds[r].name != name) ++r;
    if (r == report_kinds.size()) {
      std::string message = "--reports: unknown report \"" + name + "\"";
      if (const auto near =
              tools::nearest_name(name, names, tools::suggestion_distance(name.size())))
        message += "; the most similar report is \"" + *near + "\"";
      usage_error(message + " (one or more of summary,detail,progress,diagnostic)");
    }
    // Naming a report twice does no harm, as it sets the same flag again.
    wanted[r] = true;
    at = comma + 1;
  } while (at <= list.size());
  for (std::size_t r = 0; r < report_kinds.size(); ++r)
    if (paths[r] && !wanted[r])
      usage_error("--" + std::string(report_kinds[r].name) +
                  " is given, but --reports leaves the " + std::string(report_kinds[r].name) +
                  " report out");
  return wanted;
}

}  // namespace

settings resolve(const options &o, const char *site_from_environment) {
  settings s;
  s.accounting_files = o.accounting_files;
  s.db = o.db;
  const auto reading_stdin = std::count(o.accounting_files.begin(), o.accounting_files.end(), "-");
  if (reading_stdin > 1) usage_error("standard input (-) is named more than once");
  if (reading_stdin > 0 && o.ids_file == "-")
    usage_error("--ids-file - and the accounting file - cannot both read standard input");
  s.kind = &kind_of(o.by);
  const id_kind_info &kind = *s.kind;

  s.name_words = o.name_words.value_or(kind.width);
  if (s.name_words < 0 || s.name_words > kind.width)
    usage_error("--name-words must be 0 to " + std::to_string(kind.width) + " for --by " +
                std::string(kind.option));

  today_source today;
  s.report_period = resolve_period(o, today);
  if (o.file_period) {
    const auto colon = o.file_period->find(':');
    if (colon == std::string::npos)
      usage_error("--file-period: \"" + *o.file_period + "\" is not FROM:TO");
    const date first = date_option("--file-period", o.file_period->substr(0, colon), today);
    const date last = date_option("--file-period", o.file_period->substr(colon + 1), today);
    if (date_key(first) > date_key(last))
      usage_error("--file-period: \"" + *o.file_period + "\" ends before it starts");
    s.file_period = std::pair{first, last};
  }

  if (!o.ids.empty() || o.ids_file) {
    identifier_list ids(kind, s.name_words);
    // The text reports' host interface takes so many; the figures alone
    // any number.
    if (!o.no_text)
      ids.limit_to(max_identifiers, "one run with text reports reports at most " +
                                        std::to_string(max_identifiers) +
                                        " (--no-text lifts the limit)");
    for (const std::string &id : o.ids) ids.add("--id", id);
    if (o.ids_file) {
      read_ids_file(*o.ids_file, ids, static_cast<std::size_t>(kind.max_chars()));
      if (ids.empty())
        usage_error((*o.ids_file == "-" ? std::string(standard_input_name) : *o.ids_file) +
                    ": no identifiers");
    }
    s.ids = ids.take();
  }

  if (o.max_input_size) {
    s.max_input_size = tools::parse_size(*o.max_input_size);
    if (!s.max_input_size)
      usage_error(std::string(tools::input_limit_option) + ": \"" + *o.max_input_size +
                  "\" is not a size such as 512M or 4G");
  }

  s.strict = o.strict;
  s.salvage = o.salvage;
  if (o.page_length < 0) usage_error("--page-length must be 0 or more");
  s.page_length = o.page_length;

  if (o.site_id) {
    s.site_id = checked_site("--site-id", *o.site_id);
  } else if (site_from_environment != nullptr) {
    s.site_id = checked_site("ZACC_SITE_ID", site_from_environment);
  }

  if (o.reports) s.wanted = wanted_reports(*o.reports, o.output_paths);
  s.output_directory = o.output_directory;
  if (s.output_directory.empty()) usage_error("-o: empty directory name");
  require_path("-o", s.output_directory);
  // -o - sends the one text report that has no path of its own to
  // standard output; several would run together there.
  const bool directory_is_stdout = s.output_directory == standard_output_name;
  std::size_t in_directory = 0;
  for (std::size_t i = 0; i < report_kinds.size(); ++i)
    if (s.wanted[i] && !o.output_paths[i]) ++in_directory;
  if (!o.no_text && directory_is_stdout && in_directory > 1)
    usage_error("-o -: " + std::to_string(in_directory) +
                " text reports cannot share standard output; choose one with --reports (as in "
                "--reports summary -o -) or give a report its path (--summary -)");
  s.uses_output_directory = !o.no_text && !directory_is_stdout && in_directory > 0;
  if (s.uses_output_directory) require_directory("-o", s.output_directory);
  for (std::size_t i = 0; i < report_kinds.size(); ++i) {
    const auto &given = o.output_paths[i];
    const std::string option = "--" + std::string(report_kinds[i].name);
    if (given && given->empty()) usage_error(option + ": empty path");
    if (given) require_path(option, *given);
    if (given && !o.no_text) require_directory_of(option, *given);
    s.output_paths[i] =
        given ? *given
        : directory_is_stdout
            ? std::string(standard_output_name)
            : (std::filesystem::path(s.output_directory) / report_kinds[i].file_name).string();
  }
  resolve_data_outputs(o, s);
  s.quiet = o.quiet;
  s.output_rules.replace_links = o.replace_links;
  if (o.engine != "batch" && o.engine != "sequential")
    usage_error("--engine must be batch or sequential");
  s.sequential = o.engine == "sequential";
  if (o.jobs) {
    if (*o.jobs < 1 || *o.jobs > max_jobs)
      usage_error("--jobs must be 1 to " + std::to_string(max_jobs));
    s.jobs = static_cast<int>(*o.jobs);
  }
  s.dry_run = o.dry_run;
  return s;
}

}  // namespace zacc::report_tool
