#include "csv_text.h"

#include <charconv>
#include <cmath>

namespace zacc::report_tool {

void csv_row::separate() {
  if (ended_) {
    line_.clear();
    ended_ = false;
    return;
  }
  line_ += ',';
}

namespace {

// Whether the field must be quoted. A loop of its own: find_first_of looks
// each character up in the set with a call.
bool needs_quotes(std::string_view field) {
  for (const char c : field)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

}  // namespace

csv_row &csv_row::text(std::string_view field) {
  separate();
  const bool guarded = tools::needs_formula_guard(field, style_);
  if (!needs_quotes(field)) {
    if (guarded) line_ += tools::formula_guard;
    line_ += field;
    return *this;
  }
  line_ += '"';
  if (guarded) line_ += tools::formula_guard;
  for (char c : field) {
    if (c == '"') line_ += '"';
    line_ += c;
  }
  line_ += '"';
  return *this;
}

csv_row &csv_row::integer(std::int64_t v) {
  separate();
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  line_.append(digits, r.ptr);
  return *this;
}

csv_row &csv_row::real(double v) {
  separate();
  // Python's float() reads these spellings back.
  if (std::isnan(v)) {
    line_ += "nan";
    return *this;
  }
  if (std::isinf(v)) {
    line_ += v < 0 ? "-inf" : "inf";
    return *this;
  }
  char digits[32];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  line_.append(digits, r.ptr);
  return *this;
}

csv_row &csv_row::empty() {
  separate();
  return *this;
}

const std::string &csv_row::end() {
  if (ended_) line_.clear();
  line_ += "\r\n";
  ended_ = true;
  return line_;
}

}  // namespace zacc::report_tool
