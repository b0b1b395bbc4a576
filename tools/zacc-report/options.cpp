#include "options.h"

#include <CLI/CLI.hpp>
#include <string>

#include "exit_status.h"
#include "id_kinds.h"

namespace zacc::report_tool {

namespace {

std::string kind_names() {
  std::string s;
  for (const id_kind_info &k : id_kinds) s += (s.empty() ? "" : "|") + std::string(k.option);
  return s;
}

std::string exit_status_footer() {
  std::string s = "Exit status:\n";
  for (const exit_status_meaning &m : exit_status_meanings)
    s += "  " + std::to_string(static_cast<int>(m.status)) + "  " + std::string(m.meaning) + "\n";
  return s;
}

}  // namespace

std::optional<options> parse_options(int argc, const char *const *argv, std::ostream &out) {
  options o;
  CLI::App app{
      "Writes the accounting reports (summary, per-identifier detail, progress and "
      "diagnostic listings) of an accounting file.",
      "zacc-report"};
  app.set_version_flag("--version", "zacc-report " ZACC_VERSION_TEXT);
  app.footer(exit_status_footer());
  app.add_option("FILE", o.accounting_file, "The accounting file (only read)")->required();
  app.add_option("--by", o.by, "Identifier kind: " + kind_names() + " (default account)");
  app.add_option("--id", o.ids,
                 "Report this identifier (repeatable; default: every identifier "
                 "found in the report period, sorted)")
      ->allow_extra_args(false)  // one name per --id, so that FILE may follow
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--ids-file", o.ids_file,
                 "Identifiers one per line; blank lines and lines starting with # are skipped");
  app.add_option("--name-words", o.name_words,
                 "Leading 4-character words of an identifier that are compared (default: all)");
  app.add_option("--from", o.from, "First day of the report period (YYYY-MM-DD or M/D/YYYY)");
  app.add_option("--to", o.to, "Last day of the report period");
  app.add_option("--file-period", o.file_period,
                 "FROM:TO, the period the file covers as the headers print it (default: the "
                 "earliest and latest record dates)");
  app.add_option("--page-length", o.page_length, "Lines per page (default 60)");
  app.add_option("--site-id", o.site_id,
                 "Site identifier for the headers (default: $ZACC_SITE_ID)");
  app.add_option("-o,--output-dir", o.output_directory,
                 "Directory of the four reports, created if missing (default ./report)");
  for (std::size_t i = 0; i < report_kinds.size(); ++i) {
    const std::string name(report_kinds[i].name);
    app.add_option("--" + name, o.output_paths[i],
                   "Path of the " + name + " output instead of " +
                       std::string(report_kinds[i].file_name) +
                       " in the directory; - for "
                       "standard output");
  }
  app.add_flag("-q,--quiet", o.quiet, "No progress line on a terminal");
  app.add_option("--engine", o.engine,
                 "batch (default): one pass over the file for all identifiers; sequential: "
                 "one pass per identifier, the reference the batch engine must equal");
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
    usage_error(e.what());
  }
  return o;
}

}  // namespace zacc::report_tool
