// zacc-acct: look into, make and check accounting files.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "common/date_text.h"
#include "common/input/unit_problems.h"
#include "common/nearest_name.h"
#include "common/os.h"
#include "common/size_text.h"
#include "dates.h"
#include "streams.h"
#include "synthetic.h"
#include "tool_error.h"
#include "usage_command_line.h"
#include "whole_input.h"
#include "zacc/format/identifier_kinds.h"
#include "zacc/kvdms.h"

namespace {

using namespace zacc::acct;
namespace format = zacc::format;

const std::string exit_statuses =
    zacc::tools::exit_status_footer(exit_status_meanings) + "\nFILES may be - for standard input.";

// Used both in the help text of --from and in finish_generate, so the two cannot disagree.
constexpr zacc::tools::calendar_date default_from{2024, 1, 1};

// ValidationError is a kind of CLI::ParseError, so a bad date thrown from finish_generate ends in
// main's usage error like any other bad argument.
std::int64_t date_or_throw(const std::string &text, const char *option) {
  std::string problem;
  const auto days = parse_date(text, problem);
  if (!days) throw CLI::ValidationError(option, problem);
  return *days;
}

// ---- Unknown names, and the known one most like each ----------------------

// The name in other case, else the first closest within an edit distance
// that grows with the name's length (leading dashes aside); empty when none
// is that close.
std::string most_similar(std::string_view name, const std::vector<std::string> &known) {
  // Counts the name without its leading dashes: "--form" counts as 4. For a name of dashes alone
  // the search gives npos, which min cuts to the size, so the count is 0 rather than wrapping.
  const std::size_t typed = name.size() - std::min(name.find_first_not_of('-'), name.size());
  const std::vector<std::string_view> candidates(known.begin(), known.end());
  return zacc::tools::nearest_name(name, candidates, zacc::tools::suggestion_distance(typed))
      .value_or("");
}

// With a near name the text reads: unknown option "X"; the most similar option is "Y" (see
// zacc-acct dump --help). Without one the middle part is left out.
std::string unknown_message(const char *what, const std::string &name,
                            const std::vector<std::string> &known, const std::string &help) {
  std::string message = "unknown " + std::string(what) + " \"" + name + "\"";
  if (const std::string near = most_similar(name, known); !near.empty())
    message += "; the most similar " + std::string(what) + " is \"" + near + "\"";
  return message + " (see " + help + " --help)";
}

// CLI11 keeps names without dashes, so they are put back here to match what the user types.
// Positional arguments have neither long nor short names and add nothing.
std::vector<std::string> option_names(const CLI::App &app) {
  std::vector<std::string> names;
  for (const CLI::Option *o : app.get_options()) {
    if (o->get_group().empty()) continue;  // hidden
    for (const std::string &l : o->get_lnames()) names.push_back("--" + l);
    for (const std::string &s : o->get_snames()) names.push_back("-" + s);
  }
  return names;
}

// The message for the first argument that names no subcommand, or no
// option of the subcommand it follows; empty when every name is known.
std::string unknown_name(const CLI::App &app, int argc, const char *const *argv) {
  const CLI::App *current = &app;
  std::string help = "zacc-acct";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.size() >= 2 && arg[0] == '-') {
      const bool long_form = arg[1] == '-';
      const CLI::Option *option = current->get_option_no_throw(
          std::string(long_form ? arg.substr(0, arg.find('=')) : arg.substr(0, 2)));
      if (option == nullptr)
        return unknown_message("option", std::string(arg.substr(0, arg.find('='))),
                               option_names(*current), help);
      const bool attached = long_form ? arg.find('=') != std::string_view::npos : arg.size() > 2;
      if (option->get_expected_max() > 0 && !attached) ++i;  // its value (a flag takes none)
    } else if (current == &app) {
      std::vector<std::string> names;
      for (const CLI::App *sub : app.get_subcommands({})) {
        if (sub->get_name() == arg) current = sub;
        names.push_back(sub->get_name());
      }
      if (current == &app) return unknown_message("subcommand", std::string(arg), names, help);
      help += " " + current->get_name();
    }
  }
  return {};
}

