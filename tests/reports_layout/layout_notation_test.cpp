// Reading of the notation: what a layout is rejected for, and what shape a
// well-formed one compiles to.
#include <gtest/gtest.h>

#include <string_view>

#include "reports/layout.h"

namespace zacc::reports {
namespace {

using layout_detail::layout_error;
using layout_detail::measure;

// Rejection happens while compiling: these hold as constant expressions.
static_assert(layout_error("1X,") != nullptr);
// A null result means the layout is accepted; otherwise it is the reason as text. As
// static_assert, a wrong answer here stops the build.
static_assert(layout_error(R"(1X,8A4,2X,8(I4),F10.2)") == nullptr);
// I4 takes one value and the repeated A4 two; 1X takes none.
static_assert(layout_of<"1X,I4,2(A4)">().value_count() == 3);

struct malformed_case {
  std::string_view layout;
  std::string_view error;
};

// Some rows settle which reason is given when two could apply: "1X,)" is a missing item, not an
// unmatched parenthesis. In "99(999X),I1" each number is acceptable and only the product, 98901
// blanks, is too large. In the second unterminated literal, the doubled quote counts as a
// character, so nothing closes it.
constexpr malformed_case malformed[] = {
    {"1X,", "missing item after comma"},
    {"1X,,I4", "missing item after comma"},
    {",1X", "missing item"},
    {"2(,1X)", "missing item"},
    {"1X,)", "missing item after comma"},
    {"5", "missing item after count"},
    {R"("abc)", "unterminated literal"},
    {R"("a"")", "unterminated literal"},
    {R"(3"ab")", "repeat count before a literal"},
    {"X", "X needs a count"},
    {"0X", "zero count or width"},
    {"I0", "zero count or width"},
    {"0(I2)", "zero count or width"},
    {"I", "missing width"},
    {"A,1X", "missing width"},
    {"F.2", "missing width"},
    {"F5", "missing decimals"},
    {"F5.", "missing decimals"},
    {"F5.100", "too many decimals"},
    {"10000X", "number too large"},
    {"99(999X),I1", "too many blanks in a row"},
    {"2(1X", "unclosed group"},
    {"2(1X,2(I2)", "unclosed group"},
    {"1X)", "unmatched ')'"},
    {"2(1X))", "unmatched ')'"},
    {"1X I4", "missing comma"},
    {R"("a""b"1X)", "missing comma"},
    {"F5.2.1", "missing comma"},
    {"E10.3", "unknown item"},
    {"T5", "unknown item"},
};

TEST(LayoutNotation, RejectsMalformedLayoutsWithTheirReason) {
  for (const auto &[layout, error] : malformed) {
    // The null check must come first, since a string_view can't be made from a null pointer. The
    // string_view then makes the comparison one of text and not of addresses.
    const char *got = layout_error(layout);
    ASSERT_NE(got, nullptr) << layout;
    EXPECT_EQ(std::string_view(got), error) << layout;
  }
}

// Lines are the slashes after repetition plus one, so an empty layout still has one line. The
// width is that of the widest line, not a sum: 2(1X,"A",I4) is twice six columns, and 1X,I4,3X is
// five.
struct shape_case {
  std::string_view layout;
  std::uint32_t values, lines, max_width;
};

// Widths where the reports fix them: the matrix row is 130 columns, the run
// log line ends with PROJECT-ID in column 95, the class rows with OLDMODS in
// 94 and 92. Blanks of a trailing nX never count.
constexpr shape_case shapes[] = {
    {"", 0, 1, 0},
    {"1X", 0, 1, 0},
    {"/", 0, 2, 0},
    {"/,/", 0, 3, 0},
    {"3/", 0, 4, 0},
    {"1X,I4,3X", 1, 1, 5},
    {R"(2(1X,"A",I4))", 2, 1, 12},
    {"8A4,A10", 9, 1, 42},
    {R"(1X,8A4,2X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)", 26, 1, 130},
    {R"(1X,I4,30X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)", 19, 1, 130},
    {R"(1X,3A4,1X,2A4,2(1X,A4),2(1X,I2,F9.2),1(1X,2A4),F10.2,1X,2A4,3X,2A4,1X)", 18, 1, 95},
    {R"(1X,3A4,1X,2A4,2(1X,A4),2(1X,I2,F9.2),1(1X,2A4),F10.2)", 14, 1, 75},
    {R"(1X,A4,3X,I6,3(3X,I7),3(2X,F8.2),2(3X,I7))", 10, 1, 94},
    {R"(1X,A4,1X,2(2X,I5,3(1X,F8.2)),2X,I7,2X,I7)", 11, 1, 92},
    {R"(2(1X,4A4,A2,2X,I8,1X,I8,1X,I8,5X))", 16, 1, 99},
    {R"(2(1X,2A4,7X,I5,9X,F9.2,5X))", 8, 1, 83},
    {R"(/,28X,"RESOURCE UNITS (VFRU) SUMMARY",/,28X,29("-"),/,/,2(1X,"RESOURCE TYPE",2X,"USAGE",4X,"RESOURCE UNITS",5X),/,2(1X,13("-"),2X,5("-"),4X,14("-"),5X))",
     0, 6, 83},
    {R"(/,/,23X,"PROBLEM CHARACTERISTICS STATISTICS",/,23X,34("-"),/,/,2(1X,"CHARACTERISTICS",9X,"AVG.",5X,"MAX.",5X,"MIN.",5X),/,2(1X,15("-"),9X,4("-"),5X,4("-"),5X,4("-"),5X))",
     0, 7, 99},
    {R"~(8X,5("-"),2X,25("-"),2X,5("-"),2X,25("-"),2X,7("-"),2X,7("-"),/,1X,"TOTAL: ",I5,2X,I3,":",I2,":",F5.2," (HR:MIN:SEC)",2X,I5,2X,I3,":",I2,":",F5.2," (HR:MIN:SEC)",2X,I7,2X,I7,/,8X,5("="),2X,25("="),2X,5("="),2X,25("="),2X,7("="),2X,7("="),/,/)~",
     10, 5, 92},
    {R"~(1X,"TOTAL:",1X,I6,18X,"TOTAL CPU TIME:",I3,":",I2,":",I2,":",F5.2,1X,"(DD:HR:MN:SEC)",I7,3X,I7)~",
     7, 1, 94},
};

TEST(LayoutNotation, CompilesToTheShapeOfItsLines) {
  for (const shape_case &c : shapes) {
    const layout_detail::layout_shape s = measure(c.layout);
    // The reason is streamed only if the check fails, so it is not null at that point. A rejected
    // layout ends the test here, before its counts are compared.
    ASSERT_EQ(s.error, nullptr) << c.layout << ": " << s.error;
    EXPECT_EQ(s.values, c.values) << c.layout;
    EXPECT_EQ(s.lines, c.lines) << c.layout;
    EXPECT_EQ(s.max_width, c.max_width) << c.layout;
  }
}

TEST(LayoutNotation, LiteralRunsWithTheirBlanksBecomeOneCopy) {
  // A heading line is a single step; values split the runs between them.
  constexpr auto heading = layout_of<
      R"(1X,32("-"),3X,8("---",1X),3X,5("---",1X),"----",1X," ---------","  ---------    ----  ---")">();
  // The size is asserted before the first step is read, as an empty list would have none. Its
  // width must equal the whole line, which shows that the nX blanks and the repeated literals were
  // merged into it.
  ASSERT_EQ(heading.ops().size(), 1u);
  EXPECT_EQ(heading.ops()[0].width, heading.max_line_width());
  constexpr auto group = layout_of<R"(2(1X,"A",I4),3X,/)">();
  // 1X merges with the "A" after it, while the 3X before the slash has nothing after it on its
  // line and so adds no step.
  EXPECT_EQ(group.ops().size(), 5u);  // " A", I4, " A", I4, end of line
}

}  // namespace
}  // namespace zacc::reports
