#include "usage_command_line.h"

#include <cstdio>
#include <cstdlib>

#include "common/date_text.h"
#include "zacc/format/identifier_kinds.h"
#include "zacc/usage/usage.h"

namespace zacc::acct {

namespace {

namespace format = zacc::format;
using tools::calendar_date;

std::vector<std::string> split(const std::string &list) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    out.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return out;
    at = comma + 1;
  }
}

tools::date_reading today_or_throw() {
  tools::date_reading today = tools::read_today(std::getenv("ZACC_TODAY"));
  if (!today.date) throw CLI::ValidationError("ZACC_TODAY", today.problem);
  return today;
}

calendar_date date_or_throw(const std::string &text, const char *option) {
  const tools::date_reading today = today_or_throw();
  const tools::date_reading d = tools::read_date(text, *today.date, today.hour);
  if (!d.date) throw CLI::ValidationError(option, "\"" + text + "\": " + d.problem);
  return *d.date;
}

calendar_date last_day_of(std::int32_t year, std::uint32_t month) {
  const calendar_date next =
      month == 12 ? calendar_date{year + 1, 1, 1} : calendar_date{year, month + 1, 1};
  return tools::date_of_days(tools::days_since_epoch(next) - 1);
}

// A month (YYYY-MM, YYYYMM, M/YYYY...) as its first and last day.
std::pair<calendar_date, calendar_date> month_or_throw(const std::string &text) {
  const tools::month_reading m = tools::read_month(text);
  if (!m.month) throw CLI::ValidationError("--month", "\"" + text + "\": " + m.problem);
  return {calendar_date{m.month->first, m.month->second, 1},
          last_day_of(m.month->first, m.month->second)};
}

std::pair<calendar_date, calendar_date> year_or_throw(const std::string &text) {
  const tools::date_reading d = tools::read_absolute_date(text + "-01-01");
  if (!d.date || text.size() != 4)
    throw CLI::ValidationError("--year", "\"" + text + "\" is not a year written YYYY");
  return {*d.date, {d.date->year, 12, 31}};
}

}  // namespace

