#include "streams.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/input_kind.h"
#include "tool_error.h"
#include "zacc/format/content_kind.h"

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
    start_ = std::ftell(file_);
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
  start_ = 0;
}

std::vector<unsigned char> input_file::first_bytes(std::size_t n) const {
  std::vector<unsigned char> head(n);
  if (start_ < 0 || std::fseek(file_, start_, SEEK_SET) != 0) return {};
  head.resize(std::fread(head.data(), 1, n, file_));
  return head;
}

input_file::~input_file() {
  if (file_ && file_ != stdin) std::fclose(file_);
}

void record_source::refuse_what_is_no_accounting_file() const {
  if (status_ != format::frame_status::damaged || reader_.damage_offset() != 0) return;
  const std::vector<unsigned char> head = file_.first_bytes(format::content_head_size);
  throw tool_error(exit_input, tools::not_accounting_message(file_.path(), head));
}

std::string record_source::damage() const {
  if (status_ != format::frame_status::damaged && status_ != format::frame_status::read_error)
    return {};
  return "damaged record frame at byte offset " + std::to_string(reader_.damage_offset()) + ": " +
         std::string(format::damage_text(reader_.damage()));
}

std::string record_source::incomplete() const {
  if (status_ != format::frame_status::incomplete) return {};
  return "incomplete last record at byte offset " + std::to_string(reader_.damage_offset());
}

void record_source::finish() const {
  const std::string d = damage();
  if (!d.empty()) throw tool_error(exit_input, name() + ": " + d);
  const std::string i = incomplete();
  if (!i.empty())
    std::fprintf(stderr,
                 "zacc-acct: %s: %s (a run still being written); the output covers the records "
                 "before it\n",
                 name().c_str(), i.c_str());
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
