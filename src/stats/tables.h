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

namespace zacc::stats {

// A text field of `Words` words: four characters and four blanks to each
// 8-byte word, blank-padded on the right.
template <std::size_t Words>
using text_words = std::array<char, Words * 8>;

template <std::size_t Words>
constexpr text_words<Words> make_text_words(std::string_view text) {
  text_words<Words> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t word = i / 8, at = i % 8, ch = word * 4 + at;
    out[i] = at < 4 && ch < text.size() ? text[ch] : ' ';
  }
  return out;
}

// Row i of the result holds texts[i]; the texts must fit the field.
template <std::size_t Words, std::size_t N>
constexpr std::array<text_words<Words>, N> make_text_table(
    const std::array<std::string_view, N> &texts) {
  std::array<text_words<Words>, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = make_text_words<Words>(texts[i]);
  return out;
}

template <std::size_t N>
constexpr bool all_fit(const std::array<std::string_view, N> &texts, std::size_t width) {
  for (std::string_view t : texts)
    if (t.size() > width) return false;
  return true;
}

// ---- Run classes, indexed by class number (0 = unrecognised run) ----------

inline constexpr std::array<std::string_view, 9> class_texts{"GARB", "STD", "EDIT", "COST", "DRS",
                                                             "TGS",  "ADA", "PCES", "PROP"};
inline constexpr auto class_words = make_text_table<1>(class_texts);

// The run_type_code that selects each class; classes 1 and 2 share code 1
// and are told apart by edit_flag.
inline constexpr std::array<std::int64_t, 9> class_run_type_codes{0,    1,     1,      10,     100,
                                                                  1000, 10000, 100000, 1000000};
inline constexpr std::int64_t std_or_edit_run_type_code = 1;
inline constexpr int first_single_code_class = 3;

// Kind words by edit_flag 0 and 1; any other flag gives the garbage word.
inline constexpr std::array<std::string_view, 3> kind_texts{"NEW", "EDIT", "GARB"};
inline constexpr auto kind_words = make_text_table<1>(kind_texts);
inline constexpr std::size_t garbage_kind = 2;

// ---- Problem characteristics, slots 1..40 (slot 0 unused) -----------------

inline constexpr std::size_t characteristic_name_word_count = 5;
inline constexpr std::size_t characteristic_name_width = 18;

struct characteristic_row {
  std::string_view name;  // as printed, at most 18 characters
  std::int64_t limit;     // largest accepted value; 0 accepts nothing
};

// clang-format off
inline constexpr std::array<characteristic_row, 41> characteristic_table{{
    {"", 0},
    {"PLX SIZE (INT WDS)", 99999999},
    {"WRK SIZE (INT WDS)", 99999999},
    {"STRM WORK(INT WDS)", 99999999},
    {"# OF COMPONENTS", 5000},
    {"# OF STREAMS", 30000},
    {"# OF UOS BLOCKS", 10000},
    {"# OF UOS SECTIONS", 10000},
    {"# OF STREAM ATTRS", 50},
    {"# OF SUBSTRM ATTRS", 500},
    {"# OF SUBSTRM CLSES", 50},
    {"# OF SUBSTREAMS", 500},
    {"# OF STRM CLASSES", 500},
    {"# OF CONVERGBLKS", 10000},
    {"# OF TRANSFER BLKS", 10000},
    {"# OF FORTRAN BLKS", 50000},
    {"# OF DESIGN SPECS", 50000},
    {"# OF SAMPLED VARS", 10000},
    {"# OF SYST-DEF TRS", 10000},
    {"# OF USER-DEF TRRS", 10000},
    {"# OF COST BLOCKS", 10000},
    {"# OF COST UNITS", 1000},
    {"# OF UTILITY BLKS", 1000},
    {"# OF RAW MATL BLKS", 5000},
    {"# OF PRODUCT BLKS", 5000},
    {"# OF BY PRODBLKS", 5000},
    {"# OF ECONOMIC BLKS", 1},
    {"# OF DRS DATA GRPS", 5000},
    {"# OF DRS CASES", 5000},
    {"# OF TGS BLOCKS", 5000},
    {"# OF CHMSTRY BLKS", 5000},
    {"# OF INTERACT CHNG", 50000},
    // slots 32..40: blank, never examined
    {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0}, {"", 0},
}};
// clang-format on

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
