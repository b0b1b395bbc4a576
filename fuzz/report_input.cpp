/*
 * Turns the fixed-size header into report arguments by reducing its bytes with remainders and
 * masks, so no header is rejected. The identifier kind is settled first, because it bounds the
 * name words and picks the record field that names are copied from; the row count comes before the
 * list, whose entries index those rows. Names and dates are copied out of the records, so the
 * result keeps no reference to them. No state survives a call, so equal input decodes to equal
 * arguments.
 */
#include "fuzz/report_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "zacc/format/identifier_kinds.h"
#include "zacc/format/record_layout.h"
#include "zacc/format/text_words.h"

namespace zacc::fuzz {

namespace {

using format::full_layout;

using format::text_word;

// An 8-byte field of a record, or 0 when the record does not reach it.
std::int64_t integer_at(const std::vector<unsigned char> &r, format::full_field f) {
  const auto &fl = full_layout[f];
  // A field cut off partway also counts as absent, so the copy below never reads past the record.
  if (r.size() < fl.offset + 8) return 0;
  std::int64_t v;
  std::memcpy(&v, r.data() + fl.offset, 8);
  return v;
}

date date_of(std::span<const std::vector<unsigned char>> records, unsigned pick) {
  if (records.empty()) return {};
  // The remainder keeps any byte in range: pick 9 among 7 records takes index 2.
  const auto &r = records[pick % records.size()];
  return {integer_at(r, format::f_run_month), integer_at(r, format::f_run_day),
          integer_at(r, format::f_run_year)};
}

void make_row(std::int64_t *row, unsigned char b, std::int64_t id_kind,
              std::span<const std::vector<unsigned char>> records) {
  const std::uint64_t blank = text_word("    ");
  // Blanking the whole row first lets the early returns below leave a complete row.
  for (int w = 0; w < 8; ++w) std::memcpy(row + w, &blank, 8);
  switch (static_cast<row_source>(b & 3)) {
    case row_blank_words: return;
    case row_blank_name: {
      const std::uint64_t w1 = text_word("**BL"), w2 = text_word("ANK*");
      std::memcpy(row, &w1, 8);
      std::memcpy(row + 1, &w2, 8);
      return;
    }
    case row_from_record:
    case row_near_record: {
      if (records.empty()) return;
      const auto &r = records[(b >> 2) % records.size()];
      const auto &f = full_layout[format::identifier_kind_of(id_kind).field];
      // Only what the record holds; the rest of the row stays blank.
      const std::size_t have = r.size() > f.offset ? std::min(f.size, r.size() - f.offset) : 0;
      if (have > 0) std::memcpy(row, r.data() + f.offset, have);
      // The same upper bits pick both record and word: b = 0x0b gives 2, reduced by the record
      // count for one and by the kind's width for the other.
      if ((b & 3) == row_near_record)
        row[static_cast<std::size_t>(b >> 2) %
            static_cast<std::size_t>(format::identifier_kind_of(id_kind).width)] ^= 0x20;
      return;
    }
  }
}

}  // namespace

report_input decode_report_input(std::span<const unsigned char, header_size> h,
                                 std::span<const std::vector<unsigned char>> records) {
  report_input in;
  in.id_kind = 1 + h[h_kind] % 5;
  const std::int64_t width = format::identifier_kind_of(in.id_kind).width;
  in.name_words = h[h_name_words] % (width + 1);

  const std::size_t rows = 1 + h[h_rows] % max_rows;
  in.id_names.resize(rows * 8);
  for (std::size_t r = 0; r < rows; ++r)
    make_row(in.id_names.data() + r * 8, h[h_row_source + r], in.id_kind, records);

  const std::size_t count = h[h_count] % (max_list + 1);
  static constexpr std::int64_t selections[4] = {0, 1, 1, -7};
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char b = h[h_list + i];
    in.id_selected.push_back(selections[b >> 6]);
    // Rows are numbered from 1: with 4 rows, b = 0x42 selects with value 1 and names row 3.
    in.id_order.push_back(static_cast<std::int16_t>(1 + (b & 0x3f) % rows));
  }

  const unsigned char *p = h.data() + h_period_data;
  switch (static_cast<period_mode>(h[h_period] & 3)) {
    case period_none: break;
    case period_from_records:
      in.report_from = date_of(records, p[0]);
      in.report_to = date_of(records, p[1]);
      break;
    case period_small_dates:
      in.report_from = {p[0] % 14, p[1] % 33, 2020 + p[2] % 8};
      // Bytes are shared between the two ends, and the end may precede the start: 3, 1, 4, 12 give
      // 3/1/2024 to 12/0/2020.
      in.report_to = {p[3] % 14, p[1] / 8 % 33, 2020 + p[2] / 8 % 8};
      break;
    case period_one_end_zero:
      in.report_from = date_of(records, p[0]);
      // An odd byte moves the zero date to the start.
      if (p[1] & 1) std::swap(in.report_from, in.report_to);
      break;
  }

  const auto pl = static_cast<signed char>(h[h_page_length]);
  // The remainder keeps the sign, so lengths run from -3 to 69.
  in.page_length = pl >= 0 ? pl % 70 : pl % 4;
  const unsigned char u = h[h_units];
  in.diagnostic = 10 + (u & 3);
  in.summary = 10 + (u >> 2 & 3);
  in.detail = 10 + (u >> 4 & 3);
  in.progress = 10 + (u >> 6 & 3);
  const unsigned char flags = h[h_flags];
  in.stable = (flags & flag_stable) != 0;
  in.through_kvdms = (flags & flag_kvdms) == flag_kvdms;
  in.carriage = (flags & flag_carriage) ? '+' : '1';
  if (flags & flag_workers) in.workers = 2 + ((flags >> 5) & 3);
  // A few lines' worth: the collected identifiers' lines spill to files.
  if (flags & flag_tiny_spools) in.spool_memory = 256;
  // Byte 30 gives month 7, day 3.
  in.file_first = {1 + h[h_file_period] % 12, 1 + h[h_file_period] / 12 % 28, 2024};
  in.file_last = {1 + h[h_file_period + 1] % 12, 1 + h[h_file_period + 1] / 12 % 28, 2024};
  return in;
}

}  // namespace zacc::fuzz
