// Lines per second of the layout engine for the busiest report lines: the
// summary-matrix row, the long-form run-log line and the input file name
// line (from items and as a gather), written to an output that discards
// them. items_per_second is lines per second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "reports/layout.h"
#include "zacc/format/text_words.h"

namespace {

using namespace zacc::reports;

// Stands in for a real report output, so the benchmarks time layout and item handling without any
// I/O.
class null_output final : public report_output {
 public:
  bool write_line(std::int32_t, std::string_view line) override {
    // Makes the compiler treat the line's address as used, so the work of producing it is not
    // dropped as dead code.
    benchmark::DoNotOptimize(line.data());
    return true;
  }
  char carriage_control() const override { return '1'; }
};

// As constexpr objects the layouts are built at compile time, so turning the format text into a
// layout is never part of the timing.
constexpr auto matrix_row =
    layout_of<R"(1X,8A4,2X,8(I4),3X,5(I4),I5,1X,F10.2,1X,F10.2,3X,I5,1X,I4)">();
constexpr auto run_log_long =
    layout_of<R"(1X,3A4,1X,2A4,2(1X,A4),2(1X,I2,F9.2),1(1X,2A4),F10.2,1X,2A4,3X,2A4,1X)">();

constexpr auto input_file_line = layout_of<R"~(2X,"  INPUT FILE NAME: ",20A4)~">();

constexpr auto name = zacc::format::make_text_words<8>("SMITHJOHNDOE");
constexpr auto file_name = zacc::format::make_text_words<20>("/home/aadams0/runs/case99993.inp");
constexpr auto date = zacc::format::make_text_words<3>("03/05/2004");
constexpr auto time_words = zacc::format::make_text_words<2>("14:35:07");
constexpr auto kind_word = zacc::format::make_text_words<1>("NEW");
constexpr auto class_word = zacc::format::make_text_words<1>("STD");
constexpr auto run_id = zacc::format::make_text_words<2>("RUN00017");
constexpr auto account = zacc::format::make_text_words<2>("ACCT0042");
constexpr auto project = zacc::format::make_text_words<2>("PRJ-7");

// Values of the rows, made beforehand so that the loop measures the writes:
// counts of one to four digits, amounts of four to seven.
struct matrix_values {
  std::int64_t counts[14];
  double vfru, cpu;
  std::int64_t runs, abnormal;
};

// The seed is fixed, so every run measures the same 1024 rows and results stay comparable.
std::array<matrix_values, 1024> make_matrix_values() {
  std::array<matrix_values, 1024> rows{};
  std::uint64_t x = 12345;
  auto next = [&x](std::uint64_t bound) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the upper 31 bits, since the low bits of such a generator repeat in short
    // cycles. Bounds must therefore stay below 2^31.
    return static_cast<std::int64_t>((x >> 33) % bound);
  };
  for (auto &r : rows) {
    // The inner draw of 0 to 3 picks a bound of 2, 32, 512 or 8192, so counts reach at most 8191
    // and fit I4.
    for (auto &c : r.counts) c = next(std::uint64_t{1} << (4 * next(4) + 1));
    r.vfru = static_cast<double>(next(100000000)) / 100.0;
    r.cpu = static_cast<double>(next(10000000)) / 7.0;
    r.runs = next(5000);
    r.abnormal = next(20);
  }
  return rows;
}

void matrix_rows(benchmark::State &state) {
  // Static because the library may call this function several times while settling the iteration
  // count; the table is built once, outside the timed loop.
  static const auto rows = make_matrix_values();
  null_output out;
  line_writer writer;
  std::size_t n = 0;
  for (auto _ : state) {
    const matrix_values &r = rows[n++ % rows.size()];
    // Filling the list is inside the loop, so its cost counts towards each line. Items must follow
    // the order of the layout's fields: 8 words, 14 counts, two amounts, two counts.
    item_list items;
    items.add_text(name.data(), 8);
    for (std::int64_t c : r.counts) items.add(c);  // 8 IT, 5 SP classes, TOT
    items.add(r.vfru).add(r.cpu).add(r.runs).add(r.abnormal);
    writer.write(out, 1, matrix_row, items);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(matrix_rows);

void run_log_lines(benchmark::State &state) {
  null_output out;
  line_writer writer;
  std::int64_t n = 0;
  for (auto _ : state) {
    item_list items;
    // The remainders vary the values yet keep them within their fields: n % 20 and n % 33 fit I2,
    // and the second amount peaks at 456.789 + 388 = 844.789, within F9.2.
    items.add_text(date.data(), 3)
        .add_text(time_words.data(), 2)
        .add_text(kind_word.data(), 1)
        .add_text(class_word.data(), 1)
        .add(n % 20)
        .add(12.345 + static_cast<double>(n % 1000) * 0.01)
        .add(n % 33)
        .add(456.789 + static_cast<double>(n % 777) * 0.5)
        .add_text(run_id.data(), 2)
        .add(3.25 * static_cast<double>(n % 400))
        .add_text(account.data(), 2)
        .add_text(project.data(), 2);
    writer.write(out, 1, run_log_long, items);
    ++n;
  }
  // Each iteration writes one line, so iterations equal lines.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(run_log_lines);

// The input file name line, a layout of text alone: from an item per word,
// and as the run log writes it, a gather from the field's first word.
void input_file_items(benchmark::State &state) {
  null_output out;
  line_writer writer;
  for (auto _ : state) {
    item_list items;
    items.add_text(file_name.data(), 20);
    writer.write(out, 1, input_file_line, items);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(input_file_items);

void input_file_gather(benchmark::State &state) {
  null_output out;
  line_writer writer;
  const void *const groups[] = {file_name.data()};
  for (auto _ : state) writer.write_text(out, 1, input_file_line, groups);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(input_file_gather);

}  // namespace
