#include "record_csv.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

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
// One past the last field column, which also makes it the "no column" result of column_of.
constexpr std::size_t field_columns = full_field_count + short_only.size();

// Shared fields are matched by name, the short layout's own by their place in short_only. A result
// of full_field_count or more belongs to the second group: s_short_word_2, at place 1, gives
// full_field_count + 1.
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

void append_cell(std::string &out, const field &f, std::span<const unsigned char> b,
                 tools::csv_style style) {
  thread_local std::string cell;
  cell.clear();
  if (!append_plain_value(cell, f, b, ' ')) {
    cell = "hex:";
    append_hex(cell, b);
  }
  // Only text is guarded: numbers (a negative one begins with "-") stay
  // numbers.
  const bool guarded = f.type == field_type::text && tools::needs_formula_guard(cell, style);
  if (cell.find_first_of(",\"\n\r") == std::string::npos) {
    if (guarded) out += tools::formula_guard;
    out += cell;
    return;
  }
  out += '"';
  if (guarded) out += tools::formula_guard;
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
                       std::span<const unsigned char> record, tools::csv_style style) {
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
    if (i < whole)
      append_cell(out, layout[i], record.subspan(layout[i].offset, layout[i].size), style);
  };
  for (std::size_t i : by_column) cell(i);
  for (std::size_t i : short_by_column) cell(i);
  out += ',';
  if (end < record.size()) append_hex(out, record.subspan(end));
}

// Just the first four names are compared, and in this order; what follows them is not looked at.
bool is_csv_header(std::string_view line) {
  return line.starts_with("index,offset,length,layout,");
}

// Each call starts afresh, so after a false result the caller passes the whole row again with the
// next line joined on. A line end outside quotes would become part of a cell. An empty row gives
// one empty cell, and a,"b,""c""" gives a and b,"c".
bool split_csv_row(std::string_view row, std::vector<std::string> &cells) {
  cells.assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quoted) {
      if (c != '"') {
        cells.back() += c;
      } else if (i + 1 < row.size() && row[i + 1] == '"') {
        cells.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return !quoted;
}

namespace {

using nlohmann::json;

[[noreturn]] void bad_cell(std::string_view column, const std::string &why) {
  throw std::runtime_error("column " + std::string(column) + ": " + why);
}

// A number as the dump writes it: an integer, or a real with '.' or an
// exponent (read back to the same bits).
json number_cell(std::string_view column, std::string_view text, bool real) {
  if (real) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it cannot use, so "12x" would pass as 12 without the
    // test of `end`. An empty text, a leading blank or a plus sign fails as well.
    if (ec != std::errc() || end != text.data() + text.size())
      bad_cell(column, "\"" + std::string(text) + "\" is not a number");
    return v;
  }
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size())
    bad_cell(column, "\"" + std::string(text) + "\" is not an integer");
  return v;
}

json field_cell(const field &f, const std::string &cell) {
  // Tested before the type, so hex is taken for a field of any kind.
  if (cell.starts_with("hex:")) return json{{"hex", cell.substr(4)}};
  switch (f.type) {
    case field_type::text: return cell;
    case field_type::integer: return number_cell(f.name, cell, false);
    case field_type::real: return number_cell(f.name, cell, true);
    default: break;
  }
  // Arrays: elements separated by blanks.
  json elements = json::array();
  const bool real = f.type == field_type::real32s;
  std::size_t at = 0;
  while (at < cell.size()) {
    // After the last blank find returns npos, which the minimum turns into the end of the cell.
    // The next start then lies past the end and stops the loop.
    const std::size_t end = std::min(cell.find(' ', at), cell.size());
    // Runs of blanks make no empty elements: "1  2" gives 1 and 2.
    if (end > at)
      elements.push_back(number_cell(f.name, std::string_view(cell).substr(at, end - at), real));
    at = end + 1;
  }
  return elements;
}

// Any layout name but "short" is looked up in the full layout; an unknown one stays in the row's
// "layout" member, where record_from_json refuses it.
const field *field_named(std::string_view layout, std::string_view name) {
  const auto fields = tools::layout_fields(layout == "short" ? tools::layout_kind::short_layout
                                                             : tools::layout_kind::full);
  for (const field &f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

}  // namespace

json csv_row_as_json(const std::vector<std::string> &columns,
                     const std::vector<std::string> &cells) {
  if (cells.size() != columns.size())
    throw std::runtime_error(std::to_string(cells.size()) + " cells where the header has " +
                             std::to_string(columns.size()));
  json row = json::object();
  std::string layout;
  std::size_t length = 0, extra = 0;
  // A pass of its own, because these three columns may stand after the fields whose reading
  // depends on them. The length is parsed leniently here and checked in the second pass.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == "layout") layout = cells[c];
    if (columns[c] == "length") length = std::strtoull(cells[c].c_str(), nullptr, 10);
    if (columns[c] == "extra") extra = cells[c].size() / 2;
  }
  // A blank text field is an empty cell, as is a field the record does not
  // hold: the fields before the extra bytes are the ones it holds.
  const std::size_t held = length > extra ? length - extra : 0;
  // With a length of 100 and 16 hex digits of extra, the fields hold 92 bytes. An extra longer
  // than the length gives 0 instead of wrapping around.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::string &name = columns[c];
    const std::string &cell = cells[c];
    // Both tell where the record was found, which its bytes do not depend on.
    if (name == "index" || name == "offset") continue;
    if (cell.empty()) {
      // An empty cell becomes "" just for a text field that ends within the held bytes. Otherwise
      // the member is left out, since record_from_json refuses a field that reaches beyond them.
      const field *f = field_named(layout, name);
      if (f != nullptr && f->type == field_type::text && f->offset + f->size <= held)
        row[name] = "";
      continue;
    }
    if (name == "layout" || name == "extra") {
      row[name] = cell;
    } else if (name == "length") {
      const std::int64_t n = number_cell(name, cell, false).get<std::int64_t>();
      if (n < 0) bad_cell(name, "a length below 0");
      // Stored as unsigned because record_from_json tests for an unsigned number, which a signed
      // JSON integer is not, even when positive.
      row[name] = static_cast<std::uint64_t>(n);
    } else if (const field *f = field_named(layout, name)) {
      row[name] = field_cell(*f, cell);
    } else {
      // A column of the other layout: record_from_json names the problem.
      row[name] = cell;
    }
  }
  return row;
}

}  // namespace zacc::acct
