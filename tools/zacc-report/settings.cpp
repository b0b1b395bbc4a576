#include "settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "exit_status.h"

namespace zacc::report_tool {

namespace {

const id_kind_info &kind_of(const std::string &by) {
  if (const id_kind_info *k = find_id_kind(by)) return *k;
  std::string names;
  for (const id_kind_info &k : id_kinds)
    names += (names.empty() ? "" : ", ") + std::string(k.option);
  usage_error("unknown identifier kind \"" + by + "\" for --by (one of " + names + ")");
}

date date_option(const char *option, const std::string &text) {
  if (auto d = parse_date(text)) return *d;
  usage_error(std::string(option) + ": bad date \"" + text + "\" (YYYY-MM-DD or M/D/YYYY)");
}

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// `where` prefixes the message (an option or a file and line).
std::string checked_identifier(const std::string &where, std::string_view name,
                               const id_kind_info &kind) {
  if (trimmed(name).empty()) return std::string(blank_identifier);
  if (static_cast<std::int64_t>(name.size()) > kind.max_chars())
    usage_error(where + ": identifier \"" + std::string(name) + "\" is longer than " +
                std::to_string(kind.max_chars()) + " characters (the width of --by " +
                std::string(kind.option) + ")");
  return std::string(name);
}

void read_ids_file(const std::string &path, const id_kind_info &kind,
                   std::vector<std::string> &ids) {
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in) usage_error(path + ": " + std::strerror(errno));
  std::string line;
  int line_number = 0;
  for (int c = 0; c != EOF;) {
    line.clear();
    while ((c = std::fgetc(in.get())) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF && line.empty()) break;
    ++line_number;
    const std::string_view name = trimmed(line);
    if (name.empty() || name.front() == '#') continue;
    ids.push_back(checked_identifier(path + ":" + std::to_string(line_number), name, kind));
  }
  if (std::ferror(in.get())) usage_error(path + ": " + std::strerror(errno));
}

}  // namespace

settings resolve(const options &o, const char *site_from_environment) {
  settings s;
  s.accounting_file = o.accounting_file;
  s.kind = &kind_of(o.by);
  const id_kind_info &kind = *s.kind;

  s.name_words = o.name_words.value_or(kind.width);
  if (s.name_words < 0 || s.name_words > kind.width)
    usage_error("--name-words must be 0 to " + std::to_string(kind.width) + " for --by " +
                std::string(kind.option));

  if (o.from.has_value() != o.to.has_value()) usage_error("--from and --to go together");
  if (o.from) {
    s.report_from = date_option("--from", *o.from);
    s.report_to = date_option("--to", *o.to);
    if (date_key(s.report_from) > date_key(s.report_to))
      usage_error("--from " + *o.from + " is after --to " + *o.to);
  }
  if (o.file_period) {
    const auto colon = o.file_period->find(':');
    if (colon == std::string::npos)
      usage_error("--file-period: \"" + *o.file_period + "\" is not FROM:TO");
    const date first = date_option("--file-period", o.file_period->substr(0, colon));
    const date last = date_option("--file-period", o.file_period->substr(colon + 1));
    if (date_key(first) > date_key(last))
      usage_error("--file-period: \"" + *o.file_period + "\" ends before it starts");
    s.file_period = std::pair{first, last};
  }

  if (!o.ids.empty() || o.ids_file) {
    std::vector<std::string> ids;
    for (const std::string &id : o.ids) ids.push_back(checked_identifier("--id", id, kind));
    if (o.ids_file) {
      read_ids_file(*o.ids_file, kind, ids);
      if (ids.empty()) usage_error(*o.ids_file + ": no identifiers");
    }
    s.ids = std::move(ids);
  }

  if (o.page_length < 0) usage_error("--page-length must be 0 or more");
  s.page_length = o.page_length;

  if (o.site_id) {
    s.site_id = *o.site_id;
  } else if (site_from_environment != nullptr) {
    s.site_id = site_from_environment;
  }

  s.output_directory = o.output_directory;
  if (s.output_directory.empty()) usage_error("-o: empty directory name");
  for (std::size_t i = 0; i < report_kinds.size(); ++i) {
    const auto &given = o.output_paths[i];
    if (given && given->empty())
      usage_error("--" + std::string(report_kinds[i].name) + ": empty path");
    s.output_paths[i] =
        given ? *given
              : (std::filesystem::path(s.output_directory) / report_kinds[i].file_name).string();
  }
  s.quiet = o.quiet;
  if (o.engine != "batch" && o.engine != "sequential")
    usage_error("--engine must be batch or sequential");
  s.sequential = o.engine == "sequential";
  s.dry_run = o.dry_run;
  return s;
}

}  // namespace zacc::report_tool
