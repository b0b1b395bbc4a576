// End-to-end cases of a whole report call, each with its complete expected
// output checked in under expected/<case>/.
#ifndef ZACC_TESTS_GOLDEN_GOLDEN_CASE_H
#define ZACC_TESTS_GOLDEN_GOLDEN_CASE_H

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "common/record_builder.h"

namespace zacc::golden {

struct golden_case {
  std::string name;
  std::vector<tools::record_builder> records;
  std::int64_t id_kind = 2;
  std::vector<std::string> id_names;  // rows of the names table
  std::vector<std::int16_t> id_order;
  std::vector<std::int64_t> id_selected;
  std::int64_t name_words = 2;
  std::array<std::int64_t, 3> file_first{1, 1, 1999}, file_last{12, 31, 1999};
  std::array<std::int64_t, 3> report_from{1, 1, 1999}, report_to{12, 31, 1999};
  std::int64_t page_length = 60;
  bool one_channel = false;  // every unit the same: one output file
};

// Test listings name a case by its name rather than by its bytes.
inline void PrintTo(const golden_case &c, std::ostream *os) { *os << c.name; }

std::vector<golden_case> golden_cases();

// Runs the call through the library and the host stand-ins in `workdir`;
// returns the text of each output file by name.
std::map<std::string, std::string> run_case(const golden_case &c, const std::string &workdir);

}  // namespace zacc::golden

#endif
