// The fixed tables of the run statistics: run classes and their words, the
// problem characteristics with their limits, the resource types with their
// names and print order. All of it is built at compile time; the accessors
// in the other stats headers only index into it.
#ifndef ZACC_STATS_TABLES_H
#define ZACC_STATS_TABLES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "zacc/format/characteristics.h"
#include "zacc/format/run_class.h"
#include "zacc/format/text_words.h"

namespace zacc::stats {

using format::all_fit;
using format::make_text_table;
using format::text_words;

// ---- Run classes, indexed by class number (0 = unrecognised run) ----------

inline constexpr auto class_words = make_text_table<1>(format::run_class_names);

// Kind words by edit_flag 0 and 1; any other flag gives the garbage word.
inline constexpr std::array<std::string_view, 3> kind_texts{"NEW", "EDIT", "GARB"};
inline constexpr auto kind_words = make_text_table<1>(kind_texts);
inline constexpr std::size_t garbage_kind = 2;

// ---- Problem characteristics, slots 1..40 (slot 0 unused) -----------------

inline constexpr std::size_t characteristic_name_word_count = 5;
inline constexpr std::size_t characteristic_name_width = 18;

using format::characteristic_row;
using format::characteristic_table;

constexpr auto characteristic_column(auto member) {
  using value = std::remove_cvref_t<decltype(characteristic_table[0].*member)>;
  std::array<value, characteristic_table.size()> out{};
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = characteristic_table[k].*member;
  return out;
}

inline constexpr auto characteristic_texts = characteristic_column(&characteristic_row::name);
static_assert(all_fit(characteristic_texts, characteristic_name_width));
inline constexpr auto characteristic_names =
    make_text_table<characteristic_name_word_count>(characteristic_texts);
inline constexpr auto characteristic_limits = characteristic_column(&characteristic_row::limit);

// The two DRS characteristics average over the identifier's DRS SP parts.
inline constexpr int drs_data_groups_slot = 27;
inline constexpr int drs_cases_slot = 28;

// ---- Resource types 1..100 (index 0 unused) --------------------------------

inline constexpr std::size_t resource_name_word_count = 2;

// clang-format off
inline constexpr std::array<std::string_view, 101> resource_type_texts{
    "",
    "STMBAL",   "MCOMPR",   "RADFRC",   "DISTIL",   "DISTWU",   // 1-5
    "FLASH2",   "ABSBR",    "SEP",      "SSPLIT",   "EXTRCT",   // 6-10
    "COMPR",    "USER",     "BFER",     "FSPLIT",   "FLASH3",   // 11-15
    "HEATX",    "HEATER",   "PUMP",     "CYCLN",    "HYCYC",    // 16-20
    "MIXER",    "SEP2",     "CENTRI",   "MULT",     "DUPL",     // 21-25
    "CLCHNG",   "CFER",     "RYIELD",   "RPLUG",    "RCSTR",    // 26-30
    "CFUGE",    "FABFL",    "FILTER",   "ESP",      "CSTERL",   // 31-35
    "RSTOIC",   "VSCRUB",   "SCREEN",   "CRUSH",    "RGIBBS",   // 36-40
    "REQUIL",   "FRAKB",    "CALCULAT", "SWASH",    "MFRAC",    // 41-45
    "TGS",      "DRS",      "CCD",      "MHEAT",    "STRMRPT",  // 46-50
    "TRANSFER", "CVVESS",   "CHVESS",   "CTANK",    "CHEATX",   // 51-55
    "CAIRCL",   "CFURN",    "CFHTR",    "CTRTWR",   "CPUMP",    // 56-60
    "CCOMPR",   "CBLOWR",   "CUSER",    "WATER",    "STEAM",    // 61-65
    "OIL",      "GAS",      "COAL",     "ELECTRIC", "DFILTR",   // 66-70
    "REFRIGER", "COOLING-", "DISRPT",   "ECONOMIC", "RBAT",     // 71-75
    "SCFRAC",   "P-PLOT",   "USER2",    "RTFRAC",   "GELCHR",   // 76-80
    "IONCHR",   "MEMBR",    "RVOSMS",   "SFER",     "CASCAD",   // 81-85
    "CRYST",    "BFERM",    "CBHEAT",   "CENTR",    "CHROM",    // 86-90
    "CSTERI",   "DFILT",    "CDISR",    "MEMB",     "AIRFL",    // 91-95
    "BUFFR",    "FILTR",    "GEL",      "MMBRN",    "CUSER2",   // 96-100
};
// clang-format on
static_assert(all_fit(resource_type_texts, 8));
inline constexpr auto resource_type_names =
    make_text_table<resource_name_word_count>(resource_type_texts);

// Type numbers in the order the resource units block prints them, two to a
// line: the names in ascending character order, except that CALCULAT stands
// between FLASH3 and FRAKB.
// clang-format off
inline constexpr std::array<int, 100> resource_print_order{
      7,  95,  13,  87,  96,  56,  85,  88,  62,  48,  // lines 1-5
     61,  93,  89,  23,  27,  58,  31,  57,  55,  90,  // lines 6-10
     53,  26,  68,  11,  72,  60,  39,  86,  91,  35,  // lines 11-15
     54,  59,  63, 100,  52,  19,  92,  70,  73,   4,  // lines 16-20
      5,  47,  25,  74,  69,  34,  10,  32,  33,  97,  // lines 21-25
      6,  15,  43,  42,  14,  67,  98,  80,  17,  16,  // lines 26-30
     20,  81,   2,  94,  82,  45,  49,  21,  99,  24,  // lines 31-35
     66,  77,  18,   3,  75,  30,  71,  41,  40,  29,  // lines 36-40
     36,  79,  83,  28,  76,  38,   8,  22,  84,   9,  // lines 41-45
     65,   1,  50,  44,  46,  51,  12,  78,  37,  64,  // lines 46-50
};
// clang-format on

constexpr bool is_permutation_of_types(const std::array<int, 100> &order) {
  std::array<bool, 101> seen{};
  for (int t : order) {
    if (t < 1 || t > 100 || seen[static_cast<std::size_t>(t)]) return false;
    seen[static_cast<std::size_t>(t)] = true;
  }
  return true;
}
static_assert(is_permutation_of_types(resource_print_order));

}  // namespace zacc::stats

#endif
