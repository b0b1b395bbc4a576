#include "outputs.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "exit_status.h"
#include "unit_problems.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void output_error(const std::string &message) {
  throw tool_error(exit_status::output, message);
}

struct placed_output {
  std::string key;  // equal for outputs naming the same file
  tools::output_place place;
};

// How messages name an output.
std::string shown(const output_unit &u) {
  return u.place.mode == output_mode::standard_output ? "standard output" : u.name;
}

placed_output place(const std::string &name, const os::file_identity &accounting) {
  std::string error;
  auto p = tools::place_output(name, error);
  if (!p) output_error(name + ": " + error);
  const auto &id = p->identity;
  if (p->mode == output_mode::standard_output) {
    if (id && *id == accounting) usage_error("standard output is the accounting file");
    return {"-", std::move(*p)};
  }
  if (!id) {
    std::error_code ec;
    const fs::path spelled = fs::weakly_canonical(fs::absolute(p->path, ec), ec);
    return {"path " + (ec ? p->path : spelled.string()), std::move(*p)};
  }
  if (*id == accounting) usage_error(name + ": is the accounting file");
  std::string key = "file " + std::to_string(id->device) + ":" + std::to_string(id->inode);
  return {std::move(key), std::move(*p)};
}

}  // namespace

output_set::output_set(const std::array<std::string, report_kind_count> &paths,
                       const std::array<bool, report_kind_count> &wanted,
                       const os::file_identity &accounting, std::int32_t first_unit) {
  std::map<std::string, std::size_t> by_key;
  for (std::size_t r = 0; r < paths.size(); ++r) {
    if (!wanted[r]) {
      // No key from place() is empty, so "" is free to stand for the discarding unit.
      auto [at, added] = by_key.try_emplace("", units_.size());
      if (added) {
        output_unit u;
        u.unit = first_unit + static_cast<std::int32_t>(units_.size());
        u.discards = true;
        units_.push_back(std::move(u));
      }
      units_[at->second].reports.push_back(r);
      unit_index_[r] = at->second;
      continue;
    }
    placed_output p = place(paths[r], accounting);
    auto [at, added] = by_key.try_emplace(p.key, units_.size());
    if (added) {
      output_unit u;
      // Numbers follow the order of units_: with first_unit 20, summary and detail both to "-" and
      // the other two not wanted, the units are 20 and 21.
      u.unit = first_unit + static_cast<std::int32_t>(units_.size());
      u.name = paths[r];
      u.place = std::move(p.place);
      units_.push_back(std::move(u));
    }
    units_[at->second].reports.push_back(r);
    unit_index_[r] = at->second;
  }
}

void output_set::open_unit(output_unit &u) {
  if (u.discards) {
    kvdms_open_discard(u.unit);
    u.open = true;
    return;
  }
  std::string error;
  if (!u.output.begin(u.place, rules_, error, &made_)) output_error(shown(u) + ": " + error);
  // On a terminal the control bytes of identifiers would act, not show.
  const int flags = u.output.to_terminal() ? KVDMS_REPORT_ESCAPE_CONTROLS : 0;
  if (kvdms_open_report_file(u.unit, u.output.file().get(), shown(u).c_str(), flags) != 0)
    output_error(shown(u) + ": " + unit_cause(u.unit, "cannot be opened for writing"));
  u.open = true;
}

void output_set::open(const std::optional<std::string> &directory,
                      const tools::output_rules &rules) {
  rules_ = rules;
  try {
    if (directory) {
      std::string error;
      if (!os::open_directory(*directory, &made_, error).valid()) {
        output_error(error.starts_with(*directory) ? error : *directory + ": " + error);
      }
    }
    for (output_unit &u : units_) open_unit(u);
  } catch (...) {
    close();
    discard();
    throw;
  }
}

std::vector<std::string> output_set::close() {
  std::vector<std::string> failures;
  for (output_unit &u : units_) {
    if (!u.open) continue;
    // Cleared before the call, so that a second close(), as from the destructor, does not close
    // the unit again even if this one fails.
    u.open = false;
    if (kvdms_close(u.unit) != 0)
      failures.push_back(shown(u) + ": " + unit_cause(u.unit, "write error"));
  }
  return failures;
}

std::vector<std::string> output_set::ready() {
  std::vector<std::string> failures;
  for (output_unit &u : units_) {
    std::string error;
    if (!u.discards && !u.output.ready(error)) failures.push_back(shown(u) + ": " + error);
  }
  return failures;
}

std::vector<std::string> output_set::commit() {
  std::vector<std::string> failures;
  for (output_unit &u : units_) {
    std::string error;
    if (!u.discards && !u.output.commit(error)) failures.push_back(shown(u) + ": " + error);
  }
  os::keep_made_directories(made_);
  return failures;
}

void output_set::discard() {
  for (output_unit &u : units_) u.output.discard();
  // A failed run leaves no empty directory of its own behind.
  os::remove_made_directories(made_);
}

}  // namespace zacc::report_tool
