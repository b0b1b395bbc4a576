// The writer as the report sections use it: item lists, line counts and
// widths over the case table, and no allocation once the buffer has grown.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "reports/layout.h"
#include "reports_layout/layout_cases.h"
#include "support/memory_host.h"
#include "zacc/format/text_words.h"

namespace {
std::atomic<long> allocations{0};
}

// Counts every allocation of the test binary. (GCC takes the free() of
// memory from a replaced operator new for a mismatch.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace zacc::reports {
namespace {

class null_output final : public report_output {
 public:
  bool write_line(std::int32_t, std::string_view line) override {
    chars += line.size();
    return true;
  }
  char carriage_control() const override { return '1'; }
  std::size_t chars = 0;
};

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
    for (int k = 0; k < 14; ++k) items.add(n + k);
    items.add(12.5 * static_cast<double>(n)).add(-0.125).add(n).add(std::int64_t{3});
    writer.write(out, 1, matrix_row, items);
  };
  row(0);  // grows the buffer
  const long before = allocations.load();
  for (std::int64_t n = 0; n < 1000; ++n) row(n);
  EXPECT_EQ(allocations.load(), before);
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
  items.add(short{-3}).add(7u).add(2.5).add_text(words, 3).add_char('1');
  const auto v = items.items();
  ASSERT_EQ(v.size(), 7u);
  EXPECT_EQ(v[0].k, item::kind::integer);
  EXPECT_EQ(v[0].i, -3);
  EXPECT_EQ(v[1].i, 7);
  EXPECT_EQ(v[2].k, item::kind::real);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(v[3 + n].k, item::kind::text);
    EXPECT_EQ(v[3 + n].t, words + 8 * n);  // no copy of the words
  }
  EXPECT_EQ(v[6].k, item::kind::character);
  EXPECT_EQ(v[6].c, '1');
}

TEST(LayoutWriter, WriteWithoutItemsStopsAtTheFirstValueItem) {
  testing::memory_output out;
  line_writer writer;
  writer.write(out, 2, input_file_line);
  writer.write(out, 2, layout_of<R"(" A",/,/,"B",I3,"C")">());
  EXPECT_EQ(out.lines_of(2), (std::vector<std::string>{"    INPUT FILE NAME: ", " A", "", "B"}));
}

}  // namespace
}  // namespace zacc::reports
