#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <string_view>

#include "common/date_text.h"
#include "common/input/unit_problems.h"
#include "common/nearest_name.h"
#include "exit_status.h"
#include "html_output.h"
#include "id_kinds.h"
#include "identifier_rows.h"

namespace zacc::report_tool {

namespace {

// The bar goes in front of each name except the first, when s is still empty, so there is no
// trailing one to trim.
std::string kind_names() {
  std::string s;
  for (const id_kind_info &k : id_kinds) s += (s.empty() ? "" : "|") + std::string(k.option);
  return s;
}

std::string footer() {
  std::string s =
      "Dates: " + std::string(tools::date_forms) +
      " (N hours, days or weeks before now: the day of that moment).\nToday is the local "
      "clock's date; ZACC_TODAY=YYYY-MM-DD sets it (for testing; YYYY-MM-DDTHH sets the hour "
      "too).\nAn end of the report period left open is the file period's end.\n\n"
      "How to read the reports: reading-the-reports.md, installed in share/doc/zacc (docs/ in "
      "the sources); man zacc-report\n\n"
      "Environment:\n"
      "  TMPDIR        directory of the temporary files that hold report lines of many\n"
      "                identifiers and the bytes of a pipe (default /tmp); point it at a\n"
      "                disk with room\n"
      "  ZACC_SITE_ID  site identifier for the headers (see --site-id)\n"
      "  ZACC_TODAY    today's date, for testing (YYYY-MM-DD or YYYY-MM-DDTHH)\n\n"
      "Exit status:\n";
  for (const exit_status_meaning &m : exit_status_meanings)
    s += "  " + std::to_string(static_cast<int>(m.status)) + "  " + std::string(m.meaning) + "\n";
  return s;
}

// The first argument that is written as an option but names none of
// `app`'s (without any "=value"); empty when there is none.
std::string unknown_option(const CLI::App &app, int argc, const char *const *argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    const bool long_form = arg[1] == '-';
    const CLI::Option *option = app.get_option_no_throw(
        std::string(long_form ? arg.substr(0, arg.find('=')) : arg.substr(0, 2)));
    if (option == nullptr) return std::string(arg.substr(0, arg.find('=')));
    const bool value_attached =
        long_form ? arg.find('=') != std::string_view::npos : arg.size() > 2;
    if (option->get_expected_max() > 0 && !value_attached) ++i;  // its value (a flag takes none)
  }
  return {};
}

std::string unknown_option_message(const CLI::App &app, const std::string &name) {
  std::vector<std::string> names;
  for (const CLI::Option *o : app.get_options()) {
    // Hidden options, such as --engine with its empty group, are never suggested.
    if (o->get_group().empty()) continue;  // hidden
    for (const std::string &l : o->get_lnames()) names.push_back("--" + l);
    for (const std::string &s : o->get_snames()) names.push_back("-" + s);
  }
  // The views point into the strings of names, so names must be complete before this line and stay
  // unchanged after it.
  const std::vector<std::string_view> candidates(names.begin(), names.end());
  // Leading dashes do not count towards the length that sets the limit: "--form" counts as 4
  // characters, not 6. For a name of dashes alone the search gives npos, and min brings the length
  // to 0.
  const std::size_t dashes = std::min(name.find_first_not_of('-'), name.size());
  const std::size_t limit = tools::suggestion_distance(name.size() - dashes);
  std::string message = "unknown option \"" + name + "\"";
  if (const auto near = tools::nearest_name(name, candidates, limit))
    message += "; the most similar option is \"" + *near + "\"";
  return message + " (see zacc-report --help)";
}

}  // namespace

