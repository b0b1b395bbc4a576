// The writer as the report sections use it: item lists, line counts and
// widths over the case table, and no allocation once the buffer has grown.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "reports/layout.h"
#include "reports/report_context.h"
#include "reports_layout/layout_cases.h"
#include "support/memory_host.h"
#include "zacc/format/text_words.h"

namespace {
// Drives line_writer and report_context with small layouts and item lists, and checks the text,
// widths, overflow counts and allocations that result. The replaced global operator new adds to
// this counter for the whole binary, so a test reads it before and after a stretch of work and
// compares the two. Other tests write into an output that records lines or overflow notes by unit
// number, and read them back from there.
std::atomic<long> allocations{0};
}

// Counts every allocation of the test binary. (GCC takes the free() of
// memory from a replaced operator new for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failed allocation here. Asking for one byte
  // instead gives the non-null pointer operator new has to return.
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both forms of delete must go to free, because the memory comes from malloc above.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace zacc::reports {
namespace {

// Keeps only a character count, so the output adds no allocation of its own while the writer is
// measured.
class null_output final : public report_output {
 public:
  bool write_line(std::int32_t, std::string_view line) override {
    chars += line.size();
    return true;
  }
  char carriage_control() const override { return '1'; }
  std::size_t chars = 0;
};

// One row takes 26 values: 8 text words, 14 integers, 2 reals and 2 integers. Its width is
// 1+32+2+32+3+20+5+1+10+1+10+3+5+1+4 = 130, the figure the test below multiplies by.
constexpr auto matrix_row =
    layout_of<R"(1X,8A4,2X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)">();
constexpr auto input_file_line = layout_of<R"(2X,"  INPUT FILE NAME: ",20A4)">();

TEST(LayoutWriter, AllocatesNothingOnceTheBufferHasGrown) {
  static constexpr auto name = format::make_text_words<8>("SMITHJOHN");
  null_output out;
  line_writer writer;
  auto row = [&](std::int64_t n) {
    item_list items;
    items.add_text(name.data(), 8);
    // Fourteen integers fill 8(I4), 5(I4) and the I5 after them.
    for (int k = 0; k < 14; ++k) items.add(n + k);
    items.add(12.5 * static_cast<double>(n)).add(-0.125).add(n).add(std::int64_t{3});
    writer.write(out, 1, matrix_row, items);
  };
  row(0);  // grows the buffer
  // Read after the first row, so what the buffer needed to grow is left out. The item list is
  // built anew in each row, so its storage is measured too.
  const long before = allocations.load();
  for (std::int64_t n = 0; n < 1000; ++n) row(n);
  EXPECT_EQ(allocations.load(), before);
  // 1001 rows are the one that grew the buffer and the 1000 measured ones.
  EXPECT_EQ(out.chars, 1001u * 130u);
}

TEST(LayoutWriter, WrittenLinesHaveTheCompiledCountAndWidth) {
  line_writer writer;
  for (const testing::layout_case &c : testing::layout_cases()) {
    testing::memory_output out;
    writer.write(out, 3, c.layout, testing::items_of(c));
    const auto lines = out.lines_of(3);
    for (const auto &line : lines) EXPECT_LE(line.size(), c.layout.max_line_width()) << c.name;
    if (c.values.size() < c.layout.value_count()) continue;  // stopped early
    EXPECT_EQ(lines.size(), c.layout.line_count()) << c.name;
  }
}

TEST(LayoutWriter, ItemListKeepsKindsAndPointsAtTheWords) {
  const char words[] = "ABCD    EFGH    IJKL    ";
  item_list items;
  // add_text makes one item per 8-byte word, so the list holds 1+1+1+3+1 = 7 items.
  items.add(short{-3}).add(7u).add(2.5).add_text(words, 3).add_char('1');
  const auto v = items.items();
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0].k, item::kind::integer);
  EXPECT_EQ(v[0].i, -3);
  EXPECT_EQ(v[1].i, 7);
  EXPECT_EQ(v[2].k, item::kind::real);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(v[3 + n].k, item::kind::text);
    // The pointers themselves are compared, so the caller's words must outlive the list.
    EXPECT_EQ(v[3 + n].t, words + 8 * n);  // no copy of the words
  }
  EXPECT_EQ(v[6].k, item::kind::character);
  EXPECT_EQ(v[6].c, '1');
}

TEST(LayoutWriter, WriteWithoutItemsStopsAtTheFirstValueItem) {
  testing::memory_output out;
  line_writer writer;
  writer.write(out, 2, input_file_line);
  // Each slash ends a line, so the second one yields an empty line. Output stops at I3 for want of
  // a value, and "C" after it is not written.
  writer.write(out, 2, layout_of<R"(" A",/,/,"B",I3,"C")">());
  EXPECT_EQ(out.lines_of(2), (std::vector<std::string>{"    INPUT FILE NAME: ", " A", "", "B"}));
}

// A layout of text alone written as a gather (one pointer per kAw item)
// gives the lines of the same layout written from an item per word.
std::vector<std::string> gathered_and_itemised(layout_view l,
                                               const std::vector<const char *> &words,
                                               std::vector<std::string> &itemised) {
  // Each kAw item's words laid end to end, as a record's text field has them.
  std::vector<std::string> groups(l.text_groups());
  std::size_t n = 0;
  item_list items;
  for (const auto &o : l.ops()) {
    if (o.kind != layout_detail::op_kind::alpha) continue;
    groups[o.group].append(words[n], 8);
    items.add_text(words[n++], 1);
  }
  std::vector<const void *> pointers;
  for (const std::string &g : groups) pointers.push_back(g.data());
  testing::memory_output by_items, by_gather;
  line_writer writer;
  writer.write(by_items, 1, l, items);
  EXPECT_TRUE(writer.write_text(by_gather, 1, l, pointers));
  itemised = by_items.lines_of(1);
  return by_gather.lines_of(1);
}

