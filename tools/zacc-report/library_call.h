// The one call of ZACC_ACTRPT: its arguments and the shared records it
// reads, built completely before anything is written.
#ifndef ZACC_REPORT_LIBRARY_CALL_H
#define ZACC_REPORT_LIBRARY_CALL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dates.h"
#include "identifier_rows.h"
#include "report_kinds.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

// Words 19 to 26 of DMS_TINFO: platform (2), version (2), site (4).
inline constexpr std::size_t tinfo_first_word = KVDMS_TINFO_PLATFORM;
inline constexpr std::size_t tinfo_platform = 0;  // offsets into header_words
inline constexpr std::size_t tinfo_version = KVDMS_TINFO_VERSION - KVDMS_TINFO_PLATFORM;
inline constexpr std::size_t tinfo_site = KVDMS_TINFO_SITE - KVDMS_TINFO_PLATFORM;
inline constexpr std::size_t tinfo_word_count =
    KVDMS_TINFO_SITE + KVDMS_TINFO_SITE_WORDS - KVDMS_TINFO_PLATFORM;

// The id_order entries are 2-byte integers.
inline constexpr std::size_t max_identifiers = 32767;

struct library_call {
  std::int64_t id_kind = 0;
  std::int64_t name_words = 0;
  std::vector<std::int64_t> id_names;  // row_words per identifier
  std::vector<std::int16_t> id_order;
  std::vector<std::int64_t> id_selected;
  date file_first;
  date file_last;
  date report_from;
  date report_to;
  std::array<std::int64_t, acrcom_words> acrcom{};
  std::array<std::int64_t, tinfo_word_count> header_words{};
  std::int32_t workers = 1;  // threads offered to the call

  std::int64_t id_count() const { return static_cast<std::int64_t>(id_selected.size()); }
};

// The identifier table: every row once, in the given order, all selected.
// For ZACC_ACTRPT (`for_entry`) throws a usage tool_error beyond
// max_identifiers; past them the data library's call, which takes the rows
// in their order, is left without an id_order.
void set_identifiers(library_call &call, const std::vector<id_row> &rows, bool for_entry = true);

// The header words: the platform text, and the version and site words as
// the library gives them for `site_id` (none: blank). Throws an internal
// tool_error when the library's query failed.
void set_header_words(library_call &call, const char *platform,
                      const std::optional<std::string> &site_id);

// How a library call that did not complete ended: a line that did not go
// out (exit 3; the units' messages say why), or anything else (exit 4), in
// the words to say.
struct call_failure {
  bool write_failed = false;
  std::string message;
};

// The failure of an outcome as kvdms codes it (KVDMS_CALL_...); none for
// a complete call.
std::optional<call_failure> failure_of(int outcome, const char *directory, const char *cause);

// Fills ZACC_ACRCOM and DMS_TINFO and calls ZACC_ACTRPT once; how it
// ended, as kvdms tells it.
std::optional<call_failure> perform(const library_call &call);

// The text of a run of text words: four characters each, trailing blanks
// trimmed.
std::string text_of_words(const std::int64_t *words, std::size_t count);

}  // namespace zacc::report_tool

#endif
