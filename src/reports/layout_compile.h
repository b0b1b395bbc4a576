// Compile-time translation of a line layout (nX, "text", Iw, Fw.d, Aw, kAw,
// /, n(...)) into a flat list of output steps. Repeats are expanded, runs of
// literals are joined into one step, and the blanks of nX are folded into the
// step after them, so that writing a line needs no parsing and only one
// branch per step.
#ifndef ZACC_REPORTS_LAYOUT_COMPILE_H
#define ZACC_REPORTS_LAYOUT_COMPILE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zacc::reports {

// A string literal usable as a template argument: layout_of<"1X,I4">().
template <std::size_t N>
struct fixed_string {
  char chars[N]{};
  constexpr fixed_string(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) chars[i] = s[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

namespace layout_detail {

enum class op_kind : std::uint8_t { text, end_line, integer, real, alpha };

// One output step. `text` copies `width` pool characters from `offset`
// (blanks of a preceding nX included); value steps first write `lead`
// blanks, then the value in `width` columns. An Aw step is word `index` of
// its kAw item, the layout's `group`th (counted from 0), so that a layout
// of text alone can be written from one pointer per kAw item.
struct op {
  op_kind kind = op_kind::text;
  std::uint8_t decimals = 0;
  std::uint16_t lead = 0;
  std::uint32_t width = 0;
  std::uint32_t offset = 0;
  std::uint16_t group = 0;
  std::uint16_t index = 0;
};

// Bounds that keep every step representable and every real formattable in a
// fixed stack buffer.
inline constexpr std::uint32_t max_number = 9999;
inline constexpr std::uint32_t max_decimals = 99;
inline constexpr std::uint32_t max_lead = 0xffff;

// What a layout compiles to, found by a first pass so that the second can
// fill arrays of the exact size.
struct layout_shape {
  const char *error = nullptr;  // why the layout is malformed, or null
  std::uint32_t ops = 0;
  std::uint32_t pool = 0;
  std::uint32_t values = 0;       // value items, kAw counting k
  std::uint32_t lines = 1;        // lines written when every value is given
  std::uint32_t max_width = 0;    // longest such line
  std::uint32_t text_groups = 0;  // kAw items
  bool text_only = false;         // every value item an Aw: a gather of text pieces
};

// Counts what the emitter would store.
struct counting_store {
  std::uint32_t ops = 0, pool = 0;
  constexpr void push_op(const op &) { ++ops; }
  constexpr void push_char(char) { ++pool; }
};

template <std::size_t Ops, std::size_t Pool>
struct array_store {
  std::array<op, Ops> op_array{};
  std::array<char, Pool> pool_array{};
  std::uint32_t ops = 0, pool = 0;
  constexpr void push_op(const op &o) { op_array[ops++] = o; }
  constexpr void push_char(char c) { pool_array[pool++] = c; }
};

// Receives the items of a layout in order and turns them into steps.
template <class Store>
class emitter {
 public:
  Store store{};
  const char *error = nullptr;

  constexpr void skip(std::uint32_t n) {
    pending_ += n;
    if (pending_ > max_lead) fail("too many blanks in a row");
  }
  // A literal writes the pending blanks even when it is empty.
  constexpr void begin_literal() {
    if (!text_open_) {
      text_ = op{op_kind::text, 0, 0, 0, store.pool};
      text_open_ = true;
    }
    for (; pending_ > 0; --pending_) literal_char(' ');
  }
  constexpr void literal_char(char c) {
    store.push_char(c);
    ++text_.width;
    ++line_width_;
  }
  constexpr void value(op_kind kind, std::uint32_t width, std::uint32_t decimals = 0) {
    close_text();
    store.push_op(op{kind, static_cast<std::uint8_t>(decimals),
                     static_cast<std::uint16_t>(pending_), width, 0, 0, 0});
    line_width_ += pending_ + width;
    pending_ = 0;
    ++values_;
  }
  // The `count` Aw steps of one kAw item.
  constexpr void text_group(std::uint32_t width, std::uint32_t count) {
    if (groups_ >= max_lead || count > max_lead) fail("too many text items");
    for (std::uint32_t k = 0; k < count && !error; ++k) {
      close_text();
      store.push_op(op{op_kind::alpha, 0, static_cast<std::uint16_t>(pending_), width, 0,
                       static_cast<std::uint16_t>(groups_), static_cast<std::uint16_t>(k)});
      line_width_ += pending_ + width;
      pending_ = 0;
      ++values_;
      ++alphas_;
    }
    ++groups_;
  }
  // Blanks still pending at the end of a line are dropped.
  constexpr void end_line() {
    close_text();
    store.push_op(op{op_kind::end_line});
    finish_line();
    ++lines_;
  }
  constexpr void fail(const char *why) {
    if (!error) error = why;
  }
  constexpr layout_shape finish() {
    close_text();
    finish_line();
    return {error,  store.ops,  store.pool, values_,
            lines_, max_width_, groups_,    values_ > 0 && alphas_ == values_};
  }

 private:
  constexpr void close_text() {
    if (text_open_ && text_.width > 0) store.push_op(text_);
    text_open_ = false;
  }
  constexpr void finish_line() {
    if (line_width_ > max_width_) max_width_ = line_width_;
    line_width_ = 0;
    pending_ = 0;
  }

  op text_{};
  bool text_open_ = false;
  std::uint32_t pending_ = 0;
  std::uint32_t line_width_ = 0;
  std::uint32_t max_width_ = 0;
  std::uint32_t values_ = 0;
  std::uint32_t lines_ = 1;
  std::uint32_t groups_ = 0;
  std::uint32_t alphas_ = 0;
};

// Recursive-descent reader of the notation. A repeat group is read again for
// each repetition, which expands it.
template <class Store>
class parser {
 public:
  constexpr explicit parser(std::string_view s) : s_(s) {}

  constexpr layout_shape run() {
    list();
    skip_blanks();
    if (!failed() && pos_ < s_.size())
      out_.fail(s_[pos_] == ')' ? "unmatched ')'" : "missing comma");
    return out_.finish();
  }
  constexpr const Store &store() const { return out_.store; }

 private:
  constexpr bool failed() const { return out_.error != nullptr; }
  constexpr void skip_blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  constexpr bool at_end() { return skip_blanks(), pos_ >= s_.size(); }
  constexpr char peek() { return at_end() ? '\0' : s_[pos_]; }
  static constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

  // Unsigned decimal number, or 0 when none stands here.
  constexpr std::uint32_t number() {
    skip_blanks();
    std::uint32_t n = 0;
    bool any = false;
    while (pos_ < s_.size() && is_digit(s_[pos_])) {
      n = n * 10 + std::uint32_t(s_[pos_++] - '0');
      any = true;
      if (n > max_number) {
        out_.fail("number too large");
        return 0;
      }
    }
    if (any && n == 0) out_.fail("zero count or width");
    return n;
  }
  constexpr std::uint32_t width() {
    skip_blanks();
    if (!is_digit(peek())) {
      out_.fail("missing width");
      return 0;
    }
    return number();
  }

  // Items separated by commas, up to the end or a ')'.
  constexpr void list() {
    if (at_end() || peek() == ')') return;
    for (;;) {
      item();
      if (failed() || at_end() || peek() == ')') return;
      if (peek() != ',') return out_.fail("missing comma");
      ++pos_;
      if (at_end() || peek() == ')' || peek() == ',') return out_.fail("missing item after comma");
    }
  }

  constexpr void item() {
    const char c = peek();
    if (c == '"' || c == '\'') return literal();
    const bool counted = is_digit(c);
    const std::uint32_t n = counted ? number() : 1;
    if (failed()) return;
    const char d = upper(peek());
    if (d != '\0') ++pos_;
    switch (d) {
      case 'X':
        if (!counted) return out_.fail("X needs a count");
        return out_.skip(n);
      case 'I': {
        const std::uint32_t w = width();
        for (std::uint32_t k = 0; k < n && !failed(); ++k) out_.value(op_kind::integer, w);
        return;
      }
      case 'F': {
        const std::uint32_t w = width();
        if (failed()) return;
        if (peek() != '.') return out_.fail("missing decimals");
        ++pos_;
        skip_blanks();
        if (!is_digit(peek())) return out_.fail("missing decimals");
        const std::uint32_t dec = decimals();
        for (std::uint32_t k = 0; k < n && !failed(); ++k) out_.value(op_kind::real, w, dec);
        return;
      }
      case 'A': {
        const std::uint32_t w = width();
        if (!failed()) out_.text_group(w, n);
        return;
      }
      case '/':
        for (std::uint32_t k = 0; k < n; ++k) out_.end_line();
        return;
      case '(': {
        const std::size_t start = pos_;
        for (std::uint32_t k = 0; k < n && !failed(); ++k) {
          pos_ = start;
          list();
        }
        if (failed()) return;
        if (peek() != ')') return out_.fail("unclosed group");
        ++pos_;
        return;
      }
      case '"':
      case '\'': return out_.fail("repeat count before a literal");
      case '\0':
      case ',': return out_.fail(counted ? "missing item after count" : "missing item");
      default: return out_.fail("unknown item");
    }
  }

  // Decimals may be 0, unlike widths and counts.
  constexpr std::uint32_t decimals() {
    std::uint32_t d = 0;
    while (pos_ < s_.size() && is_digit(s_[pos_])) {
      d = d * 10 + std::uint32_t(s_[pos_++] - '0');
      if (d > max_decimals) {
        out_.fail("too many decimals");
        return 0;
      }
    }
    return d;
  }

  // "text" or 'text'; a doubled quote stands for one.
  constexpr void literal() {
    const char quote = s_[pos_++];
    out_.begin_literal();
    for (;;) {
      if (pos_ >= s_.size()) return out_.fail("unterminated literal");
      const char c = s_[pos_++];
      if (c == quote) {
        if (pos_ < s_.size() && s_[pos_] == quote) {
          ++pos_;
        } else {
          return;
        }
      }
      out_.literal_char(c);
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  emitter<Store> out_{};
};

// The shape of a layout, or in `error` why it is malformed.
constexpr layout_shape measure(std::string_view layout) {
  return parser<counting_store>(layout).run();
}

// Null when `layout` is well formed, else the reason.
constexpr const char *layout_error(std::string_view layout) { return measure(layout).error; }

template <std::size_t Ops, std::size_t Pool>
struct compiled_data {
  std::array<op, Ops> ops;
  std::array<char, Pool> pool;
};

template <std::size_t Ops, std::size_t Pool>
constexpr compiled_data<Ops, Pool> build(std::string_view layout) {
  parser<array_store<Ops, Pool>> p(layout);
  p.run();
  return {p.store().op_array, p.store().pool_array};
}

// The reason a layout is malformed, as a template argument: the compiler's
// message on a failing layout names `layout_check<"reason">`.
struct error_text {
  char text[40]{};
  constexpr error_text(const char *why) {
    for (std::size_t i = 0; why && why[i] && i + 1 < sizeof text; ++i) text[i] = why[i];
  }
};

template <error_text Why>
struct layout_check {
  static_assert(Why.text[0] == '\0', "malformed layout (reason in layout_check<...> above)");
  static constexpr bool ok = true;
};

}  // namespace layout_detail
}  // namespace zacc::reports

#endif
