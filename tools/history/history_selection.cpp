#include "history_selection.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "common/exit_status.h"
#include "common/framing_writer.h"
#include "zacc/accounting/record_fill.h"
#include "zacc/format/date_key.h"
#include "zacc/format/identifier_kinds.h"
#include "zacc/format/text_words.h"

namespace zacc::history {

namespace {

namespace os = tools::os;
using format::full_record_size;

constexpr std::size_t frame_marker = 4;  // bytes of each length marker
constexpr std::size_t frame_size = full_record_size + 2 * frame_marker;

[[noreturn]] void temporary_failed(const std::string &where, int error) {
  throw tools::tool_error(tools::exit_status::internal,
                          "a temporary file for the history's records (in " + where +
                              "): " + std::strerror(error != 0 ? error : EIO));
}

// A name as its column holds it: the words it compares as, decoded.
std::string column_text(std::int64_t kind, const std::string &name) {
  const std::int64_t width = format::identifier_kind_of(kind).width;
  std::vector<unsigned char> words(static_cast<std::size_t>(width) * format::text_word_size);
  for (std::size_t at = 0; at < words.size(); at += format::text_word_size)
    std::memcpy(words.data() + at, &format::blank_word, format::text_word_size);
  format::encode_text(name, words);
  std::string text;
  append_words_text(text, words);
  return text;
}

std::string column_of(std::int64_t kind) {
  return std::string(format::full_layout[format::identifier_kind_of(kind).field].name);
}

// The period's dates, through the run_date index. A record whose fields
// make no calendar date has none there: those are found apart
// (undated_in_period).
std::string period_condition(const selection_request &asked, std::vector<std::string> &params) {
  if (asked.from.empty() && asked.to.empty()) return {};
  std::string range;
  if (!asked.from.empty()) {
    params.push_back(asked.from);
    range = "run_date >= $" + std::to_string(params.size());
  }
  if (!asked.to.empty()) {
    params.push_back(asked.to);
    range += (range.empty() ? "" : " AND ") + std::string("run_date <= $") +
             std::to_string(params.size());
  }
  return "(" + range + ")";
}

std::int64_t key_of_iso(const std::string &iso, std::int64_t open) {
  if (iso.empty()) return open;
  return std::stoll(iso.substr(0, 4)) * 10000 + std::stoll(iso.substr(5, 2)) * 100 +
         std::stoll(iso.substr(8, 2));
}

using place = std::pair<std::int64_t, std::int64_t>;  // source_id, record_offset

// The records without a calendar date whose date key, as the pass makes
// it of their fields, falls inside the period: through the index of those
// records alone, which holds what it takes.
std::vector<place> undated_in_period(database &db, const selection_request &asked) {
  std::vector<place> found;
  if (asked.from.empty() && asked.to.empty()) return found;
  const std::int64_t lower = key_of_iso(asked.from, INT64_MIN);
  const std::int64_t upper = key_of_iso(asked.to, INT64_MAX);
  db.each_row(undated_sql(db.kind()), {}, [&](std::span<const value> row) {
    const std::int64_t key = format::date_key(row[1].i, row[2].i, row[0].i);
    if (key >= lower && key <= upper) found.emplace_back(row[3].i, row[4].i);
  });
  std::sort(found.begin(), found.end());
  return found;
}

// `before`: parameters that come before these.
std::string filter_condition(const selection_request &asked, std::vector<std::string> &params,
                             std::size_t before = 0) {
  std::string all;
  for (const auto &[kind, names] : asked.filters) {
    std::string in;
    for (const std::string &n : names) {
      params.push_back(column_text(kind, n));
      in += (in.empty() ? "$" : ", $") + std::to_string(before + params.size());
    }
    all += (all.empty() ? "" : " AND ") + column_of(kind) + " IN (" + in + ")";
  }
  return all;
}

// The first record of the period in file order, of those with a date
// and `undated`.
std::optional<place> first_of_period(database &db, const selection_request &asked,
                                     const std::vector<place> &undated) {
  std::vector<std::string> texts;
  const std::string period = period_condition(asked, texts);
  std::vector<value> params;
  for (const std::string &t : texts) params.push_back({value::text, 0, 0, t});
  const result r = db.query("SELECT source_id, record_offset FROM runs" +
                                (period.empty() ? "" : " WHERE " + period) +
                                " ORDER BY source_id, record_offset LIMIT 1",
                            params);
  std::optional<place> first;
  if (!r.rows.empty()) first = place{r.rows[0][0].i, r.rows[0][1].i};
  if (!undated.empty() && (!first || undated.front() < *first)) first = undated.front();
  return first;
}

// The record at `offset` of `source` as the fill rule leaves the buffer:
// the records before it back to the last that fills every field, taken in
// order. A pass over the files reads them as one, in the order they were
// loaded (as zacc-report --db reads them): at a file's start the chain
// goes on into the file before it.
std::array<unsigned char, full_record_size> filled(database &db, std::int64_t source,
                                                   std::int64_t offset) {
  std::vector<std::string> chain;  // the record first, then those before it
  std::int64_t before = offset + 1;
  bool complete = false;
  while (!complete) {
    // Mostly the record before is whole: a few rows at a time, more after.
    for (std::int64_t limit = 2; !complete; limit *= 4) {
      const value params[] = {{value::integer, source, 0, {}},
                              {value::integer, before, 0, {}},
                              {value::integer, limit, 0, {}}};
      std::int64_t rows = 0;
      db.each_row(
          "SELECT record_offset, raw FROM runs WHERE source_id = $1 AND record_offset < $2 "
          "ORDER BY record_offset DESC LIMIT $3",
          params, [&](std::span<const value> row) {
            ++rows;
            if (complete) return;
            chain.emplace_back(row[1].s);
            before = row[0].i;
            complete = chain.back().size() >= full_record_size;
          });
      if (rows < limit) break;  // the file's start
    }
    if (complete) break;
    const value at{value::integer, source, 0, {}};
    const result r = db.query("SELECT max(source_id) FROM sources WHERE source_id < $1", {&at, 1});
    if (r.rows.empty() || r.rows[0][0].kind != value::integer) break;  // the first file
    source = r.rows[0][0].i;
    before = INT64_MAX;
  }
  accounting::record_fill fill;
  std::array<unsigned char, full_record_size> out{};
  for (auto r = chain.rbegin(); r != chain.rend(); ++r) {
    const auto buffer = fill.take(reinterpret_cast<const unsigned char *>(r->data()),
                                  static_cast<std::int64_t>(r->size()));
    if (r + 1 == chain.rend()) std::memcpy(out.data(), buffer.data(), full_record_size);
  }
  return out;
}

// Records written in the full layout's size, framed, to a file without a
// name in the directory for temporary files: a record that fills only part
// of the layout gets a placeholder, filled in later (put).
class temporary_records {
 public:
  temporary_records() {
    std::string error;
    file_ = os::create_unnamed_temporary(error);
    if (!file_.valid())
      throw tools::tool_error(tools::exit_status::internal,
                              "a temporary file for the history's records: " + error);
    out_ = os::stream_on(file_, error);
    if (!out_)
      throw tools::tool_error(
          tools::exit_status::internal,
          "a temporary file for the history's records (in " + file_.path() + "): " + error);
    std::setvbuf(out_, buffer_.data(), _IOFBF, buffer_.size());
    writer_ = std::make_unique<tools::framing_writer>(out_);
  }
  ~temporary_records() {
    if (out_) std::fclose(out_);
  }
  temporary_records(const temporary_records &) = delete;
  temporary_records &operator=(const temporary_records &) = delete;