struct command_line {
  CLI::App app{"Look into, make and check accounting files of the simulation engine.", "zacc-acct"};
  CLI::App *dump = nullptr, *build = nullptr, *generate = nullptr, *check = nullptr, *ids = nullptr,
           *load = nullptr, *salvage = nullptr;
  std::string salvage_limit;
  std::vector<std::string> inputs;
  std::string db;
  bool quiet = false;
  bool load_salvage = false;
  CLI::App *usage = nullptr;

  std::string file, output;
  bool replace_links = false;
  bool csv_for_spreadsheets = false;
  std::vector<std::string> files;  // of dump, check and ids
  std::string max_input_size;      // of dump, check and ids
  std::string format_name = "jsonl";
  std::string by = "account";
  generate_options gen;
  CLI::Option *ids_option = nullptr;
  std::vector<CLI::Option *> site_options;
  site_counts site{0, 0, 0};
  bool site_model_flag = false;
  std::string from, to;
  std::string generate_by = "account";
  usage_command_line usage_line;

  command_line() {
    app.set_version_flag("--version", "zacc-acct " ZACC_VERSION_TEXT);
    app.footer(std::string("zacc-acct SUBCOMMAND --help (or man zacc-acct-SUBCOMMAND) gives the\n"
                           "options of each.\n\n") +
               exit_statuses);
    app.require_subcommand(1);

    dump = app.add_subcommand("dump", "Write every record as JSON lines or CSV");
    dump->footer(
        std::string(
            "Write every record as a line of JSON (or CSV): its index, frame offset, length,\n"
            "layout and each field of its layout that lies wholly inside it. The layout is\n"
            "\"full\" when record_kind is 1, else \"short\"; a record under 112 bytes has no\n"
            "record_kind and is \"short\". Bytes after the last whole field are \"extra\" (hex);\n"
            "text that is not four printable characters and four blanks per word comes as\n"
            "{\"text\", \"hex\"}, so that build gives back every byte.") +
        "\n\n" + exit_statuses);
    add_files(dump);
    dump->add_option("--format", format_name, "jsonl (default) or csv")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"jsonl", "csv"}));
    dump->add_flag("--csv-for-spreadsheets", csv_for_spreadsheets,
                   "With --format csv, a text cell that begins with =, +, - or @ is written "
                   "after a ' so that a spreadsheet shows it rather than running it (build "
                   "reads the plain CSV)");

    build =
        app.add_subcommand("build", "Write an accounting file from the JSON lines or CSV of dump");
    build->footer(
        std::string(
            "Write the accounting file that JSON lines of dump describe, byte for byte.\n"
            "A missing \"length\" is the layout's size plus the extra bytes; missing fields\n"
            "are zero bytes. The output appears only when complete. The CSV of\n"
            "dump --format csv is read the same way, told by its header line.") +
        "\n\n" + exit_statuses);
    build->add_option("IN", file, "JSON lines or CSV, one record each")->required();
    build->add_option("-o,--output", output, "accounting file to write")->required();
    add_replace_links(build);

    generate = app.add_subcommand("generate", "Write a synthetic accounting file");
    generate->footer(
        std::string(
            "Write a synthetic accounting file: runs of a population of identities in time\n"
            "order over the period, mostly standard runs, with edit, cost, regression and\n"
            "other classes, some abnormal ends, damaged and short records. The same options\n"
            "always give the same file.\n\n"
            "The identities: --ids of the --by kind, each with an identifier of every kind to\n"
            "itself (but projects, shared by two or four); or a site's, with --users,\n"
            "--accounts, --projects or --site-model: users with one logon ID each, accounts of\n"
            "several users, users in several accounts and projects, a few heavy users. A\n"
            "count not given follows from the others (8 users and 2 projects an account, 30\n"
            "accounts).\n\n"
            "DATE: ") +
        std::string(zacc::tools::date_forms) +
        "\n(N days before today). Today is the local clock's date; ZACC_TODAY=YYYY-MM-DD sets\n"
        "it (for testing).\n\n" +
        exit_statuses);
    generate->add_option("--records", gen.records, "number of records")
        ->required()
        ->check(CLI::Range(std::uint64_t{0}, max_synthetic_records));
    ids_option = generate
                     ->add_option("--ids", gen.ids,
                                  "distinct identifiers of the --by kind (or a site's, below)")
                     ->check(CLI::Range(std::uint64_t{1}, max_synthetic_ids));
    // A site's identities instead (site_model.h); any of these chooses it.
    const auto count = CLI::Range(std::uint64_t{1}, max_site_count);
    site_options = {
        generate->add_flag("--site-model", site_model_flag,
                           "a site's identities: accounts of several users, users "
                           "in several accounts and projects, a few heavy users"),
        generate
            ->add_option("--users", site.users, "users of the site model (default 8 an account)")
            ->check(count),
        generate
            ->add_option("--accounts", site.accounts,
                         "accounts of the site model (default a user in 8, or 30)")
            ->check(count),
        generate
            ->add_option("--projects", site.projects,
                         "projects of the site model (default 2 an account)")
            ->check(count)};
    generate->add_option("--seed", gen.seed, "seed of the pseudo-random sequence")
        ->capture_default_str();
    generate
        ->add_option("--from", from,
                     "first day (default " + zacc::tools::iso_text(default_from) +
                         ", or a year before --to)")
        ->type_name("DATE");
    generate->add_option("--to", to, "last day (default a year after --from)")->type_name("DATE");
    add_by(generate, generate_by);
    generate->add_option("-o,--output", output, "accounting file to write")->required();
    add_replace_links(generate);

    check = app.add_subcommand("check",
                               "Check the framing of an accounting file and count its records");
    check->footer(
        std::string(
            "Check the framing of an accounting file and count its records: full, short\n"
            "(record_kind not 1, or under 112 bytes), truncated (record_kind 1 but shorter\n"
            "than 1472 bytes), longer than 1472 bytes, and unclassified (a full record whose\n"
            "run_type_code and edit_flag give no run class). Exit 0 only when every frame is\n"
            "sound.") +
        "\n\n" + exit_statuses);
    add_files(check);

    salvage = app.add_subcommand(
        "salvage", "Write every record that can be recovered from a damaged accounting file");
    salvage->footer(
        std::string(
            "Write a clean accounting file of every record of IN that can be recovered, and\n"
            "list the byte ranges dropped on standard error (first and last offset, bytes).\n"
            "Past damage, reading takes up again at the next frame the engine could have\n"
            "written (one subrecord, its markers equal, 1 to 1472 bytes) whose following\n"
            "frame checks out too, or which ends the file. Empty frames (zeroes) are dropped;\n"
            "an incomplete last record (a run still being written) is left out and said.\n"
            "Exit 2 when any bytes were dropped, 0 when IN was sound. IN is held in memory;\n"
            "a compressed file is given as its content on standard input (zstd -dc FILE |\n"
            "zacc-acct salvage - -o OUT). The output appears only when complete.") +
        "\n\n" + exit_statuses);
    salvage->add_option("IN", file, "accounting file (- for standard input)")->required();
    salvage->add_option("-o,--output", output, "clean accounting file to write")->required();
    add_replace_links(salvage);
    salvage
        ->add_option(zacc::tools::input_limit_option, salvage_limit,
                     "the most IN may hold, as in 512M or 8G (default 4G)")
        ->type_name("SIZE")
        ->check([](const std::string &text) {
          return zacc::tools::parse_size(text) ? std::string()
                                               : "\"" + text + "\" is not a size such as 512M";
        });

    ids = app.add_subcommand("ids",
                             "List the distinct identifiers of one kind with their run counts");
    ids->footer(
        std::string("List the distinct identifiers of one kind with their run counts, sorted.\n"
                    "Identifiers are found as zacc-report finds them: only full records (runs)\n"
                    "name one, and a record too short for the field keeps the one before it.\n"
                    "A blank identifier is **BLANK*; bytes that are not text show as \\xNN.") +
        "\n\n" + exit_statuses);
    add_files(ids);
    add_by(ids, by);

    usage = usage_line.add_to(app, exit_statuses);
    add_replace_links(usage);

    load =
        app.add_subcommand("load", "Load the records of accounting files into a history database");
    load->footer(
        std::string(
            "Load every complete record of the inputs, not loaded before, into a history\n"
            "database, in one transaction: all of them or, when the load fails or is cut\n"
            "off, none. The same file again, or a copy, adds nothing; a file that has grown\n"
            "adds its new records; an incomplete last record is left for the next load; a\n"
            "damaged file loads the records before the damage (exit 2; with --salvage, those\n"
            "after it too, the dropped ranges kept in the loads table). TARGET is a SQLite\n"
            "file (made when missing) or a postgresql:// connection string. Prints one\n"
            "line per input: the records loaded and those already there.") +
#ifndef ZACC_HAS_HISTORY
        "\n\nThis build has no databases (SQLite and libpq are not part of it)." +
#endif
        "\n\n" + exit_statuses);
    load->add_option("INPUTS", inputs, "accounting files (- for standard input)")->required();
    load->add_option("--db", db, "SQLite file or postgresql://USER@HOST:PORT/DATABASE")
        ->type_name("TARGET")
        ->required();
    load->add_flag("-q,--quiet", quiet, "no lines on standard output");
    load->add_flag("--salvage", load_salvage,
                   "read on past damage: the records after it are loaded too, and each dropped "
                   "byte range is listed and kept in the loads table (exit 2 when any was)");
  }

  void add_files(CLI::App *sub) {
    sub->add_option("FILES", files,
                    "accounting files, read as one in the order given (- for standard input; "
                    "gzip and zstd read as their content)")
        ->required();
    sub->add_option(zacc::tools::input_limit_option, max_input_size,
                    "the most a pipe's content, or a record of a compressed file's, may hold in "
                    "memory, as in "
                    "512M or 4G (default: half of physical memory)")
        ->type_name("SIZE")
        ->check([](const std::string &text) {
          return zacc::tools::parse_size(text) ? std::string()
                                               : "\"" + text + "\" is not a size such as 512M";
        });
  }

  // For every subcommand that writes a file: outputs are never written
  // through a link; this replaces the link itself.
  void add_replace_links(CLI::App *sub) {
    sub->add_flag("--replace-links", replace_links,
                  "Replace a symbolic link at the output's name by the output (the link, never "
                  "what it points to) instead of refusing it");
  }

  // target must outlive the parse, as CLI11 writes the chosen name into it. The accepted names
  // come from the same table that kind_named searches, so a name that passes the check is found
  // there.
  static void add_by(CLI::App *sub, std::string &target) {
    std::vector<std::string> names;
    for (const auto &k : format::identifier_kinds) names.emplace_back(k.option);
    sub->add_option("--by", target,
                    "logon, account, project, project-name or user (default account)")
        ->type_name("KIND")
        ->check(CLI::IsMember(names));
  }

  static std::int64_t kind_named(const std::string &name) {
    for (const auto &k : format::identifier_kinds) {
      if (k.option == name) return k.number;
    }
    return format::account_kind;
  }

  void finish_generate() {
    if (!from.empty()) gen.from_days = date_or_throw(from, "--from");
    if (!to.empty()) gen.to_days = date_or_throw(to, "--to");
    if (from.empty()) {
      gen.from_days = to.empty() ? zacc::tools::days_since_epoch(default_from)
                                 : one_year_before(gen.to_days) + 1;
    }
    if (to.empty()) gen.to_days = one_year_after(gen.from_days) - 1;
    if (gen.from_days > gen.to_days) {
      throw CLI::ValidationError("--from", "the period ends before it begins");
    }
    gen.output = output;
    gen.by = kind_named(generate_by);
    finish_site();
  }

  // The identities: --ids of --by, or a site's with the counts not given
  // following from those that are.
  void finish_site() {
    const auto given = [](CLI::Option *o) { return o->count() > 0; };
    const bool site_model = std::any_of(site_options.begin(), site_options.end(), given);
    if (!site_model) {
      if (!given(ids_option)) throw CLI::RequiredError("--ids");
      return;
    }
    if (given(ids_option))
      throw CLI::ValidationError("--ids",
                                 "goes with --by; the site model counts --users, "
                                 "--accounts and --projects");
    if (generate->get_option("--by")->count() > 0)
      throw CLI::ValidationError("--by", "the site model makes every kind of identifier");
    constexpr std::uint64_t users_an_account = 8, projects_an_account = 2, default_accounts = 30;
    if (site.accounts == 0)
      site.accounts =
          site.users ? std::max<std::uint64_t>(1, site.users / users_an_account) : default_accounts;
    if (site.users == 0) site.users = std::min(max_site_count, site.accounts * users_an_account);
    if (site.projects == 0)
      site.projects = std::min(max_site_count, site.accounts * projects_an_account);
    gen.site = site;
  }

  int run() {
    if (!max_input_size.empty())
      kvdms_set_input_limit(static_cast<std::int64_t>(*zacc::tools::parse_size(max_input_size)));
    if (dump->parsed()) {
      return run_dump(files, format_name != "csv"   ? dump_format::jsonl
                             : csv_for_spreadsheets ? dump_format::csv_for_spreadsheets
                                                    : dump_format::csv);
    }
    if (build->parsed()) return run_build(file, output);
    if (generate->parsed()) return run_generate(gen);
    if (check->parsed()) return run_check(files);
    if (salvage->parsed())
      return run_salvage(file, output,
                         salvage_limit.empty() ? default_whole_input_limit
                                               : *zacc::tools::parse_size(salvage_limit));
    if (usage->parsed()) return usage_line.run();
    if (load->parsed()) {
#ifdef ZACC_HAS_HISTORY
      return run_load(inputs, db, quiet, load_salvage);
#else
      throw tool_error(exit_usage,
                       "load: this build has no databases (SQLite and libpq are not part of it)");
#endif
    }
    return run_ids(files, kind_named(by));
  }
};

