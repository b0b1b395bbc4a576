// The four text outputs, with their default file names and the word of
// ZACC_ACRCOM that names each one's unit.
#ifndef ZACC_REPORT_REPORT_KINDS_H
#define ZACC_REPORT_REPORT_KINDS_H

#include <array>
#include <cstddef>
#include <string_view>

#include "zacc/zacc.h"

namespace zacc::report_tool {

struct report_kind_info {
  std::string_view name;       // also the option that overrides its path
  std::string_view file_name;  // in the output directory
  std::size_t acrcom_word;
};

enum report_index : std::size_t {
  r_summary,
  r_detail,
  r_progress,
  r_diagnostic,
  report_kind_count
};
inline constexpr std::array<report_kind_info, report_kind_count> report_kinds{{
    {"summary", "summary.txt", ZACC_ACRCOM_SUMMARY_UNIT},
    {"detail", "detail.txt", ZACC_ACRCOM_DETAIL_UNIT},
    {"progress", "progress.txt", ZACC_ACRCOM_PROGRESS_UNIT},
    {"diagnostic", "diagnostic.txt", ZACC_ACRCOM_DIAGNOSTIC_UNIT},
}};

// The other words of ZACC_ACRCOM that the tool fills.
inline constexpr std::size_t acrcom_accounting_word = ZACC_ACRCOM_ACCOUNTING_UNIT;
inline constexpr std::size_t acrcom_page_length_word = ZACC_ACRCOM_PAGE_LENGTH;
inline constexpr std::size_t acrcom_words = ZACC_ACRCOM_WORDS;

// Written instead of a path: standard output.
inline constexpr std::string_view standard_output_name = "-";

}  // namespace zacc::report_tool

#endif
