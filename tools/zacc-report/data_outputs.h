// The outputs of a run's figures: the JSON document, the CSV tables and the
// HTML page, each file an atomic_output like the text reports, so that all
// outputs of a run appear together or not at all. Every writer gets the one
// document; another format plugs in as one more writer.
#ifndef ZACC_REPORT_DATA_OUTPUTS_H
#define ZACC_REPORT_DATA_OUTPUTS_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_output.h"
#include "common/os.h"
#include "common/output_stream.h"
#include "report_document.h"
#include "settings.h"

namespace zacc::report_tool {

class data_outputs {
 public:
  // Places the outputs the settings ask for; refuses (usage error) one that
  // names the accounting file and one that cannot be a file (output error).
  data_outputs(const settings &s, const tools::os::file_identity &accounting);
  ~data_outputs() { discard(); }
  data_outputs(const data_outputs &) = delete;
  data_outputs &operator=(const data_outputs &) = delete;

  bool any() const { return !files_.empty(); }
  // The files, as messages name them, in the order they are written.
  std::vector<std::string> names() const;
  // Creates the CSV directory and starts every file, as `rules` allow;
  // throws an output tool_error, leaving nothing behind.
  void open(const tools::output_rules &rules);
  // runs.csv while the call runs (its header written), or null.
  std::ostream *runs() { return runs_ ? &runs_->stream : nullptr; }

  // Writes the document to every file but runs.csv and closes them all;
  // one message for each that failed.
  std::vector<std::string> write(const report_document &doc);
  // As output_set::ready: before the first commit of the run.
  std::vector<std::string> ready();
  std::vector<std::string> commit();
  // Removes the files not committed, and the CSV directory when open() made
  // it and it is empty.
  void discard();

 private:
  using writer = bool (*)(std::ostream &out, const report_document &doc);
  struct file {
    std::string name;  // for messages
    tools::output_place place;
    writer write = nullptr;  // null: runs.csv, written during the call
    tools::atomic_output output;
    tools::output_stream stream;
  };
  void add(const std::string &name, writer w, const tools::os::file_identity &accounting);

  std::optional<std::string> csv_directory_;
  std::vector<tools::os::made_directory> made_;
  std::vector<std::unique_ptr<file>> files_;
  file *runs_ = nullptr;
};

}  // namespace zacc::report_tool

#endif
