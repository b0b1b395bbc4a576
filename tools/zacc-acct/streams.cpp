#include "streams.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/input/unit_problems.h"
#include "common/input_kind.h"
#include "common/os.h"
#include "tool_error.h"

namespace zacc::acct {

namespace {

// Allocated without clearing: stdio fills a buffer before it reads from it.
constexpr std::size_t stream_buffer_size = std::size_t{1} << 20;

std::string cause(int err) { return std::strerror(err); }

// errno may no longer tell why an earlier write failed.
std::string write_error(const std::string &name, int err) {
  return name + ": write error" + (err != 0 ? ": " + cause(err) : std::string());
}

}  // namespace

input_file::input_file(const std::string &path) : path_(path), name_(tools::input_name(path)) {
  if (path == "-") {
    // The standard streams keep their own buffers: they outlive this object.
    file_ = stdin;
    std::setvbuf(file_, nullptr, _IOFBF, stream_buffer_size);
    return;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw tool_error(exit_input, path + ": " + cause(EISDIR));
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) throw tool_error(exit_input, path + ": " + cause(errno));
  buffer_ = std::make_unique_for_overwrite<char[]>(stream_buffer_size);
  std::setvbuf(file_, buffer_.get(), _IOFBF, stream_buffer_size);
}

input_file::~input_file() {
  if (file_ && file_ != stdin) std::fclose(file_);
}

namespace {

constexpr std::int32_t accounting_unit_number = 1;

// Listened to once, before the first unit is opened: the input's end is
// said by finish(), after the output.
std::int32_t listened_unit() {
  static const bool listening = [] {
    tools::listen_to_unit_problems();
    return true;
  }();
  (void)listening;
  return accounting_unit_number;
}

const tools::input_end_voice voice{"zacc-acct", "the output covers the records before it"};

}  // namespace

record_source::record_source(const std::vector<std::string> &paths, bool past_damage)
    : input_(listened_unit(), (tools::check_accounting_paths(paths), paths), past_damage) {
  // A mapped file cut short by someone else where kvdms cannot see it first.
  tools::os::install_bus_error_handler(
      "zacc-acct: " + tools::accounting_names(paths) + ": accounting file changed while being read",
      static_cast<int>(exit_input));
}

std::uint64_t record_source::bytes_read() const {
  std::int64_t at = 0;
  kvdms_tell(input_.unit(), &at);
  return static_cast<std::uint64_t>(at);
}

std::string record_source::damage() const {
  if (std::string stopped = tools::input_stopped(input_.unit()); !stopped.empty()) return stopped;
  const tools::input_end end = tools::input_end_of(input_.unit());
  if (end.end != tools::input_end::kind::damaged) return {};
  return "damaged record frame at byte offset " + std::to_string(end.offset) + ": " + end.cause;
}

std::string record_source::incomplete() const {
  const tools::input_end end = tools::input_end_of(input_.unit());
  if (end.end != tools::input_end::kind::incomplete_last_record) return {};
  return "incomplete last record at byte offset " + std::to_string(end.offset);
}

void record_source::refuse_if_stopped() const {
  const std::string stopped = tools::input_stopped(input_.unit());
  if (!stopped.empty()) throw tool_error(tools::input_stop_status(input_.unit()), stopped);
}

void record_source::finish() {
  const tools::input_end end = tools::input_end_of(input_.unit());
  const std::string stopped = tools::input_stopped(input_.unit());
  const tools::exit_status stop_status = tools::input_stop_status(input_.unit());
  input_.close();
  if (!stopped.empty()) throw tool_error(stop_status, stopped);
  const std::string line = tools::input_end_line(voice, end);
  if (end.end == tools::input_end::kind::damaged) {
    // As main says a tool_error: without the program's name.
    std::string said = line.substr(voice.program.size() + 2);
    const std::vector<std::string> &unread = input_.unread_names();
    for (std::size_t k = 0; k < unread.size(); ++k)
      said += (k == 0 ? "; not read: " : ", ") + unread[k];
    throw tool_error(exit_input, said);
  }
  if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
  const std::vector<tools::dropped_stretch> &dropped = input_.dropped();
  if (dropped.empty()) return;
  for (const tools::dropped_stretch &d : dropped)
    std::fprintf(stderr, "zacc-acct: %s: dropped %s\n", d.file.c_str(),
                 tools::dropped_text(d).c_str());
  throw tool_error(exit_input, "read past damage: " + tools::dropped_summary(dropped) +
                                   "; the output covers the records around them");
}

tools::output_rules &output_rules_of_run() {
  static tools::output_rules rules;
  return rules;
}

output_file::output_file(const std::string &path, const tools::output_rules &rules) : name_(path) {
  if (path == tools::standard_output_path) {
    name_ = "standard output";
    file_ = stdout;
    return;
  }
  std::string error;
  if (!output_.begin(path, rules, error))
    throw tool_error(exit_output, path + ": cannot create: " + error);
  file_ = tools::os::stream_on(output_.file(), error);
  if (!file_) {
    output_.discard();
    throw tool_error(exit_output, path + ": cannot write: " + error);
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(stream_buffer_size);
  std::setvbuf(file_, buffer_.get(), _IOFBF, stream_buffer_size);
}

output_file::~output_file() {
  if (!file_) return;
  if (file_ == stdout) {
    std::fflush(stdout);
    return;
  }
  // Runs before the members are destroyed, so the stream is closed while its buffer still exists
  // and before output_ removes the file, which Windows refuses for an open one.
  std::fclose(file_);  // the temporary file goes with output_
}

void output_file::check() const {
  const int err = errno;
  if (std::ferror(file_)) throw tool_error(exit_output, write_error(name_, err));
}

void output_file::commit() {
  errno = 0;
  const bool flushed = std::fflush(file_) == 0;
  const int err = errno;
  if (!flushed || std::ferror(file_)) throw tool_error(exit_output, write_error(name_, err));
  if (file_ == stdout) return;
  std::FILE *f = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(f) != 0) {
    const int close_err = errno;
    output_.discard();
    throw tool_error(exit_output, write_error(name_, close_err));
  }
  std::string error;
  if (!output_.ready(error)) throw tool_error(exit_output, name_ + ": " + error);
  if (!output_.commit(error))
    throw tool_error(exit_output, name_ + ": cannot rename into place: " + error);
}

}  // namespace zacc::acct
