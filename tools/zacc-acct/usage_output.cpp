#include "usage_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "zacc/format/terminal_text.h"

namespace zacc::acct {

namespace {

using index = std::size_t;

std::string date_text(double v) {
  if (v == 0.0) return {};
  const auto k = static_cast<long long>(v);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", k / 10000, k / 100 % 100, k % 100);
  return text;
}

// Full precision: the shortest text that reads back as the same double.
std::string exact_text(double v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

std::string value_text(const usage_field &f, double v, bool exact) {
  switch (f.kind) {
    case value_kind::count: return exact_text(v);
    case value_kind::date: return date_text(v);
    case value_kind::seconds:
    case value_kind::amount:
      if (exact) return exact_text(v);
      if (!std::isfinite(v)) return exact_text(v);
      char text[64];
      std::snprintf(text, sizeof text, "%.2f", v);
      return text;
  }
  return {};
}

std::string key_label(const usage_row &row, index column) {
  if (!row.keys[column].empty()) return row.keys[column];
  // The first column a total leaves empty names it.
  if (column == 0 || !row.keys[column - 1].empty()) {
    switch (row.kind) {
      case row_kind::group: return "no date";  // a period column of no calendar date
      case row_kind::others: return "(others)";
      case row_kind::subtotal:
      case row_kind::total: return "(total)";
    }
  }
  return {};
}

// A name as the output may show it.
std::string shown_name(std::string name, const output_request &r) {
  if (tools::needs_formula_guard(name, r.csv_style))
    name.insert(name.begin(), tools::formula_guard);
  return r.to_terminal ? format::terminal_text(name) : name;
}

std::string aligned(const usage_table &t, const output_request &r) {
  std::vector<std::vector<std::string>> cells;
  std::vector<bool> right;
  if (r.header) {
    std::vector<std::string> h(t.key_columns.begin(), t.key_columns.end());
    for (const usage_field *f : t.fields) h.push_back(f->name);
    cells.push_back(std::move(h));
  }
  for (index c = 0; c < t.key_columns.size(); ++c) right.push_back(false);
  for (const usage_field *f : t.fields) right.push_back(f->kind != value_kind::date);
  for (const usage_row &row : t.rows) {
    std::vector<std::string> line;
    for (index c = 0; c < t.key_columns.size(); ++c)
      line.push_back(shown_name(key_label(row, c), r));
    for (index c = 0; c < t.fields.size(); ++c)
      line.push_back(value_text(*t.fields[c], row.values[c], false));
    cells.push_back(std::move(line));
  }
  std::vector<index> width(right.size(), 0);
  for (const auto &line : cells)
    for (index c = 0; c < line.size(); ++c) width[c] = std::max(width[c], line[c].size());
  std::string out;
  for (const auto &line : cells) {
    std::string text;
    for (index c = 0; c < line.size(); ++c) {
      if (c > 0) text += "  ";
      const std::string pad(width[c] - line[c].size(), ' ');
      text += right[c] ? pad + line[c] : line[c] + (c + 1 < line.size() ? pad : "");
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

std::string delimited(const usage_table &t, const output_request &r) {
  std::string out;
  const auto line = [&](const std::vector<std::string> &fields) {
    for (index c = 0; c < fields.size(); ++c) {
      if (c > 0) out += r.delimiter;
      out += delimited_field(fields[c], r.delimiter);
    }
    out += "\n";
  };
  if (r.header) {
    std::vector<std::string> h{"row"};
    h.insert(h.end(), t.key_columns.begin(), t.key_columns.end());
    for (const usage_field *f : t.fields) h.push_back(f->name);
    line(h);
  }
  for (const usage_row &row : t.rows) {
    std::vector<std::string> fields{std::string(row_kind_name(row.kind))};
    for (const std::string &key : row.keys) fields.push_back(shown_name(key, r));
    for (index c = 0; c < t.fields.size(); ++c)
      fields.push_back(value_text(*t.fields[c], row.values[c], true));
    line(fields);
  }
  return out;
}

std::string json(const usage_table &t, const output_request &r) {
  using nlohmann::ordered_json;
  ordered_json doc = ordered_json::object();
  doc["schema_version"] = 1;
  doc["generator"] = {{"name", "zacc-acct usage"}, {"version", ZACC_VERSION_TEXT}};
  doc["group_by"] = ordered_json::array();
  for (index c = (r.per.empty() ? 0 : 1); c < t.key_columns.size(); ++c)
    doc["group_by"].push_back(t.key_columns[c]);
  doc["per"] = r.per.empty() ? ordered_json(nullptr) : ordered_json(r.per);
  doc["period"] = {{"from", r.from.empty() ? ordered_json(nullptr) : ordered_json(r.from)},
                   {"to", r.to.empty() ? ordered_json(nullptr) : ordered_json(r.to)}};
  doc["time_unit"] = r.time_unit;
  ordered_json fields = ordered_json::array();
  for (const usage_field *f : t.fields) {
    const char *kind = f->kind == value_kind::count     ? "count"
                       : f->kind == value_kind::seconds ? "time"
                       : f->kind == value_kind::amount  ? "amount"
                                                        : "date";
    fields.push_back({{"name", f->name}, {"kind", kind}, {"description", f->description}});
  }
  doc["fields"] = std::move(fields);
  ordered_json rows = ordered_json::array();
  for (const usage_row &row : t.rows) {
    ordered_json o = ordered_json::object();
    o["row"] = row_kind_name(row.kind);
    for (index c = 0; c < t.key_columns.size(); ++c) {
      // Empty: a total's level, or the period of runs with no calendar
      // date (names are never empty: a blank one is "**BLANK*").
      o[t.key_columns[c]] = row.keys[c].empty() ? ordered_json(nullptr) : ordered_json(row.keys[c]);
    }
    for (index c = 0; c < t.fields.size(); ++c) {
      const usage_field &f = *t.fields[c];
      const double v = row.values[c];
      if (f.kind == value_kind::date)
        o[f.name] = v == 0.0 ? ordered_json(nullptr) : ordered_json(date_text(v));
      else if (f.kind == value_kind::count)
        o[f.name] = static_cast<std::int64_t>(v);
      else
        o[f.name] = v;  // NaN and infinities come out as null
    }
    rows.push_back(std::move(o));
  }
  doc["rows"] = std::move(rows);
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string delimited_field(std::string_view text, char delimiter) {
  if (text.find_first_of(std::string{delimiter, '"', '\n', '\r'}) == std::string_view::npos)
    return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string format_usage(const usage_table &table, const output_request &request) {
  switch (request.form) {
    case usage_form::table: return aligned(table, request);
    case usage_form::delimited: return delimited(table, request);
    case usage_form::json: return json(table, request);
  }
  return {};
}

}  // namespace zacc::acct
