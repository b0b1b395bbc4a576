// The floor of the every-account report: the frames walked as floor_walk
// walks them, every record put to its account's section (accounts in the
// order they first appear), and the lines that a run puts in the reports
// written with hand-written integer and fixed-point formatting: the run
// log's lines (a long or short line, the project and user names, the input
// file name) with its page headers, the record-number or garbage line of
// the diagnostic listing, the garbage line of the progress listing, and
// each account's opening and closing lines. The statistics blocks are left
// out. The sections go to standard output, the detail report's first, then
// the diagnostic and the progress listings.
//
//   floor_format [--unordered] FILE [THREADS]
//
// With --unordered an account's lines go out whenever 16 KiB of them are
// ready, so that the output is not grouped by account: the formatting
// without the cost of holding the sections until the end.
//
// Every line of a run is byte for byte the report's (on one thread; with
// threads each range numbers its records and breaks its pages from its own
// start, which moves the page headers and the record numbers but not the
// work). Prints the lines and bytes on standard error.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "floor_file.h"
#include "stats/tables.h"
#include "zacc/format/run_class.h"
#include "zacc/format/text_words.h"

namespace {

using namespace zacc::format;

constexpr std::int64_t page_length = 60;
constexpr std::int64_t header_lines = 6;
constexpr std::int64_t lines_per_record = 3;
constexpr std::int64_t abnormal_return_code = 32;
constexpr double log_vfru_limit = 1.0e7;

// A growing buffer written through a pointer.
struct text_buffer {
  char *data = nullptr;
  std::size_t size = 0, capacity = 0;

  text_buffer() = default;
  text_buffer(const text_buffer &) = delete;
  text_buffer &operator=(const text_buffer &) = delete;
  ~text_buffer() { std::free(data); }

