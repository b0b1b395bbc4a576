// build: an accounting file from the JSON lines that dump writes.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "commands.h"
#include "common/framing_writer.h"
#include "record_json.h"
#include "streams.h"
#include "tool_error.h"

namespace zacc::acct {

namespace {

bool is_blank_line(const std::string &s) {
  return s.find_first_not_of(" \t\r") == std::string::npos;
}

// Reads one line of any length, without its newline ("\n", or "\r\n" as
// editors on Windows end lines); false at end of input.
bool read_line(std::FILE *in, std::string &line) {
  line.clear();
  char piece[1 << 14];
  while (std::fgets(piece, sizeof piece, in)) {
    line += piece;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
  return !line.empty();
}

}  // namespace

int run_build(const std::string &input, const std::string &output) {
  input_file in(input);
  output_file out(output);
  tools::framing_writer writer(out.get());
  std::string line;
  std::vector<unsigned char> record;
  for (std::uint64_t number = 1; read_line(in.get(), line); ++number) {
    if (is_blank_line(line)) continue;
    const std::string where = in.name() + ":" + std::to_string(number) + ": ";
    try {
      record_from_json(nlohmann::json::parse(line), record);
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