  void write(std::string_view raw) {
    static const std::array<unsigned char, full_record_size> placeholder{};
    const bool whole = raw.size() >= full_record_size;
    if (!whole) partial_.push_back(count_);
    is_partial_.push_back(!whole);
    ++count_;
    if (failed_ != 0) return;
    note(writer_->write(
        whole ? std::span<const unsigned char>(reinterpret_cast<const unsigned char *>(raw.data()),
                                               full_record_size)
              : std::span<const unsigned char>(placeholder)));
  }
  void finish() {
    note(std::fflush(out_) == 0);
    note(std::fclose(out_) == 0);
    out_ = nullptr;
    if (failed_ != 0) temporary_failed(file_.path(), failed_);
  }
  // Writes the records of slots[0], slots[1], ... of this finished file to
  // `to`.
  void copy_in_order(const std::vector<std::size_t> &slots, temporary_records &to) const {
    const std::size_t size = count_ * frame_size;
    if (size == 0) return;
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file_.get(), 0);
    if (map == MAP_FAILED) temporary_failed(file_.path(), errno);
    const auto *bytes = static_cast<const char *>(map);
    for (std::size_t slot : slots)
      to.write(is_partial_[slot]
                   ? std::string_view()
                   : std::string_view(bytes + slot * frame_size + frame_marker, full_record_size));
    ::munmap(map, size);
  }
  const std::vector<std::size_t> &partial() const { return partial_; }
  void put(std::size_t slot, const std::array<unsigned char, full_record_size> &bytes) {
    const auto at = static_cast<off_t>(slot * frame_size + frame_marker);
    if (::pwrite(file_.get(), bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
      temporary_failed(file_.path(), errno);
  }
  os::file_handle release() { return std::move(file_); }

 private:
  void note(bool ok) {
    if (!ok && failed_ == 0) failed_ = errno != 0 ? errno : EIO;
  }

  os::file_handle file_;
  std::FILE *out_ = nullptr;
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
  std::unique_ptr<tools::framing_writer> writer_;
  std::size_t count_ = 0;
  std::vector<std::size_t> partial_;
  std::vector<bool> is_partial_;
  int failed_ = 0;  // the first write's errno
};

}  // namespace

std::string undated_sql(dialect d) {
  // SQLite, without statistics, would take the date's index (and read the
  // rows) rather than the one that holds what is asked.
  return std::string("SELECT run_year, run_month, run_day, source_id, record_offset FROM runs") +
         (d == dialect::sqlite ? " INDEXED BY runs_undated" : "") + " WHERE run_date IS NULL";
}

std::string selection_sql(const selection_request &asked, std::vector<std::string> &params) {
  const std::string period = period_condition(asked, params);
  std::string filters = filter_condition(asked, params);
  if (!filters.empty() && asked.project_rule) {
    params.push_back("");  // placeholders of the first record's place
    params.push_back("");
    filters = "(" + filters + " OR (source_id = $" + std::to_string(params.size() - 1) +
              " AND record_offset = $" + std::to_string(params.size()) + "))";
  }
  std::string where = period;
  if (!filters.empty()) where += (where.empty() ? "" : " AND ") + filters;
  // In no order: a planner that had to give them in file order might walk
  // the whole table in key order to spare itself a sort.
  return "SELECT source_id, record_offset, record_length, raw FROM runs" +
         (where.empty() ? "" : " WHERE " + where);
}

selected_records::selected_records(database &db, const selection_request &asked) {
  std::vector<std::string> texts;
  const std::string sql = selection_sql(asked, texts);
  std::vector<value> params;
  for (const std::string &t : texts) params.push_back({value::text, 0, 0, t});
  const std::vector<place> undated = undated_in_period(db, asked);
  std::optional<place> first;
  if (!asked.filters.empty() && asked.project_rule) {
    first = first_of_period(db, asked, undated);
    params[params.size() - 2] = {value::integer, first ? first->first : -1, 0, {}};
    params[params.size() - 1] = {value::integer, first ? first->second : -1, 0, {}};
  }

  // The undated records of the period that the filters keep: few, held,
  // and put in their places among the others.
  struct held {
    place at;
    std::string raw;
  };
  std::vector<held> extra;
  std::vector<std::string> filter_texts;
  const std::string filters = filter_condition(asked, filter_texts);
  for (const place &p : undated) {
    std::vector<value> row_params = {{value::integer, p.first, 0, {}},
                                     {value::integer, p.second, 0, {}}};
    std::string one = "SELECT raw FROM runs WHERE source_id = $1 AND record_offset = $2";
    std::vector<std::string> shifted;  // the filter's parameters, after the place's
    if (!filters.empty() && !(first && *first == p)) {
      one += " AND " + filter_condition(asked, shifted, 2);
      for (const std::string &t : shifted) row_params.push_back({value::text, 0, 0, t});
    }
    db.each_row(one, row_params, [&](std::span<const value> row) {
      extra.push_back({p, std::string(row[0].s)});
    });
  }

  // The rows come in the index's order, which is mostly the files' (runs
  // are written as they end): they are written as they come, and put in
  // file order afterwards only when they were not.
  std::vector<place> order;  // of the records written, by their slot
  auto records = std::make_unique<temporary_records>();
  std::size_t next_extra = 0;
  const auto put = [&](place at, std::string_view raw) {
    records->write(raw);
    order.push_back(at);
  };
  db.each_row(sql, params, [&](std::span<const value> row) {
    const place at{row[0].i, row[1].i};
    for (; next_extra < extra.size() && extra[next_extra].at < at; ++next_extra)
      put(extra[next_extra].at, extra[next_extra].raw);
    put(at, row[3].s);
  });
  for (; next_extra < extra.size(); ++next_extra) put(extra[next_extra].at, extra[next_extra].raw);
  records->finish();
  if (!std::is_sorted(order.begin(), order.end())) {
    std::vector<std::size_t> slots(order.size());
    for (std::size_t k = 0; k < slots.size(); ++k) slots[k] = k;
    std::sort(slots.begin(), slots.end(),
              [&](std::size_t x, std::size_t y) { return order[x] < order[y]; });
    auto sorted = std::make_unique<temporary_records>();
    records->copy_in_order(slots, *sorted);
    sorted->finish();
    std::vector<place> sorted_order(order.size());
    for (std::size_t k = 0; k < slots.size(); ++k) sorted_order[k] = order[slots[k]];
    order = std::move(sorted_order);
    records = std::move(sorted);
  }
  // A record that fills part of the layout has a placeholder: the buffer
  // the records before it leave goes there.
  for (std::size_t k : records->partial()) {
    const auto bytes = filled(db, order[k].first, order[k].second);
    records->put(k, bytes);
  }
  records_ = static_cast<std::int64_t>(order.size());
  file_ = records->release();
  path_ = "/dev/fd/" + std::to_string(static_cast<long long>(file_.get()));
}

}  // namespace zacc::history