  // Room for `n` more bytes at end().
  char *room(std::size_t n) {
    if (capacity - size < n) {
      capacity = std::max(capacity * 2, size + n + 4096);
      data = static_cast<char *>(std::realloc(data, capacity));
      if (!data) floor_bench::fail("out of memory");
    }
    return data + size;
  }
  void append(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    size += s.size();
  }
};

// ---- the hand-written formatting ---------------------------------------

char *copy(char *at, std::string_view s) {
  std::memcpy(at, s.data(), s.size());
  return at + s.size();
}
char *blanks(char *at, std::size_t n) {
  std::memset(at, ' ', n);
  return at + n;
}
// Aw of k words: the first w characters of each word (w <= 8).
char *words(char *at, const unsigned char *w, std::size_t k, std::size_t width = 4) {
  for (std::size_t i = 0; i < k; ++i) std::memcpy(at + i * width, w + i * 8, width);
  return at + k * width;
}

// Iw: right-aligned, asterisks when too wide.
char *integer(char *at, std::size_t width, std::int64_t v) {
  char digits[24];
  char *d = digits + sizeof digits;
  const bool neg = v < 0;
  std::uint64_t m = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  do {
    *--d = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (neg) *--d = '-';
  const auto n = static_cast<std::size_t>(digits + sizeof digits - d);
  if (n > width) {
    std::memset(at, '*', width);
  } else {
    blanks(at, width - n);
    std::memcpy(at + width - n, d, n);
  }
  return at + width;
}

// Fw.2: the exact binary value rounded to hundredths, ties to even; a
// value below 1 drops its 0 only when that alone makes it fit.
char *fixed2(char *at, std::size_t width, double v) {
  const double a = std::fabs(v);
  if (!(a < 9007199254740992.0)) {  // 2^53, NaN, infinities: not in these files
    char text[400];
    const int n = std::snprintf(text, sizeof text, "%.2f", v);
    if (n < 0 || static_cast<std::size_t>(n) > width) {
      std::memset(at, '*', width);
    } else {
      blanks(at, width - static_cast<std::size_t>(n));
      std::memcpy(at + width - static_cast<std::size_t>(n), text, static_cast<std::size_t>(n));
    }
    return at + width;
  }
  const auto bits = std::bit_cast<std::uint64_t>(a);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased = static_cast<int>(bits >> 52);
  int e = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  std::uint64_t q;
  if (e >= 0) {
    q = (m << e) * 100;
  } else if (-e >= 64) {
    q = 0;
  } else {
    const std::uint64_t n = m * 100;
    q = n >> -e;
    const std::uint64_t rest = n - (q << -e), half = std::uint64_t{1} << (-e - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  char digits[32];
  char *d = digits + sizeof digits;
  *--d = static_cast<char>('0' + q % 10);
  *--d = static_cast<char>('0' + q / 10 % 10);
  *--d = '.';
  std::uint64_t whole = q / 100;
  const bool zero = whole == 0;
  do {
    *--d = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (std::signbit(v)) *--d = '-';
  auto n = static_cast<std::size_t>(digits + sizeof digits - d);
  if (n > width && zero && n - 1 <= width) {  // "-.05": the 0 left out
    d[1] = d[0];
    ++d;
    --n;
  }
  if (n > width) {
    std::memset(at, '*', width);
  } else {
    blanks(at, width - n);
    std::memcpy(at + width - n, d, n);
  }
  return at + width;
}

// ---- a run's fields ------------------------------------------------------

// The record as the record buffer holds it: a full record in place; a
// shorter one's fields over the record before it.
struct run_view {
  const unsigned char *bytes;  // the record
  std::size_t length;
  const unsigned char *previous;  // the last full record before it

  const unsigned char *at(full_field f) const {
    const field &d = full_layout[f];
    if (length >= full_record_size) return bytes + d.offset;
    if (!is_short()) return length >= d.offset + d.size ? bytes + d.offset : previous + d.offset;
    switch (f) {
      case f_logon_id: return short_field_at(s_logon_id, d);
      case f_date_text: return short_field_at(s_date_text, d);
      case f_time_text: return short_field_at(s_time_text, d);
      default: return length >= d.offset + d.size ? bytes + d.offset : previous + d.offset;
    }
  }
  bool is_short() const {
    return length < full_record_size && integer_raw(f_record_kind) != full_record_kind;
  }
  std::int64_t integer(full_field f) const {
    std::int64_t v;
    std::memcpy(&v, at(f), sizeof v);
    return v;
  }
  double real(full_field f) const {
    double v;
    std::memcpy(&v, at(f), sizeof v);
    return v;
  }

 private:
  std::int64_t integer_raw(full_field f) const {
    const field &d = full_layout[f];
    std::int64_t v;
    std::memcpy(&v, length >= d.offset + d.size ? bytes + d.offset : previous + d.offset, sizeof v);
    return v;
  }
  const unsigned char *short_field_at(short_field s, const field &d) const {
    const field &sd = short_layout[s];
    if (length >= sd.offset + sd.size) return bytes + sd.offset;
    return length >= d.offset + d.size ? bytes + d.offset : previous + d.offset;
  }
};

// ---- an account's sections -----------------------------------------------

struct account_section {
  unsigned char name[16];
  std::int64_t lines_on_page = header_lines;
  std::int64_t runs = 0, abnormal = 0;
  double vfru = 0.0;
  text_buffer detail, diagnostic, progress;
  std::size_t opened[3] = {};  // bytes of the opening lines in each
  std::size_t lines = 0, opening_lines = 0;
};

void run_log_header(text_buffer &out, const unsigned char *name) {
  char *const start = out.room(1024);
  char *at = start;
  at = copy(at, "1");
  at = blanks(at, 25);
  at = copy(at, "VESTRAFLOW RUN LOG FOR ID: ");
  at = words(at, name, 2);
  at = blanks(at, 24);
  at = copy(at, "\n                            FROM  0/ 0/   0 TO  0/ 0/   0\n\n");
  at = copy(at, "                       RUN  RUN  <    IT   > <    SP   > PDF NAME\n");
  at = copy(at,
            "    DATE        TIME   CLAS TYPE RC  CPU-SEC RC  CPU-SEC (RUN ID) VFRU USED ACCOUNT "
            "NO PROJECT-ID\n");
  at = copy(at,
            " ----------   -------- ---- ---- -- -------- -- -------- -------- --------- "
            "---------- ----------\n");
  out.size += static_cast<std::size_t>(at - start);
}

void opening(account_section &s, std::size_t position) {
  for (text_buffer *b : {&s.diagnostic, &s.progress}) {
    char *const start = b->room(256);
    char *at = copy(start, "\n     PROCESSING ID NO ");
    at = integer(at, 3, static_cast<std::int64_t>(position));
    at = copy(at, " NAME = ");
    at = words(at, s.name, 2);
    at = blanks(at, 24);
    *at++ = '\n';
    b->size += static_cast<std::size_t>(at - start);
  }
  run_log_header(s.detail, s.name);
  s.opened[0] = s.detail.size;
  s.opened[1] = s.diagnostic.size;
  s.opened[2] = s.progress.size;
  s.lines += 10;
  s.opening_lines = 10;
}

void closing(account_section &s) {
  for (text_buffer *b : {&s.diagnostic, &s.progress}) {
    char *const start = b->room(256);
    char *at = copy(start, "     WITH ");
    at = integer(at, 6, s.runs);
    at = copy(at, " TOTAL RUNS,");
    at = integer(at, 6, s.abnormal);
    at = copy(at, " OF WHICH TERMINATED ABNORMALLY\n");
    b->size += static_cast<std::size_t>(at - start);
  }
  char *const start = s.detail.room(256);
  char *at = copy(start, "\n                  TOTAL NO OF RUNS: ");
  at = integer(at, 5, s.runs);
  at = copy(at, "  ,");
  at = integer(at, 5, s.abnormal);
  at = copy(at, " OF WHICH TERMINATED ABNORMALLY\n");
  at = blanks(at, 57);
  at = copy(at, "TOTAL VFRUS: ");
  at = fixed2(at, 10, s.vfru);
  *at++ = '\n';
  s.detail.size += static_cast<std::size_t>(at - start);
  s.lines += 5;
}

// A record that matched: a page header when the page is full (every
// record counts three lines), and a full record's lines as a run;
// `number` is its record number.
void put_record(account_section &s, const run_view &r, std::int64_t number) {
  s.lines_on_page += lines_per_record;
  if (s.lines_on_page > page_length) {
    run_log_header(s.detail, s.name);
    s.lines_on_page = header_lines;
    s.lines += header_lines;
  }
  if (r.is_short()) return;
  const std::int64_t edit_flag = r.integer(f_edit_flag);
  const int class_number = classify_run(r.integer(f_run_type_code), edit_flag);
  const std::int64_t it_ran = r.integer(f_it_ran), sp_ran = r.integer(f_sp_ran);
  const std::int64_t it_rc = r.integer(f_it_return_code), sp_rc = r.integer(f_sp_return_code);
  // An abnormal simulation step's units do not count, nor print.
  const double vfru = sp_rc == abnormal_return_code ? 0.0 : r.real(f_vfru_used);
  ++s.runs;
  if (class_number != no_class && ((it_ran != 0 && it_rc == abnormal_return_code) ||
                                   (sp_ran != 0 && sp_rc == abnormal_return_code)))
    ++s.abnormal;
  if (vfru < log_vfru_limit) s.vfru += vfru;

  if (class_number == no_class) {
    for (text_buffer *b : {&s.diagnostic, &s.progress}) {
      char *const start = b->room(128);
      char *at = copy(start, "     POSSIBLE GARBAGE RECORD, RECORD NUMBER IS ");
      at = integer(at, 5, number);
      at = copy(at, ", IRN IS ");
      at = integer(at, 5, class_number);
      *at++ = '\n';
      b->size += static_cast<std::size_t>(at - start);
    }
    s.lines += 2;
  } else {
    char *const start = s.diagnostic.room(64);
    char *at = copy(start, "     RECORD NUMBER ");
    at = integer(at, 5, number);
    *at++ = '\n';
    s.diagnostic.size += static_cast<std::size_t>(at - start);
    s.lines += 1;
  }

  const std::size_t kind = edit_flag == 0 || edit_flag == 1 ? static_cast<std::size_t>(edit_flag)
                                                            : zacc::stats::garbage_kind;
  char *const start = s.detail.room(512);
  char *at = start;
  *at++ = ' ';
  at = words(at, r.at(f_date_text), 3);
  *at++ = ' ';
  at = words(at, r.at(f_time_text), 2);
  *at++ = ' ';
  at = words(at, reinterpret_cast<const unsigned char *>(zacc::stats::kind_words[kind].data()), 1);
  *at++ = ' ';
  at = words(at,
             reinterpret_cast<const unsigned char *>(
                 zacc::stats::class_words[static_cast<std::size_t>(class_number)].data()),
             1);
  *at++ = ' ';
  at = integer(at, 2, it_rc);
  at = fixed2(at, 9, r.real(f_it_cpu_seconds));
  *at++ = ' ';
  at = integer(at, 2, sp_rc);
  at = fixed2(at, 9, r.real(f_sp_cpu_seconds));
  *at++ = ' ';
  at = words(at, r.at(f_run_id), 2);
  at = fixed2(at, 10, vfru);
  if (it_ran == 1 || sp_ran == 1) {
    *at++ = ' ';
    at = words(at, r.at(f_account_no), 2);
    at = blanks(at, 3);
    at = words(at, r.at(f_project_id), 2);
    at = copy(at, "\n    PROJECT-NAME: ");
    at = words(at, r.at(f_project_name), 8);
    at = copy(at, "    USER-NAME: ");
    at = words(at, r.at(f_user_name), 5);
    ++s.lines;
  }
  at = copy(at, "\n    INPUT FILE NAME: ");
  at = words(at, r.at(f_input_file_name), 20);
  *at++ = '\n';
  s.lines += 2;
  s.detail.size += static_cast<std::size_t>(at - start);
}

// ---- the accounts of a range ---------------------------------------------

// Accounts by their 16 bytes, open addressing; sections in first-seen order.
class account_table {
 public:
  account_table() : slots_(4096, -1) {}
  account_table(const account_table &) = delete;
  account_table &operator=(const account_table &) = delete;
  ~account_table() {
    for (account_section *s : sections_) delete s;
  }
  // The account's section, made when `make` and it has none; null when
  // not made.
  account_section *find(const unsigned char *name, bool make = true) {
    std::uint64_t w[2];
    std::memcpy(w, name, 16);
    std::size_t h = static_cast<std::size_t>((w[0] * 0x9E3779B97F4A7C15ULL) ^ w[1]);
    for (;; ++h) {
      int &slot = slots_[h & (slots_.size() - 1)];
      if (slot < 0) {
        if (!make) return nullptr;
        if (sections_.size() * 2 >= slots_.size()) {
          grow();
          return find(name);
        }
        slot = static_cast<int>(sections_.size());
        sections_.push_back(new account_section{});
        std::memcpy(sections_.back()->name, name, 16);
        return sections_.back();
      }
      if (std::memcmp(sections_[static_cast<std::size_t>(slot)]->name, name, 16) == 0)
        return sections_[static_cast<std::size_t>(slot)];
    }
  }
  std::vector<account_section *> &sections() { return sections_; }

 private:
  void grow() {
    slots_.assign(slots_.size() * 2, -1);
    std::vector<account_section *> old;
    old.swap(sections_);
    for (account_section *s : old) {
      find(s->name);
      delete sections_.back();
      sections_.back() = s;
    }
  }
  std::vector<int> slots_;
  std::vector<account_section *> sections_;
};

struct range_state {
  account_table accounts;
  const unsigned char *previous = nullptr;  // the last full record
  std::int64_t number = 0;                  // records so far
};

std::atomic<std::size_t> bytes_written{0};

void write_all(const char *data, std::size_t size) {
  bytes_written += size;
  while (size > 0) {
    const ssize_t n = ::write(1, data, size);
    if (n <= 0) floor_bench::fail("cannot write the output");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const bool unordered = argc > 1 && std::strcmp(argv[1], "--unordered") == 0;
  if (unordered) {
    --argc;
    ++argv;
  }
  if (argc < 2) floor_bench::fail("usage: floor_format [--unordered] FILE [THREADS]");
  const int threads = floor_bench::threads_argument(argc, argv, 2);
  constexpr std::size_t piece = std::size_t{16} << 10;
  const floor_bench::mapped_file file(argv[1]);
  const auto data = file.bytes();
  const auto ranges = floor_bench::cut_ranges(data, threads);
  std::vector<range_state> states(ranges.size());
  floor_bench::walk_ranges(
      data, ranges, threads, [&](std::size_t k, const unsigned char *p, std::size_t n) {
        range_state &st = states[k];
        static const unsigned char zeros[full_record_size] = {};
        // The fields a run prints lie on nine of a record's cache lines:
        // asked for a record ahead, they arrive while this one is written.
        if (n >= full_record_size && p + 2 * n < data.data() + data.size())
          for (std::size_t at : {0, 64, 128, 192, 256, 320, 384, 768, 832})
            __builtin_prefetch(p + n + 8 + at);
        const run_view r{p, n, st.previous ? st.previous : zeros};
        if (n >= full_record_size) st.previous = p;
        // The identifiers are the full records' accounts: a short record
        // whose bytes there are not one of them matches none.
        account_section *s = st.accounts.find(r.at(f_account_no), !r.is_short());
        ++st.number;
        if (!s) return;
        if (s->lines == 0) opening(*s, st.accounts.sections().size());
        put_record(*s, r, st.number);
        if (unordered && s->detail.size >= piece) {
          for (text_buffer *b : {&s->detail, &s->diagnostic, &s->progress}) {
            write_all(b->data, b->size);
            b->size = 0;
          }
        }
      });

  // Sections in order of first appearance over the ranges; each account's
  // lines of the ranges one after another, its opening lines from the
  // first part only.
  std::vector<std::vector<account_section *>> by_account;
  std::map<std::string, std::size_t> index_of;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    for (account_section *s : states[k].accounts.sections()) {
      const auto [it, added] = index_of.try_emplace(
          std::string(reinterpret_cast<const char *>(s->name), 16), by_account.size());
      if (added) by_account.emplace_back();
      by_account[it->second].push_back(s);
    }
  }
  for (auto &parts : by_account) {
    account_section &last = *parts.back();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      last.runs += parts[i]->runs;
      last.abnormal += parts[i]->abnormal;
    }
    double vfru = 0.0;  // in file order
    for (account_section *s : parts) vfru += s->vfru;
    last.vfru = vfru;
    closing(last);
  }
  std::size_t lines = 0;
  for (int report = 0; report < 3; ++report) {
    for (auto &parts : by_account) {
      for (std::size_t i = 0; i < parts.size(); ++i) {
        const account_section &s = *parts[i];
        const text_buffer &b = report == 0 ? s.detail : report == 1 ? s.diagnostic : s.progress;
        const std::size_t from = i == 0 || unordered ? 0 : s.opened[report];
        write_all(b.data + from, b.size - from);
      }
    }
  }
  for (auto &parts : by_account)
    for (std::size_t i = 0; i < parts.size(); ++i)
      lines += parts[i]->lines - (i == 0 ? 0 : parts[i]->opening_lines);
  std::fprintf(stderr, "%zu lines, %zu bytes\n", lines, bytes_written.load());
  return 0;
}
