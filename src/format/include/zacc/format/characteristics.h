// The problem characteristics of a run: what each of the 40 elements of the
// record's characteristics field counts, and the largest value that is
// plausible for it (slots 1 to 31; 32 to 40 are never examined).
#ifndef ZACC_FORMAT_CHARACTERISTICS_H
#define ZACC_FORMAT_CHARACTERISTICS_H

#include <array>
#include <cstdint>
#include <string_view>

namespace zacc::format {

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

}  // namespace zacc::format

#endif
