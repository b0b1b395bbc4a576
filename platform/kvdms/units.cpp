// The record input/output service: opening, reading, writing and closing
// units by number, the host's observer of all of it, and the progress the
// library tells.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "accounting_unit.h"
#include "problems.h"
#include "report_unit.h"
#include "unit_table.h"
#include "zacc/kvdms.h"

namespace {

using zacc::kvdms::accounting_unit;
using zacc::kvdms::report_unit;

// Closed at exit, which flushes report units the host left open.
zacc::kvdms::unit_table units;

// A null `call` means nobody listens; `context` is handed back unchanged on each call.
struct observer_slot {
  kvdms_observer call = nullptr;
  void *context = nullptr;
};
observer_slot observer;

struct progress_slot {
  kvdms_progress_observer call = nullptr;
  void *context = nullptr;
};
progress_slot progress;

}  // namespace

extern "C" {

int kvdms_open_accounting_files(int32_t unit, const char *const *paths, int64_t count) {
  return zacc::kvdms::guarded(unit, -1, [&] {
    units.close(unit);
    if (paths == nullptr || count < 1 || count > INT32_MAX) return -1;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      if (paths[i] == nullptr) return -1;
      names.emplace_back(paths[i]);
    }
    auto opened = std::make_unique<accounting_unit>(unit, names);
    std::size_t failed = 0;
    std::string cause;
    bool limit = false;
    if (!opened->open(failed, cause, limit)) {
      const std::string &path = names[failed];
      zacc::kvdms::report_problem(
          unit, path == zacc::kvdms::standard_input_path ? zacc::kvdms::standard_input_name : path,
          limit ? KVDMS_INPUT_LIMIT : KVDMS_FAILURE, -1, cause);
      return static_cast<int>(failed) + 1;
    }
    units.add(unit, std::move(opened));
    return 0;
  });
}

int kvdms_open_accounting(int32_t unit, const char *path) {
  // Folds both kinds of failure, -1 and a file's place, into 1; a null path is refused by the
  // check on each entry.
  return kvdms_open_accounting_files(unit, &path, 1) == 0 ? 0 : 1;
}

int kvdms_check_file_start(int32_t unit, int64_t index, const unsigned char **head,
                           int64_t *length) {
  return zacc::kvdms::guarded(unit, -1, [&] {
    accounting_unit *u = units.accounting(unit);
    if (u == nullptr || index < 0 || static_cast<uint64_t>(index) >= u->file_count()) return -1;
    std::span<const unsigned char> first;
    if (u->starts_as_accounting(static_cast<std::size_t>(index), first)) return 0;
    if (head != nullptr) *head = first.data();
    if (length != nullptr) *length = static_cast<int64_t>(first.size());
    return 1;
  });
}

int64_t kvdms_damaged_file(int32_t unit) {
  accounting_unit *u = units.accounting(unit);
  return u != nullptr ? u->damaged_file() : -1;
}

int kvdms_read_past_damage(int32_t unit, int on) {
  accounting_unit *u = units.accounting(unit);
  if (u == nullptr) return 1;
  u->read_past_damage(on != 0);
  return 0;
}

int kvdms_reads_past_damage(int32_t unit) {
  const accounting_unit *u = units.accounting(unit);
  return u != nullptr && u->reads_past_damage() ? 1 : 0;
}

int64_t kvdms_dropped_count(int32_t unit) {
  const accounting_unit *u = units.accounting(unit);
  return u != nullptr ? static_cast<int64_t>(u->dropped().size()) : 0;
}

int kvdms_dropped_range(int32_t unit, int64_t index, int64_t *file, int64_t *first, int64_t *last,
                        const char **cause) {
  const accounting_unit *u = units.accounting(unit);
  if (u == nullptr || index < 0 || static_cast<uint64_t>(index) >= u->dropped().size()) return 1;
  const auto &d = u->dropped()[static_cast<std::size_t>(index)];
  if (file != nullptr) *file = static_cast<int64_t>(d.file);
  if (first != nullptr) *first = static_cast<int64_t>(d.first);
  if (last != nullptr) *last = static_cast<int64_t>(d.last);
  if (cause != nullptr) *cause = d.cause.c_str();
  return 0;
}

