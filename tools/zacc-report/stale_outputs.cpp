#include "stale_outputs.h"

#include <filesystem>
#include <system_error>

#include "document_csv.h"
#include "report_kinds.h"

namespace zacc::report_tool {

namespace fs = std::filesystem;

namespace {

void add_if_present(const fs::path &path, std::vector<std::string> &found) {
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec))) found.push_back(path.string());
}

}  // namespace

std::vector<std::string> stale_outputs(const settings &s) {
  std::vector<std::string> found;
  if (s.text && s.uses_output_directory) {
    for (std::size_t r = 0; r < report_kinds.size(); ++r) {
      const fs::path own = fs::path(s.output_directory) / report_kinds[r].file_name;
      if (!s.wanted[r] || s.output_paths[r] != own.string()) add_if_present(own, found);
    }
  }
  if (s.csv_directory && !s.csv_runs)
    add_if_present(fs::path(*s.csv_directory) / csv_runs_file_name, found);
  return found;
}

std::string stale_outputs_warning(const std::vector<std::string> &paths) {
  if (paths.empty()) return {};
  std::string names;
  for (std::size_t i = 0; i < paths.size(); ++i)
    names += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
  return "warning: " + names + (paths.size() == 1 ? " is" : " are") +
         " not of this run (an earlier run's, left as " +
         (paths.size() == 1 ? "it was" : "they were") + ")";
}

}  // namespace zacc::report_tool
