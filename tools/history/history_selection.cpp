#include "history_selection.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "common/exit_status.h"
#include "schema.h"
#include "zacc/accounting/record_fill.h"
#include "zacc/format/date_key.h"
#include "zacc/format/identifier_kinds.h"
#include "zacc/format/text_words.h"

namespace zacc::history {

namespace {

using format::full_record_size;

constexpr std::size_t frame_marker = format::marker_size;
constexpr std::size_t frame_size = selected_records::frame_size;
// The years past which a date key no longer follows the year
// (odd_dates_condition).
constexpr std::int64_t odd_year = 99999999999;

[[noreturn]] void out_of_memory(std::size_t bytes, int error) {
  throw tools::tool_error(tools::exit_status::internal,
                          "memory for the history's records (" + std::to_string(bytes >> 20) +
                              " MiB): " + std::strerror(error != 0 ? error : ENOMEM));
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

// The records without a calendar date whose date key, as the pass makes
// it of their fields, falls inside the period: those whose key follows
// their year through the index of those records by their years (the
// period's years alone), the others through theirs, by their distinct
// fields.
std::vector<place> undated_in_period(database &db, const selection_request &asked) {
  std::vector<place> found;
  if (asked.from.empty() && asked.to.empty()) return found;
  const std::int64_t lower = key_of_iso(asked.from, INT64_MIN);
  const std::int64_t upper = key_of_iso(asked.to, INT64_MAX);
  const auto inside = [&](std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t key = format::date_key(month, day, year);
    return key >= lower && key <= upper;
  };
  const auto take = [&](std::span<const value> row) {
    if (inside(row[0].i, row[1].i, row[2].i)) found.emplace_back(row[3].i, row[4].i);
  };
  const value years[] = {{value::integer, asked.from.empty() ? -odd_year : lower / 10000, 0, {}},
                         {value::integer, asked.to.empty() ? odd_year : upper / 10000, 0, {}}};
  db.each_row(undated_sql(db.kind()), years, take);
  // The others' distinct fields (short records mostly, whose fields hold
  // the same blanks), then the places of those inside.
  std::vector<std::array<std::int64_t, 3>> odd;  // year, month, day
  db.each_row(odd_dates_sql(db.kind(), true), {}, [&](std::span<const value> row) {
    if (inside(row[0].i, row[1].i, row[2].i)) odd.push_back({row[0].i, row[1].i, row[2].i});
  });
  for (const auto &f : odd) {
    const value fields[] = {{value::integer, f[0], 0, {}},
                            {value::integer, f[1], 0, {}},
                            {value::integer, f[2], 0, {}}};
    db.each_row(odd_dates_sql(db.kind()) + " AND run_year = $1 AND run_month = $2 AND run_day = $3",
                fields, take);
  }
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

// Frames of the full layout's size, one after the other in memory that
// grows by remapping (its pages move, nothing is copied), as the walk in
// place reads them. A record that fills only part of the layout gets a
// placeholder, filled in later (put).
class frame_buffer {
 public:
  frame_buffer() = default;
  ~frame_buffer() {
    if (bytes_ != nullptr) ::munmap(bytes_, reserved_);
  }
  frame_buffer(const frame_buffer &) = delete;
  frame_buffer &operator=(const frame_buffer &) = delete;

  void write(std::string_view raw) {
    const bool whole = raw.size() >= full_record_size;
    if (!whole) partial_.push_back(count_);
    is_partial_.push_back(!whole);
    unsigned char *frame = room();
    format::store_marker(static_cast<std::int32_t>(full_record_size), frame);
    if (whole) std::memcpy(frame + frame_marker, raw.data(), full_record_size);
    format::store_marker(static_cast<std::int32_t>(full_record_size),
                         frame + frame_marker + full_record_size);
    ++count_;
  }
  // Writes the records of slots[0], slots[1], ... of this buffer to `to`.
  void copy_in_order(const std::vector<std::size_t> &slots, frame_buffer &to) const {
    for (std::size_t slot : slots)
      to.write(is_partial_[slot]
                   ? std::string_view()
                   : std::string_view(reinterpret_cast<const char *>(frame_at(slot)) + frame_marker,
                                      full_record_size));
  }
  const std::vector<std::size_t> &partial() const { return partial_; }
  void put(std::size_t slot, const std::array<unsigned char, full_record_size> &bytes) {
    std::memcpy(frame_at(slot) + frame_marker, bytes.data(), bytes.size());
  }
  std::size_t count() const { return count_; }
  // The mapping, handed over: its bytes and their room, to be unmapped by
  // the taker.
  unsigned char *release(std::size_t &reserved) {
    reserved = reserved_;
    reserved_ = 0;
    return std::exchange(bytes_, nullptr);
  }

 private:
  unsigned char *frame_at(std::size_t slot) const { return bytes_ + slot * frame_size; }
  // The next frame's bytes, the mapping grown when it is full.
  unsigned char *room() {
    const std::size_t need = (count_ + 1) * frame_size;
    if (need > reserved_) grow(need);
    return frame_at(count_);
  }
  void grow(std::size_t need) {
    std::size_t size = std::max<std::size_t>(reserved_ * 2, std::size_t{64} << 20);
    while (size < need) size *= 2;
    void *p = bytes_ == nullptr ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                : ::mremap(bytes_, reserved_, size, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) out_of_memory(size, errno);
    // Large pages: a fault fills 2 MiB rather than 4 KiB.
    ::madvise(p, size, MADV_HUGEPAGE);
    bytes_ = static_cast<unsigned char *>(p);
    reserved_ = size;
  }

  unsigned char *bytes_ = nullptr;
  std::size_t reserved_ = 0;
  std::size_t count_ = 0;
  std::vector<std::size_t> partial_;
  std::vector<bool> is_partial_;
};

}  // namespace

std::string undated_sql(dialect d) {
  // SQLite, without statistics, would take the date's index (and read the
  // rows) rather than the one that holds what is asked.
  return std::string("SELECT run_year, run_month, run_day, source_id, record_offset FROM runs") +
         (d == dialect::sqlite ? " INDEXED BY runs_undated" : "") +
         " WHERE run_date IS NULL AND run_year BETWEEN $1 AND $2 AND run_month BETWEEN 0 AND 99 "
         "AND run_day BETWEEN 0 AND 99";
}

std::string odd_dates_sql(dialect d, bool distinct) {
  const std::string from = std::string(" FROM runs") +
                           (d == dialect::sqlite ? " INDEXED BY runs_odd_dates" : "") + " WHERE " +
                           odd_dates_condition();
  if (distinct)
    return "SELECT run_year, run_month, run_day" + from + " GROUP BY run_year, run_month, run_day";
  return "SELECT run_year, run_month, run_day, source_id, record_offset" + from;
}

std::string rowid_span_sql(const selection_request &asked) {
  std::vector<std::string> params;
  return "SELECT min(rowid), max(rowid), count(*) FROM runs WHERE " +
         period_condition(asked, params);
}

std::string selection_sql(const selection_request &asked, std::vector<std::string> &params,
                          bool rowid_span) {
  if (rowid_span) {
    const std::string period = period_condition(asked, params);
    const std::size_t n = params.size();
    // SQLite numbers its $ parameters in the order they first come.
    return "SELECT source_id, record_offset, record_length, raw FROM runs NOT INDEXED WHERE " +
           period + " AND rowid BETWEEN $" + std::to_string(n + 1) + " AND $" +
           std::to_string(n + 2);
  }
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

selection_plan::selection_plan(database &db, const selection_request &asked) {
  sql = selection_sql(asked, texts);
  for (const std::string &t : texts) params.push_back({value::text, 0, 0, t});
  // A period's rows of SQLite, when they lie together in the table (loads
  // in the order of time): read in the table's order over their span, no
  // seek from the index for each.
  if (db.kind() == dialect::sqlite && asked.filters.empty() &&
      !(asked.from.empty() && asked.to.empty())) {
    const result span = db.query(rowid_span_sql(asked), params);
    const auto &r = span.rows.at(0);
    if (r[0].kind == value::integer && r[1].i - r[0].i + 1 <= 2 * r[2].i) {
      const std::int64_t first = r[0].i, last = r[1].i;
      texts.clear();
      params.clear();
      sql = selection_sql(asked, texts, true);
      for (const std::string &t : texts) params.push_back({value::text, 0, 0, t});
      params.push_back({value::integer, first, 0, {}});
      params.push_back({value::integer, last, 0, {}});
    }
  }
  const std::vector<place> undated = undated_in_period(db, asked);
  std::optional<place> first;
  if (!asked.filters.empty() && asked.project_rule) {
    first = first_of_period(db, asked, undated);
    params[params.size() - 2] = {value::integer, first ? first->first : -1, 0, {}};
    params[params.size() - 1] = {value::integer, first ? first->second : -1, 0, {}};
  }

  // The undated records of the period that the filters keep: few, held,
  // and put in their places among the others.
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
}

streamed_records::streamed_records(database &db, const selection_request &asked)
    : db_(db), plan_(db, asked), rows_(db.open_rows(plan_.sql, plan_.params)) {}

bool streamed_records::next(std::span<const unsigned char> &record) {
  if (!rows_) return false;
  if (!row_pending_ && !rows_ended_) {
    rows_ended_ = !rows_->next(row_);
    row_pending_ = !rows_ended_;
  }
  place at;
  std::string_view raw;
  const bool extra_first =
      next_extra_ < plan_.extra.size() &&
      (!row_pending_ || plan_.extra[next_extra_].at < place{row_[0].i, row_[1].i});
  if (extra_first) {
    at = plan_.extra[next_extra_].at;
    raw = plan_.extra[next_extra_++].raw;
  } else if (row_pending_) {
    at = {row_[0].i, row_[1].i};
    raw = row_[3].s;
    row_pending_ = false;
  } else {
    return false;
  }
  if (records_ > 0 && !(last_ < at)) {
    out_of_order_ = true;
    return false;
  }
  last_ = at;
  ++records_;
  if (raw.size() >= full_record_size) {
    record = {reinterpret_cast<const unsigned char *>(raw.data()), full_record_size};
  } else {
    // The buffer the records before it leave, as the file's pass has it.
    filled_ = filled(db_, at.first, at.second);
    record = filled_;
  }
  return true;
}

selected_records::selected_records(database &db, const selection_request &asked) {
  const selection_plan plan(db, asked);
  const std::vector<selection_plan::held> &extra = plan.extra;
  const std::string &sql = plan.sql;
  const std::vector<value> &params = plan.params;

  // The rows come in the index's order, which is mostly the files' (runs
  // are written as they end): they are framed as they come, and put in
  // file order afterwards only when they were not.
  std::vector<place> order;  // of the records framed, by their slot
  auto records = std::make_unique<frame_buffer>();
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
  if (!std::is_sorted(order.begin(), order.end())) {
    std::vector<std::size_t> slots(order.size());
    for (std::size_t k = 0; k < slots.size(); ++k) slots[k] = k;
    std::sort(slots.begin(), slots.end(),
              [&](std::size_t x, std::size_t y) { return order[x] < order[y]; });
    auto sorted = std::make_unique<frame_buffer>();
    records->copy_in_order(slots, *sorted);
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
  records_ = records->count();
  frames_ = records->release(reserved_);
}

selected_records::~selected_records() {
  if (frames_ != nullptr) ::munmap(frames_, reserved_);
}

}  // namespace zacc::history