CLI::App *usage_command_line::add_to(CLI::App &app, const std::string &exit_statuses) {
  CLI::App *sub = app.add_subcommand("usage", "Usage figures by identifier and period, added up");
  sub->footer(
      std::string(
          "Usage figures of the runs in the accounting files, grouped by one or two\n"
          "identifier kinds (--by account,user: users within each account) and, with\n"
          "--per, by the calendar period of each run's date as recorded (ISO weeks). Each\n"
          "identifier's (and period's) rows are followed by its subtotal row, and the site\n"
          "total comes last; every total row is the sum of the rows under it, in every\n"
          "field. A group's figures are those of the identifier in zacc-report --json.\n\n"
          "Forms: an aligned table (default); -P: fields separated by | (or --delimiter),\n"
          "no trailing separator, a field holding the separator, a double quote or a line\n"
          "break put in double quotes with its quotes doubled, as CSV does; --csv: the same\n"
          "with commas; --json: one document (schema/zacc-acct-usage.schema.json).\n"
          "Delimited forms start each line with the row's kind (group, others, subtotal,\n"
          "total) and give every number at full precision.\n\n"
          "Examples:\n"
          "  zacc-acct usage runs.acct --by account,user --month 2024-03 -t hours\n"
          "  zacc-acct usage runs.acct --by user --year 2024 --sort -sp_cpu --top 10\n"
          "  zacc-acct usage runs.acct --by account --per month -P -n -o runs,sp_cpu\n\n"
          "DATE: ") +
      std::string(tools::date_forms) + "\n\n" + exit_statuses);
  sub->add_option("FILE", o_.files,
                  "accounting files, read in order as one (- for standard input)");
  sub->add_option("--db", o_.db,
                  "instead of FILE: a history database (zacc-acct load), a SQLite file or a "
                  "postgresql:// connection string; a period or identifiers are read through "
                  "its indexes")
      ->type_name("TARGET");
  std::vector<std::string> kinds;
  for (const auto &k : format::identifier_kinds) kinds.emplace_back(k.option);
  sub->add_option("--by", by_,
                  "one or two of logon, account, project, project-name, user, comma-separated "
                  "(default account)")
      ->type_name("KIND[,KIND]");
  sub->add_option("--per", o_.per, "also group by the period of each run's date")
      ->type_name("day|week|month|quarter|year")
      ->check(CLI::IsMember({"day", "week", "month", "quarter", "year"}));
  sub->add_option("-o,--format", o_.fields, "fields to show, comma-separated (see --help-format)")
      ->type_name("FIELDS");
  sub->add_flag("--help-format", help_format_, "list the fields with their definitions and exit");
  sub->add_flag("--salvage", o_.salvage,
                "read on past damage: the figures cover every record around it, each dropped "
                "byte range is listed (exit 2 when any was)");
  sub->add_flag("-P,--parsable", parsable_, "fields separated by |, no trailing separator");
  sub->add_option("--delimiter", delimiter_, "the separator of -P (one character)")
      ->type_name("CHAR");
  sub->add_flag("-n,--noheader", noheader_, "no header line");
  sub->add_flag("--csv", csv_, "comma-separated values with a header line");
  sub->add_flag("--csv-for-spreadsheets", o_.csv_for_spreadsheets,
                "with --csv, a name that begins with =, +, -, @, a tab or a carriage return is "
                "written after a ' so that a spreadsheet shows it rather than running it");
  sub->add_flag("--json", json_, "one JSON document");
  sub->add_option("-t,--time-unit", time_unit_, "unit of the CPU time fields (default seconds)")
      ->type_name("seconds|minutes|hours")
      ->check(CLI::IsMember({"seconds", "minutes", "hours"}));
  sub->add_option("--sort", o_.sort,
                  "order rows within each identifier by FIELD (-FIELD: descending)")
      ->type_name("[-]FIELD");
  sub->add_option("--top", o_.top,
                  "show the first N rows within each identifier, the rest as one row")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  sub->add_option("-S,--from", from_, "first day of the runs counted")->type_name("DATE");
  sub->add_option("-E,--to", to_, "last day of the runs counted")->type_name("DATE");
  sub->add_option("--month", month_, "the runs of one month")->type_name("YYYY-MM");
  sub->add_option("--year", year_, "the runs of one year")->type_name("YYYY");
  sub->add_flag("--last-month", last_month_, "the runs of the month before today's");
  for (const auto &k : format::identifier_kinds)
    sub->add_option("--" + std::string(k.option), id_lists_[static_cast<std::size_t>(k.number - 1)],
                    "only these " + std::string(k.option) + " identifiers (comma-separated)")
        ->type_name("NAME[,NAME]");
  sub->add_option("-j,--jobs", o_.workers,
                  "threads for the pass: over a regular file, its ranges walked at once; else "
                  "the groups' records besides the reading (default: the processors, up to 8; "
                  "1: none)")
      ->type_name("N")
      ->check(CLI::Range(1, 256));
  sub->add_option("--output", o_.output, "write to FILE instead of standard output")
      ->type_name("FILE");
  sub->add_option("--rates", o_.rates,
                  "prices of a rates file (TOML): adds the charge fields (see --help-format)")
      ->type_name("FILE");
  sub->add_flag("--statement", o_.statement,
                "with --rates: a statement per account (or --by project), itemised by user, with "
                "totals (--csv, "
                "the default, --json or --html)");
  sub->add_flag("--html", html_,
                "with --statement: one printable HTML page, an account (or project) a page");
  return sub;
}

// A statement is of accounts and their users, in one of its own forms.
void usage_command_line::finish_statement() {
#ifndef ZACC_RATES
  if (!o_.rates.empty())
    throw CLI::ValidationError("--rates", "this build reads no rates files (no toml++ here)");
#endif
  if (html_ && !o_.statement) throw CLI::ValidationError("--html", "goes with --statement");
  if (!o_.statement) return;
  if (o_.rates.empty()) throw CLI::ValidationError("--statement", "needs --rates FILE");
  // Of accounts (the default) or of projects, itemised by user.
  const std::int64_t holder = o_.kinds.empty() ? format::account_kind : o_.kinds[0];
  if ((holder != format::account_kind && holder != format::project_id_kind) ||
      o_.kinds.size() > 2 || (o_.kinds.size() == 2 && o_.kinds[1] != format::user_name_kind))
    throw CLI::ValidationError("--by", "a statement is of accounts or projects and their users");
  o_.kinds = {holder, format::user_name_kind};
  if (!o_.per.empty()) throw CLI::ValidationError("--per", "a statement covers one period");
  if (parsable_ || !delimiter_.empty() || !o_.fields.empty() || !o_.sort.empty() || o_.top)
    throw CLI::ValidationError("--statement",
                               "its columns are its own: no -P, -o, --sort or --top");
  if ((csv_ ? 1 : 0) + (json_ ? 1 : 0) + (html_ ? 1 : 0) > 1)
    throw CLI::ValidationError("--html", "--csv, --json and --html exclude each other");
}

