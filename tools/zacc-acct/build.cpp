// build: an accounting file from the JSON lines or the CSV that dump writes,
// told apart by the CSV header line.
#include <array>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "commands.h"
#include "common/framing_writer.h"
#include "record_csv.h"
#include "record_json.h"
#include "streams.h"
#include "tool_error.h"

namespace zacc::acct {

namespace {

bool is_blank_line(const std::string &s) {
  return s.find_first_not_of(" \t\r") == std::string::npos;
}

// Reads lines of any length, without their newline ("\n", or "\r\n" as
// editors on Windows end lines). Every byte of a line is kept, a NUL too,
// so that such a line can be refused rather than cut short there.
class line_reader {
 public:
  explicit line_reader(std::FILE *in) : in_(in) {}

  // False at end of input.
  bool next(std::string &line) {
    line.clear();
    for (;;) {
      if (at_ == size_) {
        size_ = std::fread(block_.data(), 1, block_.size(), in_);
        at_ = 0;
        if (size_ == 0) return !line.empty();
      }
      const char *from = block_.data() + at_;
      const auto *newline = static_cast<const char *>(std::memchr(from, '\n', size_ - at_));
      if (newline == nullptr) {
        line.append(from, size_ - at_);
        at_ = size_;
        continue;
      }
      line.append(from, static_cast<std::size_t>(newline - from));
      at_ += static_cast<std::size_t>(newline - from) + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }

 private:
  std::FILE *in_;
  std::array<char, 1 << 14> block_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

int run_build(const std::string &input, const std::string &output) {
  input_file in(input);
  output_file out(output);
  tools::framing_writer writer(out.get());
  line_reader lines(in.get());
  std::string line;
  std::vector<unsigned char> record;
  std::vector<std::string> columns;  // of a CSV input, once its header is read
  std::vector<std::string> cells;
  for (std::uint64_t number = 1; lines.next(line); ++number) {
    if (is_blank_line(line)) continue;
    const std::string where = in.name() + ":" + std::to_string(number) + ": ";
    // The parser takes a NUL for the end of its input, and would accept a
    // line whose rest it never read.
    if (const auto nul = line.find('\0'); nul != std::string::npos)
      throw tool_error(exit_input, where + "invalid JSON at column " + std::to_string(nul + 1));
    if (columns.empty() && is_csv_header(line)) {
      split_csv_row(line, columns);
      continue;
    }
    try {
      if (columns.empty()) {
        record_from_json(nlohmann::json::parse(line), record);
      } else {
        // A quoted cell may hold a line end: the row goes on.
        while (!split_csv_row(line, cells)) {
          std::string more;
          if (!lines.next(more)) throw std::runtime_error("quoted cell not closed");
          ++number;
          line += '\n';
          line += more;
        }
        record_from_json(csv_row_as_json(columns, cells), record);
      }
    } catch (const nlohmann::json::parse_error &e) {
      throw tool_error(exit_input, where + "invalid JSON at column " + std::to_string(e.byte));
    } catch (const nlohmann::json::exception &e) {
      throw tool_error(exit_input, where + "unusable JSON value");
    } catch (const std::runtime_error &e) {
      throw tool_error(exit_input, where + e.what());
    }
    if (!writer.write(record)) out.check();
  }
  if (std::ferror(in.get())) throw tool_error(exit_input, in.name() + ": read error");
  out.commit();
  return 0;
}

}  // namespace zacc::acct
