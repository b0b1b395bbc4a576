// The input of the report fuzz target: a fixed header of argument bytes,
// then the accounting file. The header always decodes to arguments inside
// the limits of the entry, so that everything the target finds is a fault of
// the library rather than of a caller that broke the rules.
#ifndef ZACC_FUZZ_REPORT_INPUT_H
#define ZACC_FUZZ_REPORT_INPUT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zacc::fuzz {

inline constexpr std::size_t header_size = 24;
inline constexpr std::size_t max_list = 6;  // list positions a header can describe
inline constexpr std::size_t max_rows = 4;

// Byte positions in the header.
enum header_byte : std::size_t {
  h_kind = 0,          // id_kind = 1 + b % 5
  h_name_words = 1,    // b % (width of the kind + 1)
  h_count = 2,         // id_count = b % (max_list + 1)
  h_rows = 3,          // rows of id_names = 1 + b % max_rows
  h_list = 4,          // max_list bytes: selection (top 2 bits) and row (low 6 bits)
  h_row_source = 10,   // max_rows bytes: how each row of id_names is made
  h_period = 14,       // period mode (low 2 bits)
  h_period_data = 15,  // 4 bytes
  h_page_length = 19,  // signed
  h_units = 20,        // 2 bits for each of diagnostic, summary, detail, progress
  h_flags = 21,        // bit 0 stable views, bits 1-2 both set: through kvdms, bit 3 carriage,
                       // bit 4 through worker threads (bits 5-6: 2 to 5), bit 7 tiny spools
  h_file_period = 22,  // 2 bytes
};

inline constexpr unsigned char flag_stable = 1;
inline constexpr unsigned char flag_kvdms = 6;
inline constexpr unsigned char flag_carriage = 8;
inline constexpr unsigned char flag_workers = 16;
inline constexpr unsigned char flag_tiny_spools = 128;

// How a row of id_names is made (low 2 bits of its byte; the rest picks a
// record and a word).
enum row_source : unsigned char {
  row_blank_words = 0,  // eight blank words
  row_blank_name = 1,   // "**BLANK*"
  row_from_record = 2,  // the identifier field of a record of the file
  row_near_record = 3,  // the same with one word changed
};

enum period_mode : unsigned char {
  period_none = 0,          // all zero: no period test
  period_from_records = 1,  // from the dates of two records, in either order
  period_small_dates = 2,   // small month, day and year values
  period_one_end_zero = 3,  // a record's date and a zero key
};

using date = std::array<std::int64_t, 3>;  // month, day, year

struct report_input {
  std::int64_t id_kind = 1;
  std::int64_t name_words = 0;
  std::vector<std::int64_t> id_names;  // 8 words per row
  std::vector<std::int16_t> id_order;
  std::vector<std::int64_t> id_selected;
  date file_first{}, file_last{}, report_from{}, report_to{};
  std::int32_t diagnostic = 0, summary = 0, detail = 0, progress = 0;
  std::int64_t page_length = 0;
  bool stable = true;
  bool through_kvdms = false;
  char carriage = '1';
  // Worker threads for a further way through the core (1: none), and the
  // memory its spools hold before they go to temporary files.
  int workers = 1;
  std::size_t spool_memory = std::size_t{32} << 20;
};

// The arguments the header describes, with names and dates taken from
// `records` (the records of the file, in order) where the header says so.
report_input decode_report_input(std::span<const unsigned char, header_size> header,
                                 std::span<const std::vector<unsigned char>> records);

}  // namespace zacc::fuzz

#endif