int run_command_line(int argc, char **argv) {
  command_line cl;
  try {
    cl.app.parse(argc, argv);
    if (cl.generate->parsed()) cl.finish_generate();
    if (cl.usage->parsed()) cl.usage_line.finish();
    output_rules_of_run().replace_links = cl.replace_links;
    if (cl.csv_for_spreadsheets && cl.format_name != "csv")
      throw CLI::ValidationError("--csv-for-spreadsheets", "goes with --format csv");
  } catch (const CLI::Success &e) {
    return cl.app.exit(e);  // --help and --version: standard output, status 0
  } catch (const CLI::ParseError &e) {
    const std::string unknown = unknown_name(cl.app, argc, argv);
    std::fprintf(stderr, "zacc-acct: %s\n", unknown.empty() ? e.what() : unknown.c_str());
    return static_cast<int>(exit_usage);
  }
  try {
    return cl.run();
  } catch (const tool_error &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "zacc-acct: %s\n", e.what());
    return static_cast<int>(e.status());
  } catch (...) {
    std::fflush(stdout);
    const zacc::tools::failure f = zacc::tools::current_failure();
    std::fprintf(stderr, "zacc-acct: %s\n", f.message.c_str());
    return static_cast<int>(f.status);
  }
}

}  // namespace

int main(int argc, char **argv) {
  zacc::tools::os::use_binary_standard_streams();
  // What fails before a command runs (no memory for the options' table,
  // say) is told and given its status like any other failure.
  try {
    return run_command_line(argc, argv);
  } catch (...) {
    const zacc::tools::failure f = zacc::tools::current_failure();
    std::fprintf(stderr, "zacc-acct: %s\n", f.message.c_str());
    return static_cast<int>(f.status);
  }
}
