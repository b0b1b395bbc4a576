#include "history_load.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <ctime>

#include "row_maker.h"
#include "schema.h"
#include "zacc/threads/thread_group.h"

namespace zacc::history {

namespace {

using cause = database_error::cause;

value integer(std::int64_t v) { return {value::integer, v, 0, {}}; }
value integer(std::uint64_t v) { return integer(static_cast<std::int64_t>(v)); }
value text(std::string_view s) { return {value::text, 0, 0, s}; }

std::string utc_now() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::int64_t next_number(database &db, const std::string &sql) {
  const result r = db.query(sql);
  return r.rows.empty() || r.rows[0][0].kind != value::integer ? 1 : r.rows[0][0].i + 1;
}

// content_hash of a span's first bytes, worked out ahead on a thread of
// its own over the whole span, its state kept at every step of `stride`
// bytes: up_to(n) goes on from the last kept state before n. Without a
// thread, up_to hashes then.
class ahead_hash {
 public:
  static constexpr std::size_t stride = std::size_t{1} << 20;  // a multiple of 8

  ahead_hash(std::span<const unsigned char> bytes, std::uint64_t start)
      : bytes_(bytes), start_(start), states_(bytes.size() / stride + 1) {
    started_ = thread_.start([this] {
      std::uint64_t h = start_;
      states_[0] = h;
      for (std::size_t k = 1; k < states_.size(); ++k) {
        if (stop_.load(std::memory_order_relaxed)) return;
        h = content_hash(bytes_.subspan((k - 1) * stride, stride), h);
        states_[k] = h;
        done_.store(k, std::memory_order_release);
      }
    });
  }
  ~ahead_hash() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
  }
  ahead_hash(const ahead_hash &) = delete;
  ahead_hash &operator=(const ahead_hash &) = delete;

  // The hash of the first n bytes (n a multiple of 8, at most the span's).
  std::uint64_t up_to(std::size_t n) {
    std::size_t k = 0;
    std::uint64_t h = start_;
    if (started_) {
      stop_.store(true, std::memory_order_relaxed);  // what it has not done is done here
      thread_.join();
      k = std::min(n / stride, done_.load(std::memory_order_acquire));
      h = states_[k];
    }
    return content_hash(bytes_.subspan(k * stride, n - k * stride), h);
  }

 private:
  std::span<const unsigned char> bytes_;
  std::uint64_t start_;
  std::vector<std::uint64_t> states_;  // [k]: of the first k * stride bytes
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> stop_{false};
  threads::thread_group thread_;
  bool started_ = false;
};

}  // namespace

std::uint64_t content_hash(std::span<const unsigned char> bytes, std::uint64_t h) {
  // Whole 8-byte words, so that a hash continues from where another
  // stopped only at a word boundary: content_words() says how far.
  const std::size_t words = bytes.size() / 8;
  const unsigned char *p = bytes.data();
  for (std::size_t k = 0; k < words; ++k, p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }
  return h;
}

history_load::history_load(database &db, std::string tool_version)
    : db_(db), tool_version_(std::move(tool_version)), started_(utc_now()) {
  db_.begin();
  try {
    prepare_schema(db_, migrations());
    load_id_ = next_number(db_, "SELECT max(load_id) FROM loads");
    // Into an empty table, the indexes are made once at the end: faster
    // than keeping them up to date row by row.
    if (db_.query("SELECT 1 FROM runs LIMIT 1").rows.empty()) {
      for (const auto &index : run_indexes()) db_.execute("DROP INDEX " + index.first);
      indexes_dropped_ = true;
    }
  } catch (...) {
    db_.rollback();
    throw;
  }
}

history_load::~history_load() {
  if (!committed_) db_.rollback();
}

void history_load::commit() {
  if (indexes_dropped_) {
    std::vector<std::string> creates;
    for (const auto &index : run_indexes()) creates.push_back(index.second);
    db_.make_indexes(creates);
  }
  db_.commit();
  committed_ = true;
}

