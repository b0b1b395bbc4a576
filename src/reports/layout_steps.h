// The run-time half of a compiled layout: each layout gets its own writer,
// one inline step per output step of its compiled form, so that kinds,
// widths and blanks are constants and no step is dispatched at run time.
#ifndef ZACC_REPORTS_LAYOUT_STEPS_H
#define ZACC_REPORTS_LAYOUT_STEPS_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "reports/layout_compile.h"
#include "reports/layout_items.h"
#include "reports/layout_number.h"
#include "reports/report_output.h"

namespace zacc::reports::layout_detail {

// Bytes the line buffer keeps past its longest line: a value step may store
// a whole 8-byte word where its field is narrower. What lands past a field
// is overwritten by the fields after it or lies beyond the end of the line.
inline constexpr std::size_t line_slack = 16;

struct write_state {
  report_output &out;
  std::int32_t unit;
  char *buffer;      // the writer's own, for outputs that give no room for lines
  std::size_t room;  // max_line_width() + line_slack: what a line may take
  const item *next;
  const item *last;
  char *line = nullptr;  // where the line in progress is formatted
  char *at = nullptr;
  bool in_place = false;         // the line is in the output's own memory
  bool newline = false;          // the line may hold a "\n" of its own
  bool written = true;           // every line so far went out; none is tried after one that did not
  std::uint32_t overflowed = 0;  // numbers written as asterisks, too wide for their fields

  void begin_line() {
    char *place = written ? out.line_room(unit, room) : nullptr;
    in_place = place != nullptr;
    line = in_place ? place : buffer;
    at = line;
    newline = false;
  }
  void emit_line() {
    if (!written) return;
    const auto length = static_cast<std::size_t>(at - line);
    written = in_place ? out.take_line(unit, length, newline)
                       : out.write_line(unit, std::string_view(line, length));
  }
};

// Whether the value an Aw step prints may put a "\n" into the line: only
// text words and the carriage-control character can; the bytes looked at
// are the field's own.
template <op O>
bool may_put_newline(const item &v) {
  if (v.k == item::kind::character) return v.c == '\n';
  constexpr std::size_t shown = O.width < 8 ? O.width : 8;
  bool found = false;
  for (std::size_t k = 0; k < shown; ++k) found |= v.t[k] == '\n';
  return found;
}

// Whether a text step's characters hold a "\n", found when compiling.
template <class Compiled, op O>
constexpr bool text_holds_newline() {
  for (std::size_t k = 0; k < O.width; ++k)
    if (Compiled::data.pool[O.offset + k] == '\n') return true;
  return false;
}

using write_fn = void (*)(write_state &);

// Whether the value was a number too wide for its field.
template <op O>
bool put_value(char *at, const item &v) {
  std::memset(at, ' ', std::size_t{O.lead} + O.width);
  at += O.lead;
  if constexpr (O.kind == op_kind::integer) {
    assert(v.k == item::kind::integer && "Iw takes an integer");
    return put_integer<O.width>(at, v.i);
  } else if constexpr (O.kind == op_kind::real) {
    assert(v.k == item::kind::real && "Fw.d takes a real");
    return put_real<O.width, O.decimals>(at, v.r);
  } else {
    assert((v.k == item::kind::text || v.k == item::kind::character) &&
           "Aw takes a text word or the carriage-control character");
    if (v.k == item::kind::character) {
      at[O.width - 1] = v.c;
    } else if constexpr (O.width <= 8) {
      std::memcpy(at, v.t, 8);  // the bytes past the field are slack
    } else {
      std::memcpy(at + (O.width - 8), v.t, 8);
    }
    return false;
  }
}

// A step of the layout's own: its characters, or the end of a line.
template <class Compiled, op O>
void fixed_step(write_state &s) {
  if constexpr (O.kind == op_kind::text) {
    std::memcpy(s.at, Compiled::data.pool.data() + O.offset, O.width);
    s.at += O.width;
    if constexpr (text_holds_newline<Compiled, O>()) s.newline = true;
  } else {
    static_assert(O.kind == op_kind::end_line);
    s.emit_line();
    s.begin_line();
  }
}

// One output step; false when it is a value item without a value, which
// ends the write.
template <class Compiled, std::size_t I>
bool step(write_state &s) {
  constexpr op o = Compiled::data.ops[I];
  if constexpr (o.kind == op_kind::text || o.kind == op_kind::end_line) {
    fixed_step<Compiled, o>(s);
  } else {
    if (s.next == s.last) return false;
    if constexpr (o.kind == op_kind::alpha) s.newline |= may_put_newline<o>(*s.next);
    s.overflowed += put_value<o>(s.at, *s.next++) ? 1u : 0u;
    s.at += std::size_t{o.lead} + o.width;
  }
  return true;
}

template <class Compiled, std::size_t... I>
void write_steps(write_state &s, std::index_sequence<I...>) {
  static_cast<void>((step<Compiled, I>(s) && ...));
  s.emit_line();
}

template <class Compiled>
void write_compiled(write_state &s) {
  s.begin_line();
  write_steps<Compiled>(s, std::make_index_sequence<Compiled::shape.ops>{});
}

// A layout of text alone is a gather: each step copies one piece, a run of
// the layout's own characters or the first characters of a word of the
// text its kAw item points at (`groups`, one pointer per kAw item), with
// no item to look at.
using gather_fn = void (*)(write_state &, const void *const *groups);

template <class Compiled, std::size_t I>
void gather_step(write_state &s, const void *const *groups) {
  constexpr op o = Compiled::data.ops[I];
  if constexpr (o.kind == op_kind::text || o.kind == op_kind::end_line) {
    fixed_step<Compiled, o>(s);
  } else {
    static_assert(o.kind == op_kind::alpha);
    const char *word = static_cast<const char *>(groups[o.group]) + 8 * std::size_t{o.index};
    constexpr std::size_t shown = o.width < 8 ? o.width : 8;
    for (std::size_t k = 0; k < shown; ++k) s.newline |= word[k] == '\n';
    char *at = s.at;
    if constexpr (o.lead > 0) {
      std::memset(at, ' ', o.lead);
      at += o.lead;
    }
    if constexpr (o.width <= 8) {
      std::memcpy(at, word, 8);  // the bytes past the field are slack
    } else {
      std::memset(at, ' ', o.width - 8);
      std::memcpy(at + (o.width - 8), word, 8);
    }
    s.at += std::size_t{o.lead} + o.width;
  }
}

template <class Compiled, std::size_t... I>
void gather_steps(write_state &s, const void *const *groups, std::index_sequence<I...>) {
  (gather_step<Compiled, I>(s, groups), ...);
  s.emit_line();
}

template <class Compiled>
void write_gathered(write_state &s, const void *const *groups) {
  s.begin_line();
  gather_steps<Compiled>(s, groups, std::make_index_sequence<Compiled::shape.ops>{});
}

}  // namespace zacc::reports::layout_detail

#endif
