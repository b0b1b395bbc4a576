#include "history_selection.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/exit_status.h"
#include "common/framing_writer.h"
#include "zacc/accounting/record_fill.h"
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

// The period: through the run_date index; a record whose fields make no
// calendar date has none there, and its date key is tested by the pass.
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
  return "((" + range + ") OR run_date IS NULL)";
}

std::string filter_condition(const selection_request &asked, std::vector<std::string> &params) {
  std::string all;
  for (const auto &[kind, names] : asked.filters) {
    std::string in;
    for (const std::string &n : names) {
      params.push_back(column_text(kind, n));
      in += (in.empty() ? "$" : ", $") + std::to_string(params.size());
    }
    all += (all.empty() ? "" : " AND ") + column_of(kind) + " IN (" + in + ")";
  }
  return all;
}

// The first record of the period in file order.
std::optional<std::pair<std::int64_t, std::int64_t>> first_of_period(
    database &db, const selection_request &asked) {
  std::vector<std::string> texts;
  const std::string period = period_condition(asked, texts);
  std::vector<value> params;
  for (const std::string &t : texts) params.push_back({value::text, 0, 0, t});
  const result r = db.query("SELECT source_id, record_offset FROM runs" +
                                (period.empty() ? "" : " WHERE " + period) +
                                " ORDER BY source_id, record_offset LIMIT 1",
                            params);
  if (r.rows.empty()) return std::nullopt;
  return std::pair{r.rows[0][0].i, r.rows[0][1].i};
}

// The record at `offset` of `source` as the fill rule leaves the buffer:
// the records before it back to the last that fills every field (or the
// file's start), taken in order.
std::array<unsigned char, full_record_size> filled(database &db, std::int64_t source,
                                                   std::int64_t offset) {
  std::vector<std::string> chain;  // the record first, then those before it
  std::int64_t before = offset + 1;
  for (bool complete = false; !complete;) {
    const value params[] = {{value::integer, source, 0, {}}, {value::integer, before, 0, {}}};
    int rows = 0;
    db.each_row(
        "SELECT record_offset, raw FROM runs WHERE source_id = $1 AND record_offset < $2 "
        "ORDER BY record_offset DESC LIMIT 32",
        params, [&](std::span<const value> row) {
          ++rows;
          if (complete) return;
          chain.emplace_back(row[1].s);
          before = row[0].i;
          complete = chain.back().size() >= full_record_size;
        });
    if (rows < 32) break;  // the file's start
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

}  // namespace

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
  // Ordered by expressions, so that no planner walks the whole table in
  // key order to spare itself the sort of the rows selected.
  return "SELECT source_id, record_offset, record_length, raw FROM runs" +
         (where.empty() ? "" : " WHERE " + where) + " ORDER BY +source_id, +record_offset";
}

selected_records::selected_records(database &db, const selection_request &asked) {
  std::vector<std::string> texts;
  const std::string sql = selection_sql(asked, texts);
  std::vector<value> params;
  for (const std::string &t : texts) params.push_back({value::text, 0, 0, t});
  if (!asked.filters.empty() && asked.project_rule) {
    const auto first = first_of_period(db, asked);
    params[params.size() - 2] = {value::integer, first ? first->first : -1, 0, {}};
    params[params.size() - 1] = {value::integer, first ? first->second : -1, 0, {}};
  }

  std::string error;
  file_ = os::create_unnamed_temporary(error);
  if (!file_.valid())
    throw tools::tool_error(tools::exit_status::internal,
                            "a temporary file for the history's records: " + error);
  std::FILE *out = os::stream_on(file_, error);
  if (!out)
    throw tools::tool_error(tools::exit_status::internal,
                            "a temporary file for the history's records: " + error);
  std::vector<char> buffer(1 << 20);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  tools::framing_writer writer(out);
  int failed = 0;
  const auto note = [&](bool ok) {
    if (!ok && failed == 0) failed = errno != 0 ? errno : EIO;
  };
  // Records that fill only part of the layout are written in a second
  // step, once the rows are read: a placeholder first.
  std::vector<std::pair<std::int64_t, std::int64_t>> partial;  // source, offset
  std::vector<std::int64_t> partial_at;                        // their index in the file
  static const std::array<unsigned char, full_record_size> placeholder{};
  try {
    db.each_row(sql, params, [&](std::span<const value> row) {
      const std::string_view raw = row[3].s;
      if (raw.size() >= full_record_size) {
        if (failed == 0)
          note(writer.write(
              {reinterpret_cast<const unsigned char *>(raw.data()), full_record_size}));
      } else {
        partial.emplace_back(row[0].i, row[1].i);
        partial_at.push_back(records_);
        if (failed == 0) note(writer.write(placeholder));
      }
      ++records_;
    });
    note(std::fflush(out) == 0);
  } catch (...) {
    std::fclose(out);
    throw;
  }
  note(std::fclose(out) == 0);
  if (failed != 0) temporary_failed(file_.path(), failed);
  for (std::size_t k = 0; k < partial.size(); ++k) {
    const auto bytes = filled(db, partial[k].first, partial[k].second);
    const auto at =
        static_cast<off_t>(static_cast<std::size_t>(partial_at[k]) * frame_size + frame_marker);
    if (::pwrite(file_.get(), bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
      temporary_failed(file_.path(), errno);
  }
  path_ = "/dev/fd/" + std::to_string(static_cast<long long>(file_.get()));
}

}  // namespace zacc::history
