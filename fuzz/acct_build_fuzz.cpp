// Fuzz target: zacc-acct build on arbitrary JSON lines or CSV (the two
// forms dump writes), through the subcommand's own function. Build either
// refuses the input with a tool_error naming the cause, leaving nothing
// behind in the output's directory, or writes an accounting file whose
// every record, dumped as a JSON line and as a CSV row and read back each
// way, gives the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "fuzz/memory_file.h"
#include "record_csv.h"
#include "record_json.h"
#include "tool_error.h"
#include "zacc/format/frame_reader.h"

namespace {

namespace fs = std::filesystem;

// Records longer than this are legitimate, but writing them is not what the
// target is for (the engine's longest is 1472 bytes; records split into
// subrecords are over 2 GiB): an input that asks for one is left out.
constexpr std::uint64_t max_record_length = std::uint64_t{1} << 16;
// A number of more digits than this may be larger.
constexpr std::size_t max_length_digits = 4;

// Whether `line` holds a run of more digits than max_length_digits: only
// then can one of its cells claim a huge length.
bool has_a_long_number(std::string_view line) {
  std::size_t run = 0;
  for (char c : line) {
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run > max_length_digits) return true;
  }
  return false;
}

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "build fuzz: %s\n", what.c_str());
  std::abort();
}

bool huge(std::uint64_t length) { return length > max_record_length; }

// A JSON line asks for a huge record. Cheaper than parsing every line
// twice: a key can spell "length" only literally or with an escape, and
// only an unsigned integer is taken as a length, so each literal "length"
// is followed by its digits and a line with an escape is parsed to be sure.
bool json_line_asks_for_a_huge_record(std::string_view line) {
  if (line.find('\\') != std::string_view::npos) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_object()) return false;
    const auto length = json.find("length");
    return length != json.end() && length->is_number_unsigned() &&
           huge(length->get<std::uint64_t>());
  }
  for (std::size_t k = line.find("\"length\""); k != std::string_view::npos;
       k = line.find("\"length\"", k + 1)) {
    std::size_t p = k + 8;
    auto skip_space = [&] {
      while (p < line.size() &&
             (line[p] == ' ' || line[p] == '\t' || line[p] == '\r' || line[p] == '\n'))
        ++p;
    };
    skip_space();
    if (p >= line.size() || line[p] != ':') continue;
    ++p;
    skip_space();
    std::uint64_t value = 0;
    for (; p < line.size() && line[p] >= '0' && line[p] <= '9'; ++p) {
      value = value * 10 + static_cast<unsigned>(line[p] - '0');
      if (huge(value)) return true;
    }
  }
  return false;
}

// Whether the input asks for a record longer than max_record_length, its
// lines taken as build takes them: JSON lines until a CSV header, then CSV
// rows (which may run over several lines) with a "length" column.
bool asks_for_a_huge_record(const std::uint8_t *data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  // A length is taken only from a run of digits: most inputs have no run
  // long enough to be huge, and need not be read line by line.
  if (!has_a_long_number(text)) return false;
  std::vector<std::string> columns, cells;
  std::size_t length_column = std::string::npos;
  std::string row;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (columns.empty()) {
      if (zacc::acct::is_csv_header(line)) {
        zacc::acct::split_csv_row(line, columns);
        for (std::size_t c = 0; c < columns.size(); ++c)
          if (columns[c] == "length") length_column = c;
      } else if (json_line_asks_for_a_huge_record(line)) {
        return true;
      }
      continue;
    }
    if (row.empty() && line.find('"') == std::string_view::npos) {
      // No quotes: the cell lies between commas.
      if (!has_a_long_number(line)) continue;
      std::size_t from = 0;
      for (std::size_t c = 0; c < length_column && from != std::string_view::npos; ++c) {
        from = line.find(',', from);
        if (from != std::string_view::npos) ++from;
      }
      if (from == std::string_view::npos || length_column == std::string::npos) continue;
      const std::string cell(line.substr(from, line.find(',', from) - from));
      if (huge(std::strtoull(cell.c_str(), nullptr, 10))) return true;
      continue;
    }
    row = row.empty() ? std::string(line) : row + "\n" + std::string(line);
    if (!zacc::acct::split_csv_row(row, cells)) continue;
    if (length_column < cells.size() &&
        huge(std::strtoull(cells[length_column].c_str(), nullptr, 10)))
      return true;
    row.clear();
  }
  return false;
}

// Where the work directory goes: in memory where the system has a place
// for it, since every input writes, renames and removes a file there.
fs::path work_parent() {
  std::error_code ec;
  if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

// A directory of the process's own for the built file, removed at exit.
class work_dir {
 public:
  work_dir() : path_((work_parent() / "zacc-fuzz-build-XXXXXX").string()) {
    if (::mkdtemp(path_.data()) == nullptr) fail("cannot make a work directory");
  }
  ~work_dir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

const std::string &work_directory() {
  static const work_dir dir;
  return dir.path();
}

// The columns of the CSV header dump writes.
const std::vector<std::string> &csv_columns() {
  static const std::vector<std::string> columns = [] {
    std::string header;
    zacc::acct::append_csv_header(header);
    std::vector<std::string> c;
    zacc::acct::split_csv_row(header, c);
    return c;
  }();
  return columns;
}

void expect_round_trip(const std::string &path) {
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) fail("built file missing");
  zacc::format::frame_reader reader(in);
  std::string line;
  std::vector<std::string> cells;
  std::vector<unsigned char> again;
  std::uint64_t index = 0;
  zacc::format::frame_status status;
  while ((status = reader.next()) == zacc::format::frame_status::record) {
    const auto record = reader.record();
    line.clear();
    zacc::acct::append_record_json(line, index, reader.record_offset(), record);
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded()) fail("dump wrote a line that is not JSON: " + line);
    zacc::acct::record_from_json(json, again);  // a dumped line must be accepted
    if (again.size() != record.size() || !std::equal(again.begin(), again.end(), record.begin()))
      fail("record " + std::to_string(index) + " does not come back from its dump line: " + line);
    line.clear();
    zacc::acct::append_record_csv(line, index, reader.record_offset(), record);
    if (!zacc::acct::split_csv_row(line, cells)) fail("dump wrote a CSV row left open: " + line);
    try {
      zacc::acct::record_from_json(zacc::acct::csv_row_as_json(csv_columns(), cells), again);
    } catch (const std::exception &e) {
      fail("a dumped CSV row is refused (" + std::string(e.what()) + "): " + line);
    }
    if (again.size() != record.size() || !std::equal(again.begin(), again.end(), record.begin()))
      fail("record " + std::to_string(index) + " does not come back from its CSV row: " + line);
    ++index;
  }
  if (status != zacc::format::frame_status::end) fail("build wrote damaged framing");
  std::fclose(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (asks_for_a_huge_record(data, size)) return -1;
  static zacc::fuzz::memory_file input("zacc-fuzz-build");
  input.fill(data, size);
  const std::string output = work_directory() + "/built.acct";

  bool built = false;
  try {
    built = zacc::acct::run_build(input.path(), output) == 0;
  } catch (const zacc::acct::tool_error &e) {
    if (e.status() != zacc::acct::exit_input) fail(std::string("unexpected status: ") + e.what());
    if (std::string_view(e.what()).find(": ") == std::string_view::npos)
      fail(std::string("message names no cause: ") + e.what());
  }
  if (built) {
    expect_round_trip(output);
    fs::remove(output);
  }
  if (!fs::is_empty(work_directory()))
    fail(built ? "left files behind" : "refused input left files behind");
  return 0;
}