input_outcome history_load::add(record_input &input) {
  input_outcome out;
  const std::int64_t number = ++input_number_;
  record_ref r;
  const std::span<const unsigned char> content = input.content();
  auto note_load = [&](std::optional<std::int64_t> source, std::uint64_t from, std::uint64_t to) {
    const std::string ended = input.ended();
    const value row[] = {integer(load_id_),  integer(number),
                         text(input.name()), source ? integer(*source) : value{},
                         text(started_),     text(tool_version_),
                         integer(from),      integer(to),
                         integer(out.added), text(ended)};
    db_.execute("INSERT INTO loads VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)", row);
  };
  if (!input.next(r)) {
    note_load(std::nullopt, 0, 0);
    return out;
  }
  // The identity: the first record's frame.
  const std::uint64_t first_hash = content_hash(content.first(r.end));
  // The hash of what was loaded covers its whole words; the few bytes
  // after them are the closing marker of the last record's frame, which
  // the framing checks against its opening marker.
  auto words_to = [](std::uint64_t offset) { return offset / 8 * 8; };
  const value identity[] = {integer(std::bit_cast<std::int64_t>(first_hash)), integer(r.end)};
  const result known = db_.query(
      "SELECT source_id, name, loaded_to, loaded_hash, records FROM sources WHERE "
      "first_frame_hash = $1 AND first_frame_length = $2",
      identity);
  std::int64_t source_id = 0;
  std::uint64_t loaded_to = 0, loaded_hash = content_hash({}), records = 0;
  bool shorter = false;
  std::string known_name;
  if (known.rows.empty()) {
    source_id = next_number(db_, "SELECT max(source_id) FROM sources");
    const value row[] = {integer(source_id),
                         text(input.name()),
                         identity[0],
                         identity[1],
                         integer(std::uint64_t{0}),
                         integer(std::bit_cast<std::int64_t>(loaded_hash)),
                         integer(std::uint64_t{0})};
    db_.execute("INSERT INTO sources VALUES ($1, $2, $3, $4, $5, $6, $7)", row);
    out.new_file = true;
  } else {
    const auto &k = known.rows[0];
    source_id = k[0].i;
    known_name = std::string(k[1].s);
    loaded_to = static_cast<std::uint64_t>(k[2].i);
    loaded_hash = std::bit_cast<std::uint64_t>(k[3].i);
    records = static_cast<std::uint64_t>(k[4].i);
    shorter = content.size() < loaded_to;
  }
  auto changed = [&] {
    return database_error(
        cause::input, input.name() +
                          ": changed since it was loaded: it begins with the first record of " +
                          known_name + ", loaded up to byte offset " + std::to_string(loaded_to) +
                          ", but its bytes before there differ; nothing loaded");
  };
  if (!known.rows.empty() && !shorter &&
      content_hash(content.first(words_to(loaded_to))) != loaded_hash)
    throw changed();

  fill_.clear();
  std::uint64_t end = loaded_to;
  if (shorter) {
    // An earlier, shorter version of the file: each record must be the one
    // loaded at its offset; none is new.
    do {
      const value key[] = {integer(source_id), integer(r.offset)};
      const result raw =
          db_.query("SELECT raw FROM runs WHERE source_id = $1 AND record_offset = $2", key);
      if (raw.rows.empty() || raw.rows[0][0].s.size() != r.bytes.size() ||
          std::memcmp(raw.rows[0][0].s.data(), r.bytes.data(), r.bytes.size()) != 0)
        throw changed();
      ++out.present;
    } while (input.next(r));
  } else {
    // The hash of what is loaded goes on beside the rows, on a thread of
    // its own: it is one long chain of steps over every byte.
    const std::uint64_t from_word = words_to(loaded_to);
    ahead_hash ahead(content.subspan(from_word, words_to(content.size()) - from_word), loaded_hash);
    bool copying = false;
    const walk_counts c =
        make_rows(input, r, fill_, {source_id, load_id_, loaded_to}, [&](const run_row &row) {
          if (!copying) {
            db_.begin_runs();
            copying = true;
          }
          db_.add_run(row.values());
        });
    if (copying) db_.end_runs();
    out.present = c.present;
    out.added = c.added;
    end = c.end;
    if (end > loaded_to) loaded_hash = ahead.up_to(words_to(end) - from_word);
  }

  const std::uint64_t from = loaded_to;
  if (end > loaded_to) {
    const value row[] = {integer(end), integer(std::bit_cast<std::int64_t>(loaded_hash)),
                         integer(records + out.added), integer(source_id)};
    db_.execute(
        "UPDATE sources SET loaded_to = $1, loaded_hash = $2, records = $3 WHERE source_id = $4",
        row);
  }
  note_load(source_id, from, end);
  return out;
}

}  // namespace zacc::history
