// An output stream that writes through an open file's handle (an
// atomic_output's file), so that no output is ever opened again by name.
#ifndef ZACC_TOOLS_COMMON_OUTPUT_STREAM_H
#define ZACC_TOOLS_COMMON_OUTPUT_STREAM_H

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "common/os.h"

namespace zacc::tools {

class handle_buffer : public std::streambuf {
 public:
  handle_buffer();
  // The file stays the caller's; it must outlive the writing.
  void attach(const os::file_handle *file) { file_ = file; }
  // The cause of the first failed write; empty while none failed.
  const std::string &error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char *s, std::streamsize n) override;
  int sync() override;

 private:
  bool flush_buffer();

  const os::file_handle *file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::string error_;
};

class output_stream : public std::ostream {
 public:
  output_stream() : std::ostream(&buffer_) {}
  explicit output_stream(const os::file_handle &file) : output_stream() { open(file); }
  void open(const os::file_handle &file) {
    buffer_.attach(&file);
    clear();
  }
  // Writes out what is buffered; false (the stream failed) when anything
  // written has not arrived, `error()` telling why.
  bool finish() {
    flush();
    return static_cast<bool>(*this);
  }
  const std::string &error() const { return buffer_.error(); }

 private:
  handle_buffer buffer_;
};

}  // namespace zacc::tools

#endif
