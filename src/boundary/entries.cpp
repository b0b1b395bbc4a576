// The library's exported symbols. Everything else is hidden.
#include <cstring>

#include "boundary/driver.h"
#include "boundary/kvdms_units.h"
#include "boundary/site_query.h"
#include "zacc/kvdms.h"
#include "zacc/zacc.h"

extern "C" {
ZACC_API int64_t ZACC_ACRCOM[12] = {};
}

namespace {

// A unit number is the low 32 bits of its word.
std::int32_t unit_of(std::int64_t word) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}

zacc::reports::date_triple date_of(const int64_t *d) { return {d[0], d[1], d[2]}; }

}  // namespace

extern "C" ZACC_API void ZACC_ACTRPT(const int64_t *id_kind, const int64_t *id_names,
                                     const int16_t *id_order, const int64_t *name_words,
                                     const int64_t *id_count, const int64_t file_first[3],
                                     const int64_t file_last[3], const int64_t report_from[3],
                                     const int64_t report_to[3], const void * /*unused*/,
                                     const int64_t *id_selected) {
  zacc::boundary::report_call call;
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

  zacc::boundary::kvdms_accounting accounting(unit_of(ZACC_ACRCOM[0]));
  zacc::boundary::kvdms_output output;
  zacc::boundary::host_side host;
  host.units.accounting = unit_of(ZACC_ACRCOM[0]);
  host.units.diagnostic = unit_of(ZACC_ACRCOM[1]);
  host.units.summary = unit_of(ZACC_ACRCOM[2]);
  host.units.detail = unit_of(ZACC_ACRCOM[3]);
  host.units.progress = unit_of(ZACC_ACRCOM[8]);
  host.units.page_length = ZACC_ACRCOM[10];
  std::memcpy(host.header.platform_words.data(), &DMS_TINFO[19], 2 * sizeof(int64_t));
  std::memcpy(host.header.version_words.data(), &DMS_TINFO[21], 2 * sizeof(int64_t));
  std::memcpy(host.header.site_id_words.data(), &DMS_TINFO[23], 4 * sizeof(int64_t));
  host.host_word_target = &DMS_TINFO[223];
  host.output = &output;
  host.accounting = &accounting;
  zacc::boundary::run_report(call, host);
}

extern "C" ZACC_API void ZACC_ACCSIT(int64_t site[4], int64_t version[2]) {
  zacc::boundary::query_site(site, version);
}
