#include "streams.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform.h"
#include "tool_error.h"

namespace zacc::acct {

namespace {

// Allocated without clearing: stdio fills a buffer before it reads from it.
constexpr std::size_t stream_buffer_size = std::size_t{1} << 20;

std::string cause(int err) { return std::strerror(err); }

std::string temp_name_beside(const std::string &path) {
  std::random_device rd;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(rd()));
  return path + suffix;
}

}  // namespace

input_file::input_file(const std::string &path) : name_(path) {
  if (path == "-") {
    // The standard streams keep their own buffers: they outlive this object.
    name_ = "standard input";
    file_ = stdin;
    std::setvbuf(file_, nullptr, _IOFBF, stream_buffer_size);
    return;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw tool_error(exit_input, path + ": cannot read: is a directory");
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) throw tool_error(exit_input, path + ": cannot open: " + cause(errno));
  buffer_ = std::make_unique_for_overwrite<char[]>(stream_buffer_size);
  std::setvbuf(file_, buffer_.get(), _IOFBF, stream_buffer_size);
}

input_file::~input_file() {
  if (file_ && file_ != stdin) std::fclose(file_);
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
    std::fprintf(stderr, "%s: %s (a run still being written); the output covers the records "
                         "before it\n", name().c_str(), i.c_str());
}

output_file::output_file(const std::string &path) : name_(path) {
  if (path == "-") {
    name_ = "standard output";
    file_ = stdout;
    return;
  }
  // Only a regular file is replaced by renaming: a device or a pipe is
  // written to as it is, and a link keeps pointing at the new file.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if ((std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) ||
      names_a_device(path)) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw tool_error(exit_output, path + ": cannot open: " + cause(errno));
    return;
  }
  std::string target = path;
  if (std::filesystem::exists(status)) {
    const auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  final_name_ = target;
  temp_name_ = temp_name_beside(target);
  file_ = std::fopen(temp_name_.c_str(), "wbx");
  if (!file_) throw tool_error(exit_output, path + ": cannot create: " + cause(errno));
  buffer_ = std::make_unique_for_overwrite<char[]>(stream_buffer_size);
  std::setvbuf(file_, buffer_.get(), _IOFBF, stream_buffer_size);
}

output_file::~output_file() {
  if (!file_) return;
  if (file_ == stdout) {
    std::fflush(stdout);
    return;
  }
  std::fclose(file_);
  if (!temp_name_.empty()) std::remove(temp_name_.c_str());
}

void output_file::check() const {
  if (std::ferror(file_)) throw tool_error(exit_output, name_ + ": write error");
}

void output_file::commit() {
  const bool flushed = std::fflush(file_) == 0;
  const int err = errno;
  if (!flushed || std::ferror(file_)) {
    throw tool_error(exit_output, name_ + ": write error: " + cause(err));
  }
  if (file_ == stdout) return;
  std::FILE *f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) {
    const int close_err = errno;
    if (!temp_name_.empty()) std::remove(temp_name_.c_str());
    throw tool_error(exit_output, name_ + ": write error: " + cause(close_err));
  }
  if (temp_name_.empty()) return;
  std::error_code ec;
  std::filesystem::rename(temp_name_, final_name_, ec);
  if (ec) {
    std::remove(temp_name_.c_str());
    throw tool_error(exit_output, name_ + ": cannot rename into place: " + ec.message());
  }
}

}  // namespace zacc::acct
