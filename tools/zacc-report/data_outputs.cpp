#include "data_outputs.h"

#include <filesystem>

#include "document_csv.h"
#include "document_json.h"
#include "exit_status.h"
#include "html_output.h"
#include "html_report.h"

namespace zacc::report_tool {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void output_error(const std::string &message) {
  throw tool_error(exit_status::output, message);
}

bool write_json(std::ostream &out, const report_document &doc) {
  return write_document_json(out, doc);
}

bool write_html_page(std::ostream &out, const report_document &doc) {
  const std::string page =
      render_html_of_page_members(document_json_by_name(doc, &html_page_reads));
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  return static_cast<bool>(out);
}

// The CSV tables by their place in csv_tables.
template <std::size_t T>
bool write_table(std::ostream &out, const report_document &doc) {
  // The table number is a template argument because a writer is a plain function pointer with no
  // room for an index.
  csv_tables[T].write(out, doc);
  return static_cast<bool>(out);
}

template <std::size_t... T>
constexpr auto table_writers(std::index_sequence<T...>) {
  // Makes one function per table: indices 0, 1, 2 give write_table<0>, write_table<1>,
  // write_table<2>, in the order of csv_tables.
  return std::array{&write_table<T>...};
}

}  // namespace

void data_outputs::add(const std::string &name, writer w,
                       const tools::os::file_identity &accounting) {
  std::string error;
  auto place = tools::place_output(name, error);
  if (!place) output_error(name + ": " + error);
  if (place->identity && *place->identity == accounting)
    usage_error(name + ": is the accounting file");
  auto f = std::make_unique<file>();
  f->name = place->mode == tools::output_mode::standard_output ? "standard output" : name;
  f->place = std::move(*place);
  f->write = w;
  files_.push_back(std::move(f));
}

data_outputs::data_outputs(const settings &s, const tools::os::file_identity &accounting) {
  if (s.json_path) add(*s.json_path, &write_json, accounting);
  if (s.html_path) add(*s.html_path, &write_html_page, accounting);
  if (s.csv_directory) {
    csv_directory_ = s.csv_directory;
    static constexpr auto writers = table_writers(std::make_index_sequence<csv_tables.size()>{});
    for (std::size_t t = 0; t < csv_tables.size(); ++t)
      add((fs::path(*s.csv_directory) / csv_tables[t].file_name).string(), writers[t], accounting);
    if (s.csv_runs) {
      add((fs::path(*s.csv_directory) / csv_runs_file_name).string(), nullptr, accounting);
      runs_ = files_.back().get();
      run_units_ = s.csv_run_units;
    }
  }
}

std::vector<std::string> data_outputs::names() const {
  std::vector<std::string> out;
  for (const auto &f : files_) out.push_back(f->name);
  return out;
}

void data_outputs::open(const tools::output_rules &rules) {
  try {
    if (csv_directory_) {
      std::string error;
      if (!tools::os::open_directory(*csv_directory_, &made_, error).valid())
        output_error(error.starts_with(*csv_directory_) ? error : *csv_directory_ + ": " + error);
    }
    for (auto &f : files_) {
      std::string error;
      if (!f->output.begin(f->place, rules, error, &made_)) output_error(f->name + ": " + error);
      f->stream.open(f->output.file());
    }
    if (runs_) write_runs_header(runs_->stream, run_units_);
  } catch (...) {
    discard();
    throw;
  }
}

std::vector<std::string> data_outputs::write(const report_document &doc) {
  std::vector<std::string> failures;
  for (auto &f : files_) {
    const bool written = (!f->write || f->write(f->stream, doc)) && f->stream.finish();
    if (!written)
      failures.push_back(f->name + ": write error" +
                         (f->stream.error().empty() ? "" : ": " + f->stream.error()));
  }
  return failures;
}

std::vector<std::string> data_outputs::ready() {
  std::vector<std::string> failures;
  for (auto &f : files_) {
    std::string error;
    if (!f->output.ready(error)) failures.push_back(f->name + ": " + error);
  }
  return failures;
}

std::vector<std::string> data_outputs::commit() {
  std::vector<std::string> failures;
  for (auto &f : files_) {
    std::string error;
    if (!f->output.commit(error)) failures.push_back(f->name + ": " + error);
  }
  tools::os::keep_made_directories(made_);
  return failures;
}

void data_outputs::discard() {
  for (auto &f : files_) f->output.discard();
  tools::os::remove_made_directories(made_);
}

}  // namespace zacc::report_tool