int kvdms_open_report(int32_t unit, const char *path) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    units.close(unit);
    auto opened = std::make_unique<report_unit>(unit);
    errno = 0;
    if (!opened->open(path)) {
      zacc::kvdms::report_problem(unit, path != nullptr ? path : "", KVDMS_FAILURE, -1,
                                  zacc::kvdms::system_cause(errno));
      return 1;
    }
    units.add(unit, std::move(opened));
    return 0;
  });
}

int kvdms_open_report_file(int32_t unit, intptr_t file, const char *name, int flags) {
  units.close(unit);
  auto opened = std::make_unique<report_unit>(unit);
  errno = 0;
  if (!opened->open_file(file, name, (flags & KVDMS_REPORT_ESCAPE_CONTROLS) != 0)) {
    zacc::kvdms::report_problem(unit, name != nullptr ? name : "", KVDMS_FAILURE, -1,
                                zacc::kvdms::system_cause(errno));
    return 1;
  }
  units.add(unit, std::move(opened));
  return 0;
}

int kvdms_open_discard(int32_t unit) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    units.close(unit);
    auto opened = std::make_unique<report_unit>(unit);
    opened->open_discard();
    units.add(unit, std::move(opened));
    return 0;
  });
}

int kvdms_unit_discards(int32_t unit) {
  const report_unit *u = units.report(unit);
  return u != nullptr && u->discards() ? 1 : 0;
}

int kvdms_close(int32_t unit) {
  return zacc::kvdms::guarded(unit, 1, [&] { return units.close(unit); });
}

void kvdms_set_observer(kvdms_observer call, void *context) { observer = {call, context}; }

void kvdms_set_progress_observer(kvdms_progress_observer call, void *context) {
  progress = {call, context};
}

int kvdms_rewind(int32_t unit) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    accounting_unit *u = units.accounting(unit);
    if (u == nullptr) return 1;
    u->rewind();
    return 0;
  });
}

int kvdms_read_record(int32_t unit, const unsigned char **bytes, int64_t *length) {
  return zacc::kvdms::guarded(unit, -1, [&] {
    accounting_unit *u = units.accounting(unit);
    if (u == nullptr || bytes == nullptr || length == nullptr) return -1;
    if (kvdms_stop_requested() != 0) [[unlikely]]
      return -1;
    const int status = u->read(bytes, length);
    if (observer.call != nullptr && status >= 0) [[unlikely]] {
      observer.call(observer.context, unit, nullptr, u->records_read());
    }
    return status;
  });
}

int kvdms_step_back(int32_t unit) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    accounting_unit *u = units.accounting(unit);
    return u != nullptr && u->step_back() ? 0 : 1;
  });
}

// Fails while positions are not offered on the unit, even if it is open; kvdms_seek refuses under
// the same condition.
int kvdms_tell(int32_t unit, int64_t *position) {
  accounting_unit *u = units.accounting(unit);
  if (u == nullptr || position == nullptr || !u->offers_positions()) return 1;
  *position = u->tell();
  return 0;
}

int kvdms_seek(int32_t unit, int64_t position) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    accounting_unit *u = units.accounting(unit);
    return u != nullptr && u->offers_positions() && u->seek(position) ? 0 : 1;
  });
}

int kvdms_file_bytes(int32_t unit, const unsigned char **bytes, int64_t *length) {
  accounting_unit *u = units.accounting(unit);
  if (u == nullptr || bytes == nullptr || length == nullptr || u->file_count() != 1) return 1;
  if (!zacc::kvdms::guarded(unit, false, [&] { return u->hold_whole(); })) return 1;
  u->arrive_all();
  if (u->bytes() == nullptr) return 1;
  *bytes = u->bytes();
  *length = static_cast<int64_t>(u->known_end());
  return 0;
}

int kvdms_decompress_ahead(int32_t unit, int on) {
  accounting_unit *u = units.accounting(unit);
  if (u == nullptr) return 1;
  u->decompress_ahead(on != 0);
  return 0;
}

int kvdms_keep_decompressed(int32_t unit, int writers) {
  accounting_unit *u = units.accounting(unit);
  if (u == nullptr) return 1;
  u->keep_decompressed(writers < 0 ? 0 : writers);
  return 0;
}

