// The library's exported symbols. Everything else is hidden.
//
// Nothing unwinds into a host: each entry catches everything, and tells
// kvdms how the call ended (kvdms_note_call_outcome), where the host reads
// it. A report call that ended early for any cause but a line that did not
// go out (the unit's status tells that) is also said in one line on the
// standard error stream when no reporter heard it.
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "boundary/kvdms_units.h"
#include "boundary/site_query.h"
#include "engine/driver.h"
#include "zacc/kvdms.h"
#include "zacc/zacc.h"

extern "C" {
ZACC_API int64_t ZACC_ACRCOM[ZACC_ACRCOM_WORDS] = {};
}

namespace {

// A unit number is the low 32 bits of its word.
std::int32_t unit_of(std::int64_t word) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}

zacc::reports::date_triple date_of(const int64_t *d) { return {d[0], d[1], d[2]}; }

static_assert(sizeof(zacc::reports::header_values::platform_words) ==
              KVDMS_TINFO_PLATFORM_WORDS * sizeof(std::int64_t));
static_assert(sizeof(zacc::reports::header_values::version_words) ==
              KVDMS_TINFO_VERSION_WORDS * sizeof(std::int64_t));
static_assert(sizeof(zacc::reports::header_values::site_id_words) ==
              KVDMS_TINFO_SITE_WORDS * sizeof(std::int64_t));

// The text words of DMS_TINFO from `first` on, as many as `to` holds.
template <std::size_t N>
void copy_words(std::array<std::int64_t, N> &to, std::size_t first) {
  std::memcpy(to.data(), &DMS_TINFO[first], sizeof to);
}

zacc::engine::call_outcome report(const zacc::engine::report_call &call) {
  zacc::boundary::kvdms_accounting accounting(unit_of(ZACC_ACRCOM[ZACC_ACRCOM_ACCOUNTING_UNIT]));
  zacc::boundary::kvdms_output output;
  zacc::boundary::kvdms_progress progress;
  zacc::engine::host_side host;
  host.units.accounting = unit_of(ZACC_ACRCOM[ZACC_ACRCOM_ACCOUNTING_UNIT]);
  host.units.diagnostic = unit_of(ZACC_ACRCOM[ZACC_ACRCOM_DIAGNOSTIC_UNIT]);
  host.units.summary = unit_of(ZACC_ACRCOM[ZACC_ACRCOM_SUMMARY_UNIT]);
  host.units.detail = unit_of(ZACC_ACRCOM[ZACC_ACRCOM_DETAIL_UNIT]);
  host.units.progress = unit_of(ZACC_ACRCOM[ZACC_ACRCOM_PROGRESS_UNIT]);
  host.units.page_length = ZACC_ACRCOM[ZACC_ACRCOM_PAGE_LENGTH];
  copy_words(host.header.platform_words, KVDMS_TINFO_PLATFORM);
  copy_words(host.header.version_words, KVDMS_TINFO_VERSION);
  copy_words(host.header.site_id_words, KVDMS_TINFO_SITE);
  host.host_word_target = &DMS_TINFO[KVDMS_TINFO_HOST_WORD];
  host.output = &output;
  host.accounting = &accounting;
  host.progress = &progress;
  host.workers = kvdms_workers(host.units.accounting);
  zacc::boundary::kvdms_slower slower(host.units.accounting);
  host.slower = &slower;
  return zacc::engine::run_report(call, host);
}

int kvdms_outcome(zacc::engine::call_end end) {
  using zacc::engine::call_end;
  switch (end) {
    case call_end::complete: return KVDMS_CALL_COMPLETE;
    case call_end::write_failed: return KVDMS_CALL_WRITE_FAILED;
    case call_end::out_of_memory: return KVDMS_CALL_OUT_OF_MEMORY;
    case call_end::temporary_file_failed: return KVDMS_CALL_TEMPORARY_FILE_FAILED;
    case call_end::internal_error: break;
  }
  return KVDMS_CALL_INTERNAL_ERROR;
}

// Written without allocating: there may be no memory left.
void say_ended_early(const zacc::engine::call_outcome &o) {
  using zacc::engine::call_end;
  std::fputs("zacc: ZACC_ACTRPT ended early (", stderr);
  if (o.end == call_end::temporary_file_failed) {
    std::fputs("temporary file in ", stderr);
    std::fputs(o.directory.c_str(), stderr);
    std::fputs(": ", stderr);
  } else if (o.end == call_end::internal_error) {
    std::fputs("internal error: ", stderr);
  }
  std::fputs(o.cause.c_str(), stderr);
  std::fputs("); its reports are incomplete\n", stderr);
}

void tell_outcome(const zacc::engine::call_outcome &o) {
  const bool heard =
      kvdms_note_call_outcome(kvdms_outcome(o.end), o.directory.c_str(), o.cause.c_str()) != 0;
  if (!heard && !o.complete() && o.end != zacc::engine::call_end::write_failed) say_ended_early(o);
}

}  // namespace

extern "C" ZACC_API void ZACC_ACTRPT(const int64_t *id_kind, const int64_t *id_names,
                                     const int16_t *id_order, const int64_t *name_words,
                                     const int64_t *id_count, const int64_t file_first[3],
                                     const int64_t file_last[3], const int64_t report_from[3],
                                     const int64_t report_to[3], const void * /*unused*/,
                                     const int64_t *id_selected) {
  zacc::engine::report_call call;
  call.id_kind = *id_kind;
  call.id_names = id_names;
  call.id_order = id_order;
  call.name_words = *name_words;
  call.id_count = *id_count;
  call.file_first = date_of(file_first);
  call.file_last = date_of(file_last);
  call.report_from = date_of(report_from);
  call.report_to = date_of(report_to);
  call.id_selected = id_selected;
  zacc::engine::call_outcome outcome;
  try {
    outcome = report(call);
  } catch (...) {
    outcome = zacc::engine::outcome_of_current_exception();
  }
  tell_outcome(outcome);
}

extern "C" ZACC_API void ZACC_ACCSIT(int64_t site[4], int64_t version[2]) {
  try {
    zacc::boundary::query_site(site, version);
    kvdms_note_call_outcome(KVDMS_CALL_COMPLETE, nullptr, nullptr);
  } catch (...) {
    // The words of an installation without site information and a version
    // service without a version, and the outcome says why.
    const std::int64_t site_chars = 16, version_chars = 8;
    s2hol("", site, &site_chars);
    s2hol("", version, &version_chars);
    const zacc::engine::call_outcome o = zacc::engine::outcome_of_current_exception();
    kvdms_note_call_outcome(kvdms_outcome(o.end), nullptr, o.cause.c_str());
  }
}