std::optional<options> parse_options(int argc, const char *const *argv, std::ostream &out) {
  options o;
  CLI::App app{
      "Writes the accounting reports (summary, per-identifier detail, progress and "
      "diagnostic listings) of an accounting file.",
      "zacc-report"};
  app.set_version_flag("--version", "zacc-report " ZACC_VERSION_TEXT);
  app.footer(footer());
  app.add_option("FILE", o.accounting_files,
                 "The accounting files (only read), read in the order given as one file: "
                 "this is how monthly files are combined (jan.acct feb.acct mar.acct). - is "
                 "standard input. gzip and zstd files are decompressed, whatever their names")
      ->type_name("");
  app.add_option("--db", o.db,
                 "Instead of FILE: the records a history database holds (zacc-acct load), "
                 "a SQLite file or a postgresql:// connection string, read file by file in "
                 "the order they were loaded")
      ->type_name("TARGET");
  app.add_option("--by", o.by, "Identifier kind: " + kind_names() + " (default account)");
  app.add_option("--id", o.ids,
                 "Report this identifier: one name per --id, repeat --id for more (default: "
                 "every identifier found in the report period, sorted)")
      ->type_name("NAME")
      ->expected(1)
      ->allow_extra_args(false)  // one name per --id, so that FILE may follow
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--ids-file", o.ids_file,
                 "Identifiers one per line (- for standard input); blank lines and lines "
                 "starting with # are skipped")
      ->type_name("FILE");
  app.add_option("--name-words", o.name_words,
                 "Leading 4-character words of an identifier that are compared (default: all)");
  app.add_option("--from", o.from,
                 "First day of the report period (without --to: up to the file's last date)")
      ->type_name("DATE");
  app.add_option("--to", o.to,
                 "Last day of the report period (without --from: from the file's first date)")
      ->type_name("DATE");
  app.add_option("--month", o.month,
                 "The report period is this month: 2024-03, 2024-3, 202403 or 3/2024")
      ->type_name("YYYY-MM");
  app.add_option("--year", o.year, "The report period is this year")->type_name("YYYY");
  app.add_flag("--last-month", o.last_month, "The report period is the month before today's");
  app.add_flag("--this-month", o.this_month, "The report period is today's month");
  app.add_option("--file-period", o.file_period,
                 "FROM:TO, the period the file covers as the headers print it (default: the "
                 "earliest and latest record dates)")
      ->type_name("DATE:DATE");
  app.add_option("--page-length", o.page_length, "Lines per page (default 60)");
  app.add_option("--site-id", o.site_id,
                 "Site identifier for the headers, up to 16 printable characters (default: "
                 "$ZACC_SITE_ID)")
      ->type_name("TEXT");
  app.add_option("-o,--output-dir", o.output_directory,
                 "Directory of the four reports, created if missing (default ./report); - for "
                 "standard output when one report is written (--reports summary -o -)")
      ->type_name("DIR");
  for (std::size_t i = 0; i < report_kinds.size(); ++i) {
    const std::string name(report_kinds[i].name);
    app.add_option("--" + name, o.output_paths[i],
                   "Path of the " + name + " output instead of " +
                       std::string(report_kinds[i].file_name) +
                       " in the directory; - for "
                       "standard output")
        ->type_name("PATH");
  }
  app.add_option("--json", o.json_path,
                 "Also write every figure in full as one JSON document (- for standard output)")
      ->type_name("PATH");
  app.add_option("--csv", o.csv_directory,
                 "Also write every figure in full as CSV tables in this directory, created if "
                 "missing (every output's missing directories are made)")
      ->type_name("DIR");
  app.add_flag("--csv-runs", o.csv_runs, "With --csv, also runs.csv: one row per run");
  app.add_flag("--csv-run-units", o.csv_run_units,
               "With --csv-runs, also each run's resource units by type (resource_units_1 .. "
               "resource_units_100)");
  app.add_flag("--csv-for-spreadsheets", o.csv_for_spreadsheets,
               "With --csv, a text cell that begins with =, +, - or @ is written after a ' "
               "so that a spreadsheet shows it rather than running it (numbers never change)");
  add_html_option(app, o.html_path);
  app.add_flag("--no-text", o.no_text,
               "Write no text report, only --json, --csv and --html (then any number of "
               "identifiers)");
  app.add_option("--reports", o.reports,
                 "The text reports to write, any of summary,detail,progress,diagnostic "
                 "(default all); the others are not made at all")
      ->type_name("LIST");
  app.add_flag("--replace-links", o.replace_links,
               "Replace a symbolic link at an output's name by the output (the link, never "
               "what it points to) instead of refusing it");
  app.add_flag("-q,--quiet", o.quiet, "No progress line on a terminal");
  app.add_flag("--strict", o.strict,
               "Exit 5 when the run finds nothing: no run in the report period or the file, or "
               "an identifier asked for without a run (the reports are written all the same); "
               "with --salvage, also when bytes were dropped");
  app.add_flag("--salvage", o.salvage,
               "Read on past damage: reading takes up again at the next sound frames, the "
               "reports cover every record around the damage, and each dropped byte range is "
               "listed (exit 2 when any was dropped)");
  app.add_option("-j,--jobs", o.jobs,
                 "Threads for the identifiers' work (default: the processors this process may "
                 "use, at most 8; 1: none besides the reading)")
      ->type_name("N");
  app.add_option(
         tools::input_limit_option, o.max_input_size,
         "The most a pipe's content, or a record of a compressed file's, may hold in memory, as in "
         "512M or 4G (default: half of physical memory)")
      ->type_name("SIZE");
  // A testing reference, out of the help: one pass per identifier, which
  // the batch engine must equal.
  app.add_option("--engine", o.engine, "batch (default) or sequential")->group("");
  app.add_flag("--dry-run", o.dry_run,
               "Print the library call that would be made, as JSON, and write nothing");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    out << app.help();
    return std::nullopt;
  } catch (const CLI::CallForVersion &e) {
    out << e.what() << "\n";
    return std::nullopt;
  } catch (const CLI::ParseError &e) {
    if (const std::string name = unknown_option(app, argc, argv); !name.empty())
      usage_error(unknown_option_message(app, name));
    usage_error(e.what());
  }
  if (o.accounting_files.empty() && !o.db) usage_error("FILE is required (or --db TARGET)");
  if (!o.accounting_files.empty() && o.db)
    usage_error("--db reads the records of a history: FILE cannot be given with it");
  return o;
}

}  // namespace zacc::report_tool
