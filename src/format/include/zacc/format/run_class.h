// Run classes: what kind of run a record describes, by its run_type_code
// and edit_flag. Classes are numbered 1 to 8 (STD, EDIT, COST, DRS, TGS,
// ADA, PCES, PROP); 0 is a run of no class, which the listings call a
// possible garbage record.
#ifndef ZACC_FORMAT_RUN_CLASS_H
#define ZACC_FORMAT_RUN_CLASS_H

#include <array>
#include <cstdint>
#include <string_view>

namespace zacc::format {

// Class numbers by name.
enum run_class : int {
  no_class = 0,
  std_class = 1,
  edit_class = 2,
  cost_class = 3,
  drs_class = 4,  // data regression runs: the problem characteristics count over them
  tgs_class = 5,
  ada_class = 6,
  pces_class = 7,
  prop_class = 8,
};

inline constexpr int run_class_count = prop_class;
inline constexpr int sp_class_count = tgs_class;  // classes 1..5 have simulation-program figures

// Names by class number (0: no class).
inline constexpr std::array<std::string_view, run_class_count + 1> run_class_names{
    "GARB", "STD", "EDIT", "COST", "DRS", "TGS", "ADA", "PCES", "PROP"};

// The run_type_code that selects each class; classes 1 and 2 share code 1
// and are told apart by edit_flag (0 new, 1 edit).
inline constexpr std::array<std::int64_t, run_class_count + 1> class_run_type_codes{
    0, 1, 1, 10, 100, 1000, 10000, 100000, 1000000};
inline constexpr std::int64_t std_or_edit_run_type_code = 1;
inline constexpr int first_single_code_class = cost_class;

// Class number 1..8 of a run, 0 for an unrecognised one.
constexpr int classify_run(std::int64_t run_type_code, std::int64_t edit_flag) {
  for (int c = run_class_count; c >= first_single_code_class; --c)
    if (run_type_code == class_run_type_codes[static_cast<std::size_t>(c)]) return c;
  if (run_type_code == std_or_edit_run_type_code) {
    if (edit_flag == 1) return edit_class;
    if (edit_flag == 0) return std_class;
  }
  return no_class;
}

}  // namespace zacc::format

#endif
