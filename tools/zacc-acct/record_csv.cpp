#include "record_csv.h"

#include <array>

#include "common/record_decode.h"
#include "field_text.h"
#include "value_text.h"

namespace zacc::acct {

using namespace format;

namespace {

// The short layout's fields that have no column of the same name in the
// full layout come after the full layout's columns.
constexpr std::array<short_field, 4> short_only{s_short_word_1, s_short_word_2, s_short_word_3,
                                                s_short_value};
constexpr std::size_t field_columns = full_field_count + short_only.size();

constexpr std::size_t column_of(tools::layout_kind k, std::size_t field_index) {
  if (k == tools::layout_kind::full) return field_index;
  for (std::size_t i = 0; i < full_field_count; ++i) {
    if (full_layout[i].name == short_layout[field_index].name) return i;
  }
  for (std::size_t i = 0; i < short_only.size(); ++i) {
    if (short_only[i] == field_index) return full_field_count + i;
  }
  return field_columns;  // not reached: every short field has a column
}

void append_cell(std::string &out, const field &f, std::span<const unsigned char> b) {
  thread_local std::string cell;
  cell.clear();
  if (!append_plain_value(cell, f, b, ' ')) {
    cell = "hex:";
    append_hex(cell, b);
  }
  if (cell.find_first_of(",\"\n") == std::string::npos) {
    out += cell;
    return;
  }
  out += '"';
  for (char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void append_csv_header(std::string &out) {
  out += "index,offset,length,layout";
  for (const field &f : full_layout) {
    out += ',';
    out += f.name;
  }
  for (short_field s : short_only) {
    out += ',';
    out += short_layout[s].name;
  }
  out += ",extra";
}

void append_record_csv(std::string &out, std::uint64_t index, std::uint64_t offset,
                       std::span<const unsigned char> record) {
  const tools::layout_kind kind = tools::layout_of(record);
  const auto layout = tools::layout_fields(kind);
  const std::size_t whole = tools::whole_field_count(layout, record.size());

  // Field cells in layout order, placed by column; empty cells between.
  std::array<std::size_t, full_field_count> by_column{};
  by_column.fill(whole);
  std::array<std::size_t, short_only.size()> short_by_column{};
  short_by_column.fill(whole);
  std::size_t end = 0;
  for (std::size_t i = 0; i < whole; ++i) {
    const std::size_t c = column_of(kind, i);
    if (c < full_field_count) {
      by_column[c] = i;
    } else {
      short_by_column[c - full_field_count] = i;
    }
    end = layout[i].offset + layout[i].size;
  }

  append_integer(out, static_cast<std::int64_t>(index));
  out += ',';
  append_integer(out, static_cast<std::int64_t>(offset));
  out += ',';
  append_integer(out, static_cast<std::int64_t>(record.size()));
  out += ',';
  out += tools::layout_name(kind);
  auto cell = [&](std::size_t i) {
    out += ',';
    if (i < whole) append_cell(out, layout[i], record.subspan(layout[i].offset, layout[i].size));
  };
  for (std::size_t i : by_column) cell(i);
  for (std::size_t i : short_by_column) cell(i);
  out += ',';
  if (end < record.size()) append_hex(out, record.subspan(end));
}

}  // namespace zacc::acct