int kvdms_release_threads(int32_t unit, int threads) {
  accounting_unit *u = units.accounting(unit);
  if (u == nullptr) return 1;
  u->release_threads(threads);
  return 0;
}

int kvdms_streams_content(int32_t unit) {
  const accounting_unit *u = units.accounting(unit);
  if (u == nullptr) return 0;
  for (std::size_t k = 0; k < u->file_count(); ++k)
    if (u->streams(k)) return 1;
  return 0;
}

void kvdms_offer_positions(int32_t unit, int on) {
  if (accounting_unit *u = units.accounting(unit)) u->offer_positions(on != 0);
}

void kvdms_offer_walk(int32_t unit, int on) {
  if (accounting_unit *u = units.accounting(unit)) u->offer_walk(on != 0);
}

int kvdms_walk_offered(int32_t unit) {
  const accounting_unit *u = units.accounting(unit);
  // Read past damage, the unit's records are not its bytes as they lie.
  return u != nullptr && u->offers_walk() && u->offers_positions() && u->file_count() == 1 &&
                 !u->reads_past_damage()
             ? 1
             : 0;
}

int kvdms_write_line(int32_t unit, const char *text, int64_t length) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    report_unit *u = units.report(unit);
    if (u == nullptr) return 1;
    if (!u->write_line(text, length)) return 1;
    // The process may have waited on the output while others cut an
    // accounting file short.
    if (u->went_out()) [[unlikely]]
      units.forget_size_checks();
    // A null text tells the observer of a record read, so an empty line
    // given as null goes out as "".
    if (observer.call != nullptr) [[unlikely]] {
      observer.call(observer.context, unit, text != nullptr ? text : "", length);
    }
    return 0;
  });
}

int kvdms_write_lines(int32_t unit, const char *text, int64_t length) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    report_unit *u = units.report(unit);
    if (u == nullptr) return 1;
    if (!u->write_text(text, length)) return 1;
    if (u->went_out()) [[unlikely]]
      units.forget_size_checks();
    if (observer.call != nullptr) [[unlikely]] {
      for (const char *at = text, *end = text + length; at < end;) {
        const char *line_end =
            static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (line_end == nullptr) line_end = end;
        observer.call(observer.context, unit, at, line_end - at);
        at = line_end + 1;
      }
    }
    return 0;
  });
}

int kvdms_take_place(int32_t unit, intptr_t *file, int64_t *offset) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    report_unit *u = units.report(unit);
    if (u == nullptr || file == nullptr || offset == nullptr || observer.call != nullptr) return 1;
    return u->take_place(*file, *offset) ? 0 : 1;
  });
}

int kvdms_placed(int32_t unit, int64_t length, int error) {
  return zacc::kvdms::guarded(unit, 1, [&] {
    report_unit *u = units.report(unit);
    if (u == nullptr) return 1;
    return u->placed(length, error) ? 0 : 1;
  });
}

int kvdms_offer_workers(int32_t unit, int32_t count) {
  accounting_unit *u = units.accounting(unit);
  if (u == nullptr) return 1;
  u->offer_workers(count);
  return 0;
}

int32_t kvdms_workers(int32_t unit) {
  const accounting_unit *u = units.accounting(unit);
  return u != nullptr ? u->workers() : 1;
}

void kvdms_note_slower(int32_t unit, const char *cause) {
  try {
    const accounting_unit *u = units.accounting(unit);
    zacc::kvdms::report_problem(unit, u != nullptr ? u->first_name() : std::string(), KVDMS_SLOWER,
                                -1, cause != nullptr ? cause : "");
  } catch (...) {
    // No memory for the words: the call's reports are whole all the same.
  }
}

void kvdms_note_progress(int64_t position, int64_t count, int64_t records) {
  if (progress.call != nullptr) progress.call(progress.context, position, count, records);
}

// Ignored when no report unit has that number. The count lives in the unit, so it must be read
// before the unit is closed; afterwards kvdms_overflow_count gives 0.
void kvdms_note_overflow(int32_t unit, int64_t fields) {
  if (report_unit *u = units.report(unit)) u->add_overflow(fields);
}

int64_t kvdms_overflow_count(int32_t unit) {
  const report_unit *u = units.report(unit);
  return u != nullptr ? u->overflow() : 0;
}
}
