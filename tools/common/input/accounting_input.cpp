#include "common/input/accounting_input.h"

#include <algorithm>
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

std::string dropped_text(const dropped_stretch &d) {
  return "bytes " + std::to_string(d.first) + " to " + std::to_string(d.last) + " (" +
         std::to_string(d.bytes()) + (d.bytes() == 1 ? " byte): " : " bytes): ") + d.cause;
}

std::string dropped_summary(const std::vector<dropped_stretch> &dropped) {
  std::int64_t bytes = 0;
  for (const dropped_stretch &d : dropped) bytes += d.bytes();
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") + " dropped in " +
         std::to_string(dropped.size()) + (dropped.size() == 1 ? " stretch" : " stretches");
}

accounting_input::accounting_input(std::int32_t unit, const std::vector<std::string> &paths,
                                   bool past_damage)
    : unit_(unit), paths_(paths), past_damage_(past_damage) {
  std::vector<const char *> c_paths;
  for (const std::string &p : paths_) c_paths.push_back(p.c_str());
  const int failed =
      kvdms_open_accounting_files(unit, c_paths.data(), static_cast<std::int64_t>(c_paths.size()));
  // A file that cannot be opened is named; kvdms failing in itself (no
  // memory) is no fault of the files.
  if (failed < 0)
    throw tool_error(exit_status::internal, unit_cause(unit, "the input cannot be opened"));
  if (failed != 0)
    throw tool_error(exit_status::input, input_name(paths_[static_cast<std::size_t>(failed - 1)]) +
                                             ": " + unit_cause(unit, "cannot be opened"));
  open_ = true;
  // A compressed file is decompressed beside the reading, where another
  // processor can take it.
  if (os::usable_processors() > 1) kvdms_decompress_ahead(unit, 1);
  // A large file in memory is let go of by several processors at the end.
  kvdms_release_threads(unit, std::min(os::usable_processors(), 8));
  if (past_damage_) kvdms_read_past_damage(unit, 1);
  // Before any output: a file that is no accounting file gets none.
  for (std::size_t k = 0; k < paths_.size(); ++k) {
    const unsigned char *head = nullptr;
    std::int64_t length = 0;
    if (kvdms_check_file_start(unit, static_cast<std::int64_t>(k), &head, &length) == 1)
      throw not_accounting_file(
          paths_[k], not_accounting_message(paths_[k], {head, static_cast<std::size_t>(length)}));
  }
}

std::vector<dropped_stretch> accounting_input::dropped_so_far() const {
  std::vector<dropped_stretch> dropped;
  if (!open_) return dropped_;
  const std::int64_t count = kvdms_dropped_count(unit_);
  for (std::int64_t k = 0; k < count; ++k) {
    std::int64_t file = 0, first = 0, last = 0;
    const char *cause = nullptr;
    if (kvdms_dropped_range(unit_, k, &file, &first, &last, &cause) != 0) continue;
    dropped.push_back(
        {input_name(paths_[static_cast<std::size_t>(file)]), first, last, cause ? cause : ""});
  }
  return dropped;
}

bool accounting_input::close() {
  if (!open_) return true;
  dropped_ = dropped_so_far();
  open_ = false;
  const std::int64_t damaged = kvdms_damaged_file(unit_);
  if (damaged >= 0) {
    damaged_name_ = input_name(paths_[static_cast<std::size_t>(damaged)]);
    for (auto k = static_cast<std::size_t>(damaged) + 1; k < paths_.size(); ++k)
      unread_names_.push_back(input_name(paths_[k]));
  }
  return kvdms_close(unit_) == 0;
}

}  // namespace zacc::tools
