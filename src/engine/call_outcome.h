// How a call ended: complete, or the first failure that ended it, with the
// words that say what failed. Filled without allocating, since the failure
// may be that memory ran out.
#ifndef ZACC_ENGINE_CALL_OUTCOME_H
#define ZACC_ENGINE_CALL_OUTCOME_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <string_view>

namespace zacc::engine {

enum class call_end {
  complete,
  write_failed,  // a report line could not be written
  out_of_memory,
  temporary_file_failed,  // a spill file could not be made, written or read back
  internal_error,
};

// Text of a fixed capacity, cut short beyond it.
template <std::size_t N>
class bounded_text {
 public:
  void assign(std::string_view text) {
    size_ = std::min(text.size(), N - 1);
    if (size_ > 0) std::memcpy(text_, text.data(), size_);
    text_[size_] = '\0';
  }
  const char *c_str() const { return text_; }
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[N] = {};
  std::size_t size_ = 0;
};

struct call_outcome {
  call_end end = call_end::complete;
  bounded_text<1024> directory;  // temporary_file_failed: where the file was
  bounded_text<256> cause;       // the system's words, or what failed; empty when complete
  bool complete() const { return end == call_end::complete; }
};

// A spill file that failed: its directory and the system's words.
class temporary_file_error final : public std::exception {
 public:
  temporary_file_error(std::string_view directory, std::string_view cause) {
    directory_.assign(directory);
    cause_.assign(cause);
  }
  const char *what() const noexcept override { return cause_.c_str(); }
  std::string_view directory() const { return directory_.view(); }
  std::string_view cause() const { return cause_.view(); }

 private:
  bounded_text<1024> directory_;
  bounded_text<256> cause_;
};

// Inside a catch block: the outcome that the exception being handled stands for.
call_outcome outcome_of_current_exception() noexcept;

}  // namespace zacc::engine

#endif
