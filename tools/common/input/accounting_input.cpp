#include "common/input/accounting_input.h"

#include <optional>

#include "common/exit_status.h"
#include "common/input/unit_problems.h"
#include "common/input_kind.h"
#include "common/standard_input.h"
#include "zacc/kvdms.h"

namespace zacc::tools {

namespace {

constexpr const char *standard_input_path = "-";

// The identity of an accounting file, which the file's check found there.
std::optional<os::file_identity> identity_of(const std::string &path) {
  if (path == standard_input_path) return os::identify_stdin();
  std::string error;
  bool missing = false;
  auto id = os::identify(path, error, missing);
  if (!id) throw tool_error(exit_status::input, path + ": " + error);
  return id;
}

}  // namespace

std::vector<std::pair<std::string, os::file_identity>> check_accounting_paths(
    const std::vector<std::string> &paths) {
  std::vector<std::pair<std::string, os::file_identity>> seen;  // name, identity
  for (const std::string &path : paths) {
    if (path != standard_input_path) {
      if (const std::string problem = os::read_problem(path); !problem.empty())
        throw tool_error(exit_status::input, path + ": " + problem);
    }
    const std::string name = input_name(path);
    const auto id = identity_of(path);
    if (!id) continue;
    for (const auto &[other, other_id] : seen) {
      if (other_id == *id)
        usage_error(name + ": named twice (also as " + other + "): its records would count twice");
    }
    seen.emplace_back(name, *id);
  }
  return seen;
}

std::string accounting_names(const std::vector<std::string> &paths) {
  std::string names;
  for (const std::string &p : paths) names += (names.empty() ? "" : ", ") + input_name(p);
  return names;
}

accounting_input::accounting_input(std::int32_t unit, const std::vector<std::string> &paths)
    : unit_(unit), paths_(paths) {
  std::vector<const char *> c_paths;
  for (const std::string &p : paths_) c_paths.push_back(p.c_str());
  const int failed =
      kvdms_open_accounting_files(unit, c_paths.data(), static_cast<std::int64_t>(c_paths.size()));
  if (failed != 0) {
    const std::string name =
        failed > 0 ? input_name(paths_[static_cast<std::size_t>(failed - 1)]) : "";
    throw tool_error(exit_status::input, name + ": " + unit_cause(unit, "cannot be opened"));
  }
  open_ = true;
  // A compressed file is decompressed beside the reading, where another
  // processor can take it.
  if (os::usable_processors() > 1) kvdms_decompress_ahead(unit, 1);
  // Before any output: a file that is no accounting file gets none.
  for (std::size_t k = 0; k < paths_.size(); ++k) {
    const unsigned char *head = nullptr;
    std::int64_t length = 0;
    if (kvdms_check_file_start(unit, static_cast<std::int64_t>(k), &head, &length) == 1)
      throw not_accounting_file(
          paths_[k], not_accounting_message(paths_[k], {head, static_cast<std::size_t>(length)}));
  }
}

bool accounting_input::close() {
  if (!open_) return true;
  open_ = false;
  const std::int64_t damaged = kvdms_damaged_file(unit_);
  if (damaged >= 0) damaged_name_ = input_name(paths_[static_cast<std::size_t>(damaged)]);
  return kvdms_close(unit_) == 0;
}

}  // namespace zacc::tools