void usage_command_line::finish() {
  if (help_format_) return;
  if (o_.files.empty() && o_.db.empty())
    throw CLI::ValidationError("FILES", "at least one accounting file is required (or --db)");
  if (!o_.files.empty() && !o_.db.empty())
    throw CLI::ValidationError("--db", "reads a history's records: FILE cannot be given with it");
  for (const std::string &name : split(by_)) {
    const format::identifier_kind *k = format::find_identifier_kind(name);
    if (!k)
      throw CLI::ValidationError("--by", "\"" + name +
                                             "\" is no identifier kind (logon, account, project, "
                                             "project-name, user)");
    for (std::int64_t seen : o_.kinds)
      if (seen == k->number) throw CLI::ValidationError("--by", "\"" + name + "\" named twice");
    o_.kinds.push_back(k->number);
  }
  if (o_.kinds.size() > usage::max_group_kinds)
    throw CLI::ValidationError("--by", "at most two identifier kinds");
  finish_statement();
  const int forms = (parsable_ || !delimiter_.empty() ? 1 : 0) + (csv_ ? 1 : 0) + (json_ ? 1 : 0);
  if (forms > 1)
    throw CLI::ValidationError("--json", "-P/--delimiter, --csv and --json exclude each other");
  if (o_.csv_for_spreadsheets && (!csv_ || o_.statement))
    throw CLI::ValidationError("--csv-for-spreadsheets", "goes with --csv (of a usage table)");
  if (!delimiter_.empty() && delimiter_.size() != 1)
    throw CLI::ValidationError("--delimiter", "one character");
  if (delimiter_ == "\"" || delimiter_ == "\n" || delimiter_ == "\r")
    throw CLI::ValidationError("--delimiter", "a quote or a line break cannot separate fields");
  o_.form = html_                                ? "html"
            : json_                              ? "json"
            : csv_                               ? "csv"
            : (parsable_ || !delimiter_.empty()) ? "parsable"
                                                 : "table";
  if (!delimiter_.empty()) o_.delimiter = delimiter_[0];
  o_.header = !noheader_;
  o_.time_unit = time_unit_;

  const int periods = (!from_.empty() || !to_.empty() ? 1 : 0) + (!month_.empty() ? 1 : 0) +
                      (!year_.empty() ? 1 : 0) + (last_month_ ? 1 : 0);
  if (periods > 1)
    throw CLI::ValidationError("--month",
                               "--from/--to, --month, --year and --last-month exclude each other");
  std::optional<calendar_date> from, to;
  if (!from_.empty()) from = date_or_throw(from_, "--from");
  if (!to_.empty()) to = date_or_throw(to_, "--to");
  if (!month_.empty()) std::tie(from, to) = month_or_throw(month_);
  if (!year_.empty()) std::tie(from, to) = year_or_throw(year_);
  if (last_month_) {
    const calendar_date today = *today_or_throw().date;
    const calendar_date before = today.month == 1 ? calendar_date{today.year - 1, 12, 1}
                                                  : calendar_date{today.year, today.month - 1, 1};
    from = before;
    to = last_day_of(before.year, before.month);
  }
  if (from && to && tools::days_since_epoch(*from) > tools::days_since_epoch(*to))
    throw CLI::ValidationError("--from", "the period ends before it begins");
  if (from) o_.from = tools::iso_text(*from);
  if (to) o_.to = tools::iso_text(*to);

  for (std::size_t k = 0; k < id_lists_.size(); ++k)
    if (!id_lists_[k].empty())
      o_.filters.emplace_back(static_cast<std::int64_t>(k + 1), split(id_lists_[k]));
}

}  // namespace zacc::acct