TEST(LayoutWriter, TextAloneWrittenAsAGatherGivesTheSameLines) {
  static constexpr const char *words[] = {"ABCDabcd", "EFGH    ", "I\nJK    ", "LMNOPQRS",
                                          "T       ", "UVWXyz12", "        ",  "345678!?"};
  std::vector<const char *> many;
  for (int k = 0; k < 40; ++k) many.push_back(words[k % 8]);
  // Widths below, at and above a word, blanks before a value, lines ended
  // by "/", repeated groups (each repetition an item of its own), and the
  // run log's two layouts of text alone.
  const layout_view cases[] = {
      layout_of<R"(2X,"  INPUT FILE NAME: ",20A4)">(),
      layout_of<R"(2X,"  PROJECT-NAME: ",8A4,2X,"  USER-NAME: ",5A4)">(),
      layout_of<R"(A1,"|",A4,"|",A8,"|",A10,"|",3X,2A12)">(),
      layout_of<R"("AB",/,3X,3A4,/,/,2A2,"Z")">(),
      layout_of<R"(2(1X,A4),3(2X,2A3),1X)">(),
      layout_of<R"(A4)">(),
  };
  for (const layout_view &l : cases) {
    ASSERT_TRUE(l.text_only());
    std::vector<std::string> itemised;
    const std::vector<std::string> gathered = gathered_and_itemised(l, many, itemised);
    EXPECT_EQ(gathered, itemised);
    EXPECT_EQ(gathered.size(), l.line_count());
  }
  // Layouts with another value item, or none, have no gather.
  EXPECT_FALSE((layout_of<R"(A4,I2)">().text_only()));
  EXPECT_FALSE((layout_of<R"("TEXT ONLY")">().text_only()));
  EXPECT_EQ((layout_of<R"(2(A4,1X),8A4)">().text_groups()), 3u);
}

// A number too wide for its field prints as asterisks and is counted, once
// per field; one that just fits (sign, dropped zero) is not.
struct overflow_case {
  const char *what;
  std::int64_t integer;  // for I4
  double real;           // for F6.2
  std::uint32_t overflowed;
};

class LayoutOverflow : public ::testing::TestWithParam<overflow_case> {};

TEST_P(LayoutOverflow, CountsEveryFieldWrittenAsAsterisks) {
  const overflow_case &c = GetParam();
  testing::memory_output out;
  line_writer writer;
  item_list items;
  items.add(c.integer).add(c.real);
  writer.write(out, 1, layout_of<R"(I4,F6.2)">(), items);
  ASSERT_EQ(out.lines_of(1).size(), 1u);
  const std::string line = out.lines_of(1)[0];
  // Counts the starred fields from the text itself, I4 in columns 0 to 3 and F6.2 in 4 to 9, as a
  // check on the writer's own count.
  const std::uint32_t starred = (line.substr(0, 4) == "****") + (line.substr(4, 6) == "******");
  EXPECT_EQ(writer.overflowed(), c.overflowed) << line;
  EXPECT_EQ(starred, c.overflowed) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutOverflow,
    ::testing::Values(overflow_case{"both fit", 9999, 999.99, 0},
                      overflow_case{"negative integer fits", -999, -99.99, 0},
                      overflow_case{"zero dropped to fit", 0, -0.5, 0},
                      overflow_case{"integer one digit too many", 10000, 1.0, 1},
                      overflow_case{"negative integer too wide", -1000, 1.0, 1},
                      overflow_case{"real rounds up past the width", 1, 999.995, 1},
                      overflow_case{"both too wide", 123456789012, 1.0e12, 2},
                      overflow_case{"infinity too wide", 1,
                                    -std::numeric_limits<double>::infinity(), 0},
                      overflow_case{"huge real", 1, 1.0e300, 1}),
    [](const ::testing::TestParamInfo<overflow_case> &i) {
      // Test names may hold only letters, digits and underscores, so "both fit" becomes
      // "both_fit". The cast matters because isalnum is undefined for negative char values.
      std::string name = i.param.what;
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The context tells its output how many numbers of a line overflowed, on
// the line's unit.
TEST(LayoutOverflow, ContextTellsTheOutputPerLine) {
  struct counting_output final : report_output {
    bool write_line(std::int32_t, std::string_view) override { return true; }
    char carriage_control() const override { return '1'; }
    void note_overflow(std::int32_t unit, std::int64_t fields) override {
      notes.emplace_back(unit, fields);
    }
    std::vector<std::pair<std::int32_t, std::int64_t>> notes;
  } out;
  report_context ctx(out, report_units{}, header_values{});
  constexpr auto three = layout_of<R"(I2,1X,I2,1X,F4.1)">();
  item_list fits, two;
  fits.add(12).add(-1).add(9.5);
  two.add(123).add(5).add(99.99);
  ctx.write(7, three, fits);
  ctx.write(8, three, two);
  // 123 does not fit I2, and 99.99 rounds to 100.0, five characters for F4.1, so unit 8 gets one
  // note of 2 fields. The line on unit 7 fits and gives no note at all, not a note of 0.
  EXPECT_EQ(out.notes, (std::vector<std::pair<std::int32_t, std::int64_t>>{{8, 2}}));
}

}  // namespace
}  // namespace zacc::reports
