/*
 * Builds the table of layout cases: each pairs a notation, compiled through layout_of, with the
 * values for one write. Small builders wrap single values, W cuts a text into four-character
 * words, and V flattens both kinds into the list that ZACC_CASE stores. Three functions then
 * append to one vector in a fixed order: edge cases of the notation, report lines, and seeded
 * pseudo-random numbers. layout_cases runs them on its first call and returns the same table from
 * then on. items_of turns a case into the items of a write, with text items pointing into the
 * case, so the case must outlive them.
 */
#include "reports_layout/layout_cases.h"

#include <cmath>
#include <limits>

namespace zacc::testing {

using reports::item;
using reports::layout_of;

// The builders fill case_value by position: kind, then i, then r. R therefore passes a 0 for i to
// reach r, and a reordering of the fields in the struct would silently break both.
case_value I(std::int64_t v) { return {item::kind::integer, v}; }
case_value R(double v) { return {item::kind::real, 0, v}; }
case_value T(std::string_view chars) {
  case_value v{item::kind::text};
  // The word starts as eight zero bytes, so it is blanked before the copy: "AB" becomes A, B and
  // six blanks. Characters past the eighth are dropped.
  v.word.fill(' ');
  for (std::size_t n = 0; n < chars.size() && n < 8; ++n) v.word[n] = chars[n];
  return v;
}
case_value C(char c) {
  case_value v{item::kind::character};
  v.c = c;
  return v;
}

reports::item_list items_of(const layout_case &c) {
  reports::item_list items;
  // The loop variable has to be a reference. add_text receives the address of v.word, and with a
  // copy that address would die at the end of each round.
  for (const case_value &v : c.values) {
    // There is no default branch: a new kind without a case here would add no item, and the values
    // after it would move up into the wrong fields.
    switch (v.kind) {
      case item::kind::integer: items.add(v.i); break;
      case item::kind::real: items.add(v.r); break;
      case item::kind::text: items.add_text(v.word.data(), 1); break;
      case item::kind::character: items.add_char(v.c); break;
    }
  }
  return items;
}

namespace {

using values = std::vector<case_value>;

// A text field of `count` words holding `text`, four characters a word.
values W(std::string_view text, std::size_t count) {
  values out;
  // Past the end of the text the word is all blanks; the test also keeps substr from throwing on a
  // start beyond the end. W("SMITHJOHN", 3) gives "SMIT", "HJOH" and "N", and a fourth word would
  // be blank. Text beyond count * 4 characters is cut off.
  for (std::size_t n = 0; n < count; ++n)
    out.push_back(T(n * 4 < text.size() ? text.substr(n * 4, 4) : std::string_view{}));
  return out;
}

// Ends the recursion below, and is all that V() runs for a case without values.
void append(values &) {}
// Both overloads are declared before either body, because the body for a single value may have to
// call the one for a list, as in V(I(7), name). Lookup through the argument types would not find a
// later one inside the unnamed namespace.
template <class... Rest>
void append(values &out, const case_value &v, const Rest &...rest);
template <class... Rest>
void append(values &out, const values &vs, const Rest &...rest);
template <class... Rest>
void append(values &out, const case_value &v, const Rest &...rest) {
  out.push_back(v);
  append(out, rest...);
}
template <class... Rest>
void append(values &out, const values &vs, const Rest &...rest) {
  out.insert(out.end(), vs.begin(), vs.end());
  append(out, rest...);
}
// Single values and whole text fields, in order.
template <class... Parts>
values V(const Parts &...parts) {
  values out;
  append(out, parts...);
  return out;
}

// The notation is used twice, as text for messages and as a template argument, so it must be a
// string literal. Commas inside it do not split the macro arguments, since a raw string is one
// token; the remaining arguments are the values, possibly none.
#define ZACC_CASE(name, notation, ...) \
  layout_case { name, notation, layout_of<notation>(), V(__VA_ARGS__) }

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Taken from numeric_limits because the smallest value can't be written as a plain literal: the
// minus sign is applied to a number that is already too large for the type.
constexpr std::int64_t int_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int_max = std::numeric_limits<std::int64_t>::max();

// Seconds of one day, one hour, one minute and 1.5 seconds, and the clock
// values the two time forms make of it.
constexpr double one_day_plus = 86400.0 + 3600.0 + 60.0 + 1.5;

void add_notation_cases(std::vector<layout_case> &t) {
  t.push_back(ZACC_CASE("int_widths", R"(I1,"|",I2,"|",I3,"|",I4,"|",I4)", I(0), I(-5), I(-99),
                        I(1234), I(-1)));
  // Each value is one column too wide, the minus sign included: -10 needs three columns and I2 has
  // two. Fortran fills such a field with asterisks and does not widen it.
  t.push_back(ZACC_CASE("int_overflow", R"(I2,"|",I2,"|",I3,"|",I1,"|",I4)", I(100), I(-10),
                        I(-100), I(10), I(-1000)));
  // The smallest value takes 20 columns with its sign and the largest takes 19, so each is tried
  // at both widths. The magnitude of the smallest has no positive counterpart in 64 bits, which
  // rules out a plain negation.
  t.push_back(ZACC_CASE("int_extremes", R"(I20,"|",I19,"|",I20,"|",I19)", I(int_min), I(int_min),
                        I(int_max), I(int_max)));
  t.push_back(ZACC_CASE("int_repeat_count", R"(3I3,2X,2I2)", I(1), I(22), I(333), I(-1), I(7)));

  // Rounding has to follow the stored binary value. 0.125 and 0.375 are exact ties, while 2.675 is
  // stored slightly below its decimal form; multiplied by 100 it still comes out as exactly 267.5,
  // so scaling first would see a tie that isn't there.
  t.push_back(
      ZACC_CASE("real_ties_d2", R"(5(F6.2))", R(0.125), R(2.675), R(0.005), R(0.375), R(1.005)));
  // All of these are exact ties, with even and odd digits before the half. Half-to-even and
  // half-away-from-zero therefore give different text: 2.5 is "2." under one and "3." under the
  // other.
  t.push_back(ZACC_CASE("real_ties_exact", R"(F5.1,F5.1,F5.1,F5.1,F4.0,F4.0,F4.0,F4.0)", R(0.25),
                        R(0.75), R(-0.25), R(1.25), R(0.5), R(1.5), R(2.5), R(-2.5)));
  t.push_back(ZACC_CASE("real_ties_d3", R"(4(F8.3))", R(0.0625), R(0.1875), R(-1.0625), R(2.0005)));
  // A sign on a result that rounds to zero costs a column: "-0.00" just fills F5.2 and "-0." just
  // fills F3.0. Plain 0.0 stands among them as the case without a sign.
  t.push_back(ZACC_CASE("real_negative_zero", R"(F6.2,F6.2,F6.2,F6.2,F5.2,F5.0,F3.0)", R(-0.001),
                        R(-0.0), R(-0.004), R(0.0), R(-0.004), R(-0.4), R(-0.5)));
  // The zero before the point is optional when the field is tight: 0.5 is "0.50" under F4.2 and
  // ".50" under F3.2. With a minus sign, "-.50" still fits F4.2, but F3.2 is too narrow.
  t.push_back(ZACC_CASE("real_below_one",
                        R"(F4.2,"|",F3.2,"|",F4.2,"|",F3.2,"|",F3.1,"|",F2.1,"|",F4.1,"|",F5.3)",
                        R(0.5), R(0.5), R(-0.5), R(-0.5), R(0.04), R(0.04), R(-0.04), R(-0.0005)));
  // The point takes a column even without decimals, so 0.4 is "0." under F2.0, and F1.0 has no
  // room for both the digit and the point.
  t.push_back(ZACC_CASE("real_no_decimals",
                        R"(F2.0,"|",F3.0,"|",F1.0,"|",F1.0,"|",F2.0,"|",F2.0,"|",F4.0)", R(0.4),
                        R(-0.4), R(0.4), R(0.0), R(-0.4), R(0.0), R(123.5)));
  // Rounding can add an integer digit, so the width has to be tested on the rounded number: 0.996
  // becomes "1.00", which fits F4.2 but not F3.2, where ".99" would have fitted.
  t.push_back(ZACC_CASE("real_round_carry",
                        R"(F4.2,"|",F3.2,"|",F5.2,"|",F4.2,"|",F5.2,"|",F5.2,"|",F6.2)", R(0.996),
                        R(0.996), R(-0.996), R(-0.996), R(9.995), R(99.995), R(-9.999)));
  // Values on both sides of the limit: 9999999.99 and -999999.99 fill ten columns exactly, and
  // -9999999.99 needs eleven. The last one fits nine columns only if it rounds down to 999999.99.
  t.push_back(ZACC_CASE("real_overflow", R"(F5.2,"|",F10.2,"|",F10.2,"|",F10.2,"|",F10.2,"|",F9.2)",
                        R(123.0), R(1.0e20), R(9999999.99), R(-999999.99), R(-9999999.99),
                        R(999999.995)));
  // 1.0e300 has 301 digits before the point, far more than its field. 1.0e25 does fit F30.2, and
  // there the digits must be those of the stored value, 10000000000000000905969664.
  t.push_back(ZACC_CASE("real_huge", R"(F12.2,"|",F12.2,"|",F12.2,"|",F30.2)", R(1.0e300),
                        R(-1.0e300), R(1.7976931348623157e308), R(1.0e25)));
  // Values around 2^52 and 2^53, where a double stops holding halves and then single units. The
  // last literal loses its half when it is read: doubles are one apart there, so it is
  // 4503599627370496.
  t.push_back(ZACC_CASE("real_fast_path_edge", R"(F22.3,"|",F22.3,"|",F22.3,"|",F21.2)",
                        R(9007199254740991.0), R(9007199254740992.0), R(-4503599627370495.5),
                        R(4503599627370496.5)));
  t.push_back(ZACC_CASE("real_tiny", R"(F6.2,F6.2,F8.3,F5.2)", R(4.9e-324), R(-4.9e-324),
                        R(1.0e-300), R(2.2250738585072014e-308)));
  // NaN ignores the decimals and needs three columns, so F3.0 just holds it and F2.0 does not.
  // Under F4.1 a sign from the negated value would have room to show.
  t.push_back(ZACC_CASE("real_nan", R"(F5.2,"|",F3.0,"|",F2.0,"|",F4.1,"|",F2.0)", R(nan), R(nan),
                        R(nan), R(-nan), R(-nan)));
  // Fortran knows a three-letter and an eight-letter form of infinity, so the widths lie around
  // eight and three. The negative case below repeats them one column wider, for the sign.
  t.push_back(ZACC_CASE("real_infinity", R"(F9.2,"|",F8.2,"|",F7.2,"|",F3.0,"|",F2.0)", R(inf),
                        R(inf), R(inf), R(inf), R(inf)));
  t.push_back(ZACC_CASE("real_minus_infinity", R"(F10.2,"|",F9.2,"|",F8.2,"|",F4.0,"|",F3.0)",
                        R(-inf), R(-inf), R(-inf), R(-inf), R(-inf)));
  // 0.1 with twenty decimals goes past the digits a double can promise and shows its exact binary
  // expansion, 0.10000000000000000555.
  t.push_back(ZACC_CASE("real_many_decimals", R"(F12.5,"|",F15.8,"|",F20.10,"|",F8.4,"|",F30.20)",
                        R(3.14159265358979), R(2.0005), R(1.0 / 3.0), R(-0.00005), R(0.1)));

  // A text word is eight bytes long with its blanks. A narrower field takes its leftmost
  // characters, so A2 prints "AB"; a wider one puts blanks in front, so A10 prints two blanks and
  // then the whole word.
  t.push_back(ZACC_CASE("alpha_widths", R"(A2,"|",A4,"|",A8,"|",A10,"|",A1)", T("ABCD"), T("ABCD"),
                        T("ABCD"), T("ABCD"), T("WXYZ")));
  t.push_back(ZACC_CASE("alpha_full_word", R"(A8,"|",A10,"|",A3)", T("ABCDEFGH"), T("ABCDEFGH"),
                        T("ABCDEFGH")));
  // A character item is one byte long, not eight, so A3 prints two blanks and then the character.
  t.push_back(
      ZACC_CASE("alpha_character", R"(A1,"|",A1,"|",A1,"|",A3)", C('1'), C(' '), C('+'), C('0')));
  t.push_back(
      ZACC_CASE("alpha_text_field", R"(1X,3A4,1X,2A2)", W("12/31/2004", 3), W("ABCDEFGH", 2)));

  // Inside a literal a doubled delimiter stands for one, and the other kind of quote needs no
  // doubling: the line reads a"b, c'd, ' and " one after the other.
  t.push_back(ZACC_CASE("literal_quotes", R"(1X,"a""b",'c''d',"'",'"')"));
  // Blanks of a literal belong to the line, blanks of a trailing nX do not: this line is six
  // characters long.
  t.push_back(ZACC_CASE("literal_blanks_count", R"("  AB  ",2X)"));
  t.push_back(ZACC_CASE("blanks_between_items", R"(1X, I4 , "a" ,2 X)", I(5)));
  t.push_back(ZACC_CASE("lower_case_items", R"(1x,i4,f6.2,a2)", I(5), R(1.5), T("WORD")));
  // nX only moves the position, and its blanks appear once something is written after them. Here
  // the line ends after five columns; in the next case the same 3X is followed by a literal and
  // the line has ten.
  t.push_back(ZACC_CASE("x_trailing", R"(1X,I4,3X)", I(5)));
  t.push_back(ZACC_CASE("x_then_literal", R"(1X,I4,3X,"a ")", I(5)));
  t.push_back(ZACC_CASE("x_alone", R"(1X)"));
  // Pending blanks are dropped at a slash as well as at the end: the first line is empty and the
  // second ends with the "a".
  t.push_back(ZACC_CASE("x_before_slash", R"(3X,/,2X,"a",4X,/,I3)", I(7)));
  t.push_back(ZACC_CASE("x_then_empty_literal", R"(1X,"",3X)"));
  t.push_back(ZACC_CASE("x_then_text_word_blanks", R"(2X,A8)", T("AB")));
  // A slash ends a line and the end of the write ends one more, so a lone slash gives two empty
  // lines. In slash_repeated below, 2/ and 3/ give six lines with the "A" on the third.
  t.push_back(ZACC_CASE("slash_alone", R"(/)"));
  t.push_back(ZACC_CASE("slash_leading", R"(/,1X,"A")"));
  t.push_back(ZACC_CASE("slash_trailing", R"(1X,"A",/)"));
  t.push_back(ZACC_CASE("slash_two_trailing", R"(1X,"A",/,/)"));
  t.push_back(ZACC_CASE("slash_repeated", R"(2/,"A",3/)"));
  t.push_back(ZACC_CASE("repeat_group", R"(2(1X,"A",I4))", I(5), I(-6)));
  t.push_back(ZACC_CASE("repeat_literal", R"(3("ab"),1X,32("-"))"));
  t.push_back(ZACC_CASE("repeat_nested", R"(2(1X,2(I2,"x")),"|")", I(1), I(2), I(3), I(4)));
  t.push_back(ZACC_CASE("repeat_with_slash", R"(2(I3,/),"end")", I(1), I(2)));
  t.push_back(ZACC_CASE("repeat_once_in_parens", R"((1X,I4))", I(42)));

  // From here on the values run out early. Fortran goes on through literals and stops at the first
  // item that wants a value: this line is " A   5B", without the "C".
  t.push_back(ZACC_CASE("stop_before_literal", R"(1X,"A",I4,"B",I4,"C")", I(5)));
  // When the last value is used up the layout still runs on to its end, so " MORE" is written.
  t.push_back(ZACC_CASE("stop_label_after_last", R"(1X,I4," UNITS",1X,I4," MORE")", I(5), I(6)));
  t.push_back(ZACC_CASE("stop_in_group", R"(2(1X,"A",I4))", I(5)));
  // The group's 1X and the 3X of its second round are still pending when the values end, so
  // neither they nor the "z" reach the line.
  t.push_back(ZACC_CASE("stop_pending_x_in_group", R"(2X,2(3X,I2,1X),"z")", I(1)));
  t.push_back(ZACC_CASE("stop_in_text_field", R"(5X,"NAME = ",8A4,"!")", W("SMITHJOHN", 3)));
  t.push_back(ZACC_CASE("stop_no_values", R"(1X,"A",2X,I4)"));
  t.push_back(ZACC_CASE("stop_no_values_first_item", R"(I4,"A")"));
  t.push_back(ZACC_CASE("stop_on_later_line", R"(I2,/,"x",I2,/,"y")", I(1)));
  // The slash comes before the item that stops the write, so an empty second line follows. In the
  // case above, the write stops on the second line and the third is never started.
  t.push_back(ZACC_CASE("stop_before_slash_after", R"(I2,"x",/,I2)", I(1)));
}

// The report lines of the system, with representative values.
void add_report_cases(std::vector<layout_case> &t) {
  // Twelve characters in eight words: three with text, five blank. The count must match the 8A4 of
  // the layouts, or the numbers after the name would land in text fields.
  const values name = W("SMITHJOHNDOE", 8);
  // Eight and five counts, to match 8(I4) and 5(I4) in the matrix rows. The 9999 fills its field,
  // so no blank separates it from the field before.
  const values it_counts = V(I(12), I(3), I(0), I(1), I(0), I(2), I(0), I(9999));
  const values sp_counts = V(I(10), I(2), I(0), I(1), I(0));

  // Progress and diagnostic listings.
  t.push_back(
      ZACC_CASE("processing_line", R"(5X,"PROCESSING ID NO ",I3," NAME = ",8A4)", I(7), name));
  // 1000 is one digit too wide for I3. With two name words for 8A4, the line stops after the
  // second, so it ends with the blanks of that word and not at full width.
  t.push_back(ZACC_CASE("processing_line_short_name", R"(5X,"PROCESSING ID NO ",I3," NAME = ",8A4)",
                        I(1000), W("JOE", 2)));
  t.push_back(
      ZACC_CASE("processing_line_no_name", R"(5X,"PROCESSING ID NO ",I3," NAME = ",8A4)", I(12)));
  t.push_back(ZACC_CASE("record_number_line", R"(5X,"RECORD NUMBER ",I5)", I(100000)));
  t.push_back(ZACC_CASE("damaged_record_line",
                        R"(5X,"POSSIBLE GARBAGE RECORD, RECORD NUMBER IS ",I5,", IRN IS ",I5)",
                        I(17), I(0)));
  t.push_back(ZACC_CASE("runs_line",
                        R"(5X,"WITH ",I6," TOTAL RUNS,",I6," OF WHICH TERMINATED ABNORMALLY")",
                        I(1234567), I(0)));
  t.push_back(ZACC_CASE("transaction_records_line", R"(10X,"TOTAL OF ",I4," TRANSACTION RECORDS")",
                        I(10000)));

  // Page eject, blank line and headers.
  t.push_back(ZACC_CASE("page_eject", R"(A1)", C('1')));
  t.push_back(ZACC_CASE("opening_header_1",
                        R"(A1,"  FOR SITEID: ",4A4,2X,"VERSION: ",2A4,2X,"PLATFORM: ",2A4)", C('1'),
                        W("ACME PLANT 7", 4), W("R12.1", 2), W("WIN64", 2)));
  t.push_back(ZACC_CASE("opening_header_2",
                        R"("  REPORT FOR: ",I2,"/",I2,"/",I4," TO ",I2,"/",I2,"/",I4)", I(3), I(5),
                        I(2004), I(12), I(31), I(97)));
  // The date parts are numbers without leading zeros. Here zeros print as a single 0, 100 is too
  // wide for I2 and 10000 for I4, while -1 just fits.
  t.push_back(ZACC_CASE(
      "opening_header_3",
      R"("  ACCOUNTING FILE COVERS THE PERIOD: ",I2,"/",I2,"/",I4," TO ",I2,"/",I2,"/",I4)", I(0),
      I(0), I(0), I(100), I(-1), I(10000)));
  t.push_back(ZACC_CASE("summary_header_1",
                        R"("  FOR SITEID: ",4A4,2X,"RELEASE: ",2A4,2X,"VERSION: ",2A4)",
                        W("ACME PLANT 7", 4), W("R12.1", 2), W("WIN64", 2)));
  t.push_back(ZACC_CASE("identifier_header_1", R"(A1,30X,"ID IS: ",8A4)", C('1'), name));
  t.push_back(ZACC_CASE("identifier_header_2",
                        R"(27X,"FROM ",I2,"/",I2,"/",I4," TO ",I2,"/",I2,"/",I4)", I(1), I(1),
                        I(2004), I(12), I(31), I(2004)));

  // Run analysis matrix.
  t.push_back(ZACC_CASE("matrix_heading_1", R"(50X,"VESTRAFLOW RUN ANALYSIS")"));
  t.push_back(ZACC_CASE(
      "matrix_heading_4",
      R"(36X,"<-----INPUT TRANSLATOR---->        ","<-------------SIMULATION PROGRAM------------->    TOTL")"));
  t.push_back(ZACC_CASE(
      "matrix_heading_5",
      R"(8X,4A4,"            STD EDT CST DRS TGS ADA PCE K+     ","STD EDT CST DRS TGS  TOT      VFRU    CPU-SEC     RUNS  ABN")",
      W("LOGON IDS", 4)));
  // The pieces add up to 130 columns, the width of the matrix row below; the separator further on
  // has the same structure.
  t.push_back(ZACC_CASE(
      "matrix_heading_6",
      R"(1X,32("-"),3X,8("---",1X),3X,5("---",1X),"----",1X," ---------","  ---------    ----  ---")"));
  // 26 values: eight name words, thirteen counts, their total 13 for the second group, two reals
  // and two integers.
  t.push_back(ZACC_CASE("matrix_row",
                        R"(1X,8A4,2X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)", name,
                        it_counts, sp_counts, I(13), R(1234.565), R(98765.4321), I(28), I(3)));
  // Several fields overflow at once: 10000 in I4, 100000 in I5 and both reals, which need eleven
  // columns. Asterisks fill just the field's own width, so the columns after it stay in place.
  t.push_back(ZACC_CASE("matrix_row_overflow",
                        R"(1X,8A4,2X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)", name,
                        it_counts, V(I(10000), I(0), I(0), I(0), I(0)), I(100000), R(10000000.0),
                        R(-9999999.994), I(100000), I(10000)));
  t.push_back(ZACC_CASE("matrix_row_no_runs",
                        R"(1X,8A4,2X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)", name,
                        V(I(0), I(0), I(0), I(0), I(0), I(0), I(0), I(0)),
                        V(I(0), I(0), I(0), I(0), I(0)), I(0), R(0.0), R(0.0), I(0), I(0)));
  t.push_back(ZACC_CASE(
      "matrix_separator",
      R"(1X,32("="),3X,8("===",1X),3X,5("===",1X),"====",1X," =========","  =========    ====  ===")"));
  // I4 and 30X take the 34 columns that 8A4 and 2X take in a row, which keeps the totals under
  // their counts.
  t.push_back(ZACC_CASE("matrix_totals",
                        R"(1X,I4,30X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)", I(5),
                        it_counts, sp_counts, I(15), R(2469.13), R(197530.86), I(56), I(6)));
  t.push_back(
      ZACC_CASE("legend_split_line",
                R"("  TOTL RUNS = TOTAL INPUT TRANSLATOR (IT) AND SIMULATION"," PROGRAM")"));

  // Class analysis tables.
  t.push_back(ZACC_CASE(
      "it_class_heading",
      R"(/," THE FOLLOWING FOUR TABLES PROVIDE ADDITIONAL"," INFORMATION USEFUL FOR",/," ANALYSIS OF INPUT TRANSLATOR AND SIMULATION PROGRAM"," UTILIZATION",/,/,24X,"VESTRAFLOW INPUT TRANSLATOR RUN ANALYSIS",/,24X,40("-"),/,/,9X,"TOTAL             NO. RUNS             ",8X,"   CPU-SEC        ",/,1X,"CLASS   RUNS    AVERAGE   MAXIMUM   MINIMUM   AVERAGE   ","MAXIMUM   MINIMUM",/,1X,5("-"),3X,5("-"),3X,6(7("-"),3X))"));
  // Eight values for ten items: the line stops before the last two I7 fields, and the 3X in front
  // of them leaves no trailing blanks.
  t.push_back(ZACC_CASE("it_class_row", R"(1X,A4,3X,I6,3(3X,I7),3(2X,F8.2),2(3X,I7))", T("PCES"),
                        I(1000000), I(3), I(5), I(0), R(1.005), R(99999.995), R(0.0)));
  t.push_back(ZACC_CASE("sp_class_row", R"(1X,A4,3X,I6,3(3X,I7),3(2X,F8.2),2(3X,I7))", T("STD"),
                        I(999999), I(24), I(100), I(1), R(12.345), R(4567.891), R(0.015), I(7),
                        I(10000000)));
  t.push_back(ZACC_CASE("it_separator", R"(1X,5("-"),3X,5("-"),33X,27("-"))"));
  // The raw string needs its own delimiter, because the literal (DD:HR:MN:SEC) ends in a
  // parenthesis followed by a quote, which would close a plain one.
  t.push_back(ZACC_CASE(
      "it_total_line",
      R"~(1X,"TOTAL:",1X,I6,18X,"TOTAL CPU TIME:",I3,":",I2,":",I2,":",F5.2,1X,"(DD:HR:MN:SEC)",I7,3X,I7)~",
      I(40), I(1), I(1), I(1), R(one_day_plus - 86400.0 - 3600.0 - 60.0)));
  // 59.996 rounds to 60.00 and fits F5.2; formatting doesn't carry it into the minutes. The 1000
  // days are too wide for I3.
  t.push_back(ZACC_CASE(
      "sp_total_line",
      R"~(1X,"TOTAL:",1X,I6,18X,"TOTAL CPU TIME:",I3,":",I2,":",I2,":",F5.2,1X,"(DD:HR:MN:SEC)",I7,3X,I7)~",
      I(38), I(1000), I(0), I(0), R(59.996), I(12), I(3)));
  t.push_back(ZACC_CASE(
      "sp_class_heading",
      R"(/,/,24X,"VESTRAFLOW SIMULATION PROGRAM RUN ANALYSIS",/,24X,42("-"),/,/,9X,"TOTAL             NO. RUNS             ",8X,"   CPU-SEC        ",/,1X,"CLASS   RUNS    AVERAGE   MAXIMUM   MINIMUM   AVERAGE   ","MAXIMUM   MINIMUM     LINKS   OLDMODS",/,1X,5("-"),3X,5("-"),3X,8(7("-"),3X))"));
  t.push_back(ZACC_CASE("sp_separator", R"(1X,5("-"),3X,5("-"),33X,27("-"),2X,2(2X,7("-")))"));
  t.push_back(ZACC_CASE(
      "identifier_class_heading",
      R"(26X,"VESTRAFLOW RUN ANALYSIS",/,26X,23("-"),/,/,8X,"IT",5X,"<      IT CPU-SEC       >",2X,"SP",5X,"<      SP CPU-SEC       >",/,1X,"CLASS",2(2X,"USAGE",2X,"AVERAGE",2X,"MAXIMUM",2X,"MINIMUM"),2X,"  LINKS",2X,"OLDMODS",/,1X,5("-"),2(2X,5("-"),2X,7("-"),2X,7("-"),2X,7("-")),2X,7("-"),2X,7("-"))"));
  t.push_back(ZACC_CASE("identifier_class_row", R"(1X,A4,1X,2(2X,I5,3(1X,F8.2)),2X,I7,2X,I7)",
                        T("EDIT"), I(5), R(1.25), R(3.375), R(0.125), I(100000), R(-0.004),
                        R(100000.0), R(0.0), I(2), I(0)));
  // The values end with the first round of the group, so the second half of the row stays off the
  // line altogether.
  t.push_back(ZACC_CASE("identifier_class_row_it_only",
                        R"(1X,A4,1X,2(2X,I5,3(1X,F8.2)),2X,I7,2X,I7)", T("PROP"), I(2), R(10.5),
                        R(20.0), R(1.0)));
  // Five lines: totals between two rules, then two empty ones from the closing slashes. The ten
  // values are used up on the second line, and the lower rule is still written because it needs
  // none.
  t.push_back(ZACC_CASE(
      "identifier_totals_block",
      R"~(8X,5("-"),2X,25("-"),2X,5("-"),2X,25("-"),2X,7("-"),2X,7("-"),/,1X,"TOTAL: ",I5,2X,I3,":",I2,":",F5.2," (HR:MIN:SEC)",2X,I5,2X,I3,":",I2,":",F5.2," (HR:MIN:SEC)",2X,I7,2X,I7,/,8X,5("="),2X,25("="),2X,5("="),2X,25("="),2X,7("="),2X,7("="),/,/)~",
      I(7), I(1), I(2), R(5.5), I(4), I(25), I(1), R(1.5), I(3), I(1)));
  t.push_back(ZACC_CASE(
      "identifier_totals_block_overflow",
      R"~(8X,5("-"),2X,25("-"),2X,5("-"),2X,25("-"),2X,7("-"),2X,7("-"),/,1X,"TOTAL: ",I5,2X,I3,":",I2,":",F5.2," (HR:MIN:SEC)",2X,I5,2X,I3,":",I2,":",F5.2," (HR:MIN:SEC)",2X,I7,2X,I7,/,8X,5("="),2X,25("="),2X,5("="),2X,25("="),2X,7("="),2X,7("="),/,/)~",
      I(100000), I(1000), I(0), R(59.996), I(0), I(0), I(0), R(0.0), I(0), I(0)));

  // Run log.
  t.push_back(
      ZACC_CASE("run_log_header_1", R"(A1,25X,"VESTRAFLOW RUN LOG FOR ID: ",8A4)", C('1'), name));
  t.push_back(ZACC_CASE("run_log_header_2",
                        R"(28X,"FROM ",I2,"/",I2,"/",I4," TO ",I2,"/",I2,"/",I4)", I(3), I(5),
                        I(2004), I(4), I(30), I(2004)));
  t.push_back(
      ZACC_CASE("run_log_header_4",
                R"(23X,2("RUN",2X),"<",4X,"IT",3X,">",1X,"<",4X,"SP",3X,">",1X,"PDF NAME")"));
  t.push_back(ZACC_CASE(
      "run_log_header_5",
      R"~(4X,"DATE",8X,"TIME",3X,"CLAS",1X,"TYPE",1X,2("RC",2X,"CPU-SEC",1X),"(RUN ID)",1X,"VFRU USED",1X,"ACCOUNT NO",1X,"PROJECT-ID")~"));
  t.push_back(ZACC_CASE(
      "run_log_header_6",
      R"(1X,10("-"),3X,8("-"),2(1X,4("-")),2(1X,"--",1X,8("-")),1(1X,8("-")),1X,9("-"),1X,10("-"),1X,10("-"))"));
  // Fourteen values, shared as the start of the long line, which adds two fields of two words
  // each. -10 is too wide for I2, and 1000000.00 needs ten columns where F9.2 has nine.
  const values entry_start = V(W("03/05/2004", 3), W("14:35:07", 2), T("NEW"), T("STD"), I(0),
                               R(12.345), I(-10), R(1000000.0), W("RUN00017", 2), R(123.455));
  t.push_back(ZACC_CASE("run_log_long_1",
                        R"(1X,3A4,1X,2A4,2(1X,A4),2(1X,I2,F9.2),1(1X,2A4),F10.2,1X,2A4,3X,2A4,1X)",
                        entry_start, W("ACCT0042", 2), W("PRJ-7", 2)));
  t.push_back(ZACC_CASE("run_log_long_2", R"(2X,"  PROJECT-NAME: ",8A4,2X,"  USER-NAME: ",5A4)",
                        W("HYDROGEN PLANT REVAMP", 8), W("J. Q. PUBLIC", 5)));
  t.push_back(ZACC_CASE("run_log_short", R"(1X,3A4,1X,2A4,2(1X,A4),2(1X,I2,F9.2),1(1X,2A4),F10.2)",
                        W("12/31/1999", 3), W("23:59:59", 2), T("GARB"), T("GARB"), I(99), R(-0.5),
                        I(32), R(0.0), W("X", 2), R(0.0)));
  // The name has 41 characters, a doubled backslash being one. Eleven words carry text and nine
  // are blank, but they are values all the same, so the line runs to the full 80 name columns.
  t.push_back(ZACC_CASE("run_log_input_file", R"(2X,"  INPUT FILE NAME: ",20A4)",
                        W("C:\\CASES\\PLANT\\REVAMP\\HYDROGEN_UNIT_7.INP", 20)));
  t.push_back(ZACC_CASE(
      "run_log_closing_2",
      R"(18X,"TOTAL NO OF RUNS: ",I5,2X,",",I5," OF WHICH TERMINATED ABNORMALLY")", I(0), I(0)));
  t.push_back(ZACC_CASE("run_log_closing_3", R"(57X,"TOTAL VFRUS: ",F10.2)", R(0.0)));

  // Resource units and problem characteristics blocks.
  t.push_back(ZACC_CASE(
      "resource_heading",
      R"(/,28X,"RESOURCE UNITS (VFRU) SUMMARY",/,28X,29("-"),/,/,2(1X,"RESOURCE TYPE",2X,"USAGE",4X,"RESOURCE UNITS",5X),/,2(1X,13("-"),2X,5("-"),4X,14("-"),5X))"));
  t.push_back(ZACC_CASE("resource_row", R"(2(1X,2A4,7X,I5,9X,F9.2,5X))", W("CALCULAT", 2),
                        I(100000), R(-12.5), W("FRAKB", 2), I(0), R(1.0e7)));
  t.push_back(ZACC_CASE("resource_total", R"(/,30X,"TOTAL VFRU: ",F12.2)", R(-1234.5)));
  t.push_back(ZACC_CASE(
      "characteristics_heading",
      R"(/,/,23X,"PROBLEM CHARACTERISTICS STATISTICS",/,23X,34("-"),/,/,2(1X,"CHARACTERISTICS",9X,"AVG.",5X,"MAX.",5X,"MIN.",5X),/,2(1X,15("-"),9X,4("-"),5X,4("-"),5X,4("-"),5X))"));
  // Each label has 18 characters and takes five words: four print whole under 4A4, and the fifth
  // holds the final "S)" for A2. 100000000 has one digit too many for I8.
  t.push_back(ZACC_CASE("characteristics_row", R"(2(1X,4A4,A2,2X,I8,1X,I8,1X,I8,5X))",
                        W("PLX SIZE (INT WDS)", 5), I(1500), I(2001), I(1000),
                        W("WRK SIZE (INT WDS)", 5), I(99999999), I(100000000), I(0)));
  // The empty label still passes five blank words; without them the zeros would be taken by the
  // text fields.
  t.push_back(ZACC_CASE("characteristics_row_blank_slot", R"(2(1X,4A4,A2,2X,I8,1X,I8,1X,I8,5X))",
                        W("# OF INTERACT CHNG", 5), I(0), I(0), I(0), W("", 5), I(0), I(0), I(0)));
}

// Pseudo-random values (fixed seed) under the real and integer items, so
// that rounding is compared over many binary values, ties among them.
std::uint64_t next(std::uint64_t &state) {
  // This is the SplitMix64 generator: the state moves on by a constant and a copy of it is
  // scrambled. Unsigned arithmetic wraps around by definition, so the sequence is the same on
  // every platform.
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double random_real(std::uint64_t &state) {
  // One draw supplies everything: the lowest bit gives the sign, the next two choose the branch
  // and higher bits make the magnitude. Remainders 2 and 3 both reach the default, so about half
  // the values come from there.
  const std::uint64_t r = next(state);
  const double sign = (r & 1) ? -1.0 : 1.0;
  switch ((r >> 1) % 4) {
    case 0:  // k/16: exact binary values, many of them ties
      // Dividing by 16 is exact: k = 2 gives 0.125, a tie at two decimals, and k = 8 gives 0.5, a
      // tie at none. The largest magnitude is 2499.9375.
      return sign * static_cast<double>((r >> 8) % 40000) / 16.0;
    case 1:  // uniform in [0, 1000)
      return sign * static_cast<double>(r >> 11) * 0x1p-53 * 1000.0;
    default: {  // spread over magnitudes 1e-4 .. 1e8
      // The shift leaves 53 bits, as many as a double holds, so the conversion and the scaling by
      // 2^-53 lose nothing. The exponent runs from -4 to 8, which takes magnitudes up to about
      // 1e9.
      const double mantissa = 1.0 + static_cast<double>(r >> 11) * 0x1p-53 * 9.0;
      const int exponent = static_cast<int>((r >> 3) % 13) - 4;
      return sign * mantissa * std::pow(10.0, exponent);
    }
  }
}

void add_random_cases(std::vector<layout_case> &t) {
  std::uint64_t state = 20240501;
  // The state is captured by reference, so each call continues the sequence. Six values fill the
  // six fields of each layout below.
  auto reals = [&state] {
    values v;
    for (int n = 0; n < 6; ++n) v.push_back(R(random_real(state)));
    return v;
  };
  // The draws happen in the order of these statements. Adding, removing or moving one changes the
  // values of the cases after it, and the expected text then has to be produced again. The number
  // in the name keeps names unique, as cases are looked up by name.
  for (int n = 0; n < 25; ++n) {
    const std::string k = std::to_string(n);
    t.push_back(ZACC_CASE("random_f10_2_" + k, R"(6(1X,F10.2))", reals()));
    t.push_back(ZACC_CASE("random_f7_1_" + k, R"(6(1X,F7.1))", reals()));
    t.push_back(ZACC_CASE("random_f9_3_" + k, R"(6(1X,F9.3))", reals()));
    t.push_back(ZACC_CASE("random_f6_0_" + k, R"(6(1X,F6.0))", reals()));
    // F5.2 holds values from -9.99 to 99.99, so many draws overflow it; F24.6 in the next case is
    // wide enough for all of them.
    t.push_back(ZACC_CASE("random_f5_2_" + k, R"(6(F5.2))", reals()));
    t.push_back(ZACC_CASE("random_f24_6_" + k, R"(6(1X,F24.6))", reals()));
    values ints;
    for (int m = 0; m < 6; ++m) {
      const std::uint64_t r = next(state);
      // A right shift by 0 to 59 keeps the sign and spreads the sizes from full 64-bit numbers
      // down to -16..15, so some overflow I12 and others leave it mostly blank.
      ints.push_back(I(static_cast<std::int64_t>(r) >> (r % 60)));
    }
    t.push_back(ZACC_CASE("random_i_" + k, R"(6(1X,I12))", ints));
  }
}

}  // namespace

const std::vector<layout_case> &layout_cases() {
  // Built once, on the first call, and kept until the program ends, so references to cases and the
  // text pointers of items_of stay valid. The random cases have their own state, so new cases in
  // the other two functions leave their values alone.
  static const std::vector<layout_case> table = [] {
    std::vector<layout_case> t;
    add_notation_cases(t);
    add_report_cases(t);
    add_random_cases(t);
    return t;
  }();
  return table;
}

}  // namespace zacc::testing
