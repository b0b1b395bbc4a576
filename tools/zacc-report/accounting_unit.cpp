/*
 * Vets the accounting files of a run and then holds them open as one input on a unit. The check
 * compares files by identity rather than by spelling, first with each other and then with the
 * wanted outputs. The unit object opens them all in one call, looks at how each begins, and on
 * closing keeps the name of a damaged one.
 */
#include "accounting_unit.h"

#include <optional>
#include <utility>

#include "common/atomic_output.h"
#include "common/input_kind.h"
#include "common/standard_input.h"
#include "exit_status.h"
#include "unit_problems.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace os = tools::os;

namespace {

constexpr const char *standard_input_path = "-";

// The identity of an accounting file, which the file's check found there.
std::optional<os::file_identity> identity_of(const std::string &path) {
  // Standard input may come back without an identity, and the caller then leaves it out of the
  // comparisons; a named path without one is an input error.
  if (path == standard_input_path) return os::identify_stdin();
  std::string error;
  bool missing = false;
  auto id = os::identify(path, error, missing);
  if (!id) throw tool_error(exit_status::input, path + ": " + error);
  return id;
}

// An output that would replace or write to one of the accounting files.
void refuse_outputs_over(const settings &s,
                         const std::vector<std::pair<std::string, os::file_identity>> &inputs) {
  // output_paths and wanted run in parallel, so one index serves both; an output that is not
  // wanted cannot clash.
  for (std::size_t r = 0; r < s.output_paths.size(); ++r) {
    if (!s.wanted[r]) continue;
    const std::string &name = s.output_paths[r];
    std::string error;
    const auto place = tools::place_output(name, error);
    if (!place || !place->identity) continue;  // the outputs say what is wrong with it
    for (const auto &input : inputs) {
      if (*place->identity != input.second) continue;
      if (place->mode == tools::output_mode::standard_output)
        usage_error("standard output is the accounting file " + input.first);
      // The accounting file is named again only if that tells the user more: output "./a" over
      // input "a" ends in "is the accounting file a", while output "a" over input "a" ends after
      // "file".
      const std::string which = input.first == tools::input_name(standard_input_path)
                                    ? " on " + input.first
                                : input.first == name ? std::string()
                                                      : " " + input.first;
      usage_error(name + ": is the accounting file" + which);
    }
  }
}

}  // namespace

os::file_identity check_accounting_files(const settings &s) {
  std::vector<std::pair<std::string, os::file_identity>> seen;  // name, identity
  for (const std::string &path : s.accounting_files) {
    if (path != standard_input_path) {
      if (const std::string problem = os::read_problem(path); !problem.empty())
        throw tool_error(exit_status::input, path + ": " + problem);
    }
    const std::string name = tools::input_name(path);
    const auto id = identity_of(path);
    if (!id) continue;
    // Identities catch what spelling would miss, such as "a" and "./a".
    for (const auto &[other, other_id] : seen) {
      if (other_id == *id)
        usage_error(name + ": named twice (also as " + other + "): its records would count twice");
    }
    seen.emplace_back(name, *id);
  }
  refuse_outputs_over(s, seen);
  // The outputs in output_paths have been compared with every identity in `seen` by now; the
  // caller gets just the first one for its own comparison.
  if (!seen.empty()) return seen.front().second;
  // Only a pipe: no output can be it.
  os::file_identity none;
  // All ones in both fields stand for no file, so that comparing an output with this value is not
  // expected to match.
  none.device = none.inode = static_cast<std::uint64_t>(-1);
  return none;
}

std::string accounting_names(const std::vector<std::string> &paths) {
  std::string names;
  for (const std::string &p : paths) names += (names.empty() ? "" : ", ") + tools::input_name(p);
  return names;
}

accounting_unit::accounting_unit(std::int32_t unit, const std::vector<std::string> &paths)
    : unit_(unit), paths_(paths) {
  // The pointers lead into the member paths_, not the parameter, so the strings last as long as
  // this object; the array of pointers lasts only for the constructor.
  std::vector<const char *> c_paths;
  for (const std::string &p : paths_) c_paths.push_back(p.c_str());
  const int failed =
      kvdms_open_accounting_files(unit, c_paths.data(), static_cast<std::int64_t>(c_paths.size()));
  // A positive result counts files from 1, so 2 means paths_[1]; a negative one belongs to no
  // particular file. The calls further down count from 0.
  if (failed != 0) {
    const std::string name =
        failed > 0 ? tools::input_name(paths_[static_cast<std::size_t>(failed - 1)]) : "";
    throw tool_error(exit_status::input, name + ": " + unit_cause(unit, "cannot be opened"));
  }
  open_ = true;
  // Before any output: a file that is no accounting file gets no reports.
  for (std::size_t k = 0; k < paths_.size(); ++k) {
    const unsigned char *head = nullptr;
    std::int64_t length = 0;
    if (kvdms_check_file_start(unit, static_cast<std::int64_t>(k), &head, &length) == 1)
      throw tool_error(
          exit_status::input,
          tools::not_accounting_message(paths_[k], {head, static_cast<std::size_t>(length)}));
  }
}

bool accounting_unit::close() {
  if (!open_) return true;
  // Cleared first, so that the destructor does nothing after an explicit close. A repeated call
  // returns true whatever the first one found.
  open_ = false;
  // Asked while the unit is still open, ahead of kvdms_close; a negative answer means no file to
  // name.
  const std::int64_t damaged = kvdms_damaged_file(unit_);
  if (damaged >= 0) damaged_name_ = tools::input_name(paths_[static_cast<std::size_t>(damaged)]);
  return kvdms_close(unit_) == 0;
}

}  // namespace zacc::report_tool
