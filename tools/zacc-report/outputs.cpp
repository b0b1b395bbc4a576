#include "outputs.h"

#include <cerrno>
#include <cstring>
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

fs::path resolved(const std::string &path, bool exists) {
  std::error_code ec;
  fs::path p = exists ? fs::canonical(path, ec) : fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::absolute(path) : p;
}

struct placed_output {
  std::string key;  // equal for outputs naming the same file
  std::string final_path;
  output_mode mode;
};

// How messages name an output.
std::string shown(const output_unit &u) {
  return u.mode == output_mode::standard_output ? "standard output" : u.name;
}

placed_output place(const std::string &name, const os::file_identity &accounting) {
  if (name == standard_output_name) {
    if (auto out = os::identify_stdout(); out && *out == accounting)
      usage_error("standard output is the accounting file");
    return {"-", name, output_mode::standard_output};
  }
  std::string error;
  bool missing = false;
  const auto id = os::identify(name, error, missing);
  if (!id && !missing) output_error(name + ": " + error);
  if (id) {
    if (*id == accounting) usage_error(name + ": is the accounting file");
    if (id->directory) output_error(name + ": " + std::strerror(EISDIR));
    const std::string key = "file " + std::to_string(id->device) + ":" + std::to_string(id->inode);
    if (!id->regular) return {key, name, output_mode::write_through};
    return {key, resolved(name, true).string(), output_mode::replace};
  }
  const std::string final_path = resolved(name, false).string();
  return {"path " + final_path, final_path, output_mode::replace};
}

}  // namespace

output_set::output_set(const std::array<std::string, report_kind_count> &paths,
                       const os::file_identity &accounting, std::int32_t first_unit) {
  std::map<std::string, std::size_t> by_key;
  for (std::size_t r = 0; r < paths.size(); ++r) {
    const placed_output p = place(paths[r], accounting);
    auto [at, added] = by_key.try_emplace(p.key, units_.size());
    if (added) {
      output_unit u;
      u.unit = first_unit + static_cast<std::int32_t>(units_.size());
      u.name = paths[r];
      u.final_path = p.final_path;
      u.mode = p.mode;
      units_.push_back(std::move(u));
    }
    units_[at->second].reports.push_back(r);
    unit_index_[r] = at->second;
  }
}

void output_set::open_unit(output_unit &u) {
  std::string target = u.final_path;
  if (u.mode != output_mode::write_through) {
    const fs::path final_path(u.final_path);
    const std::string directory = u.mode == output_mode::standard_output
                                      ? os::temporary_directory()
                                      : final_path.parent_path().string();
    const std::string stem = u.mode == output_mode::standard_output
                                 ? std::string("zacc-report-stdout")
                                 : final_path.filename().string();
    std::string error;
    auto temporary = os::create_temporary(directory, stem, u.final_path, error);
    if (!temporary) output_error(shown(u) + ": " + error);
    u.temporary = *temporary;
    os::track_temporary(u.temporary);
    target = u.temporary;
  }
  if (kvdms_open_report(u.unit, target.c_str()) != 0)
    output_error(shown(u) + ": " + unit_cause(u.unit, "cannot be opened for writing"));
  u.open = true;
}

void output_set::open(const std::optional<std::string> &directory) {
  try {
    if (directory) {
      std::error_code ec;
      fs::create_directories(*directory, ec);
      if (ec) output_error(*directory + ": " + ec.message());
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
    u.open = false;
    if (kvdms_close(u.unit) != 0)
      failures.push_back(shown(u) + ": " + unit_cause(u.unit, "write error"));
  }
  return failures;
}

std::vector<std::string> output_set::commit() {
  std::vector<std::string> failures;
  for (output_unit &u : units_) {
    if (u.temporary.empty()) continue;
    std::string error;
    const bool done = u.mode == output_mode::standard_output
                          ? os::copy_to_stdout(u.temporary, error)
                          : os::replace(u.temporary, u.final_path, error);
    if (!done) failures.push_back(shown(u) + ": " + error);
    if (u.mode == output_mode::standard_output || !done) os::remove_file(u.temporary);
    os::untrack_temporary(u.temporary);
    u.temporary.clear();
  }
  return failures;
}

void output_set::discard() {
  for (output_unit &u : units_) {
    if (u.temporary.empty()) continue;
    os::remove_file(u.temporary);
    os::untrack_temporary(u.temporary);
    u.temporary.clear();
  }
}

}  // namespace zacc::report_tool
