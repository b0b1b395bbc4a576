#include "data_call.h"

#include <algorithm>
#include <cstring>

#include "report_kinds.h"

namespace zacc::report_tool {

namespace {

data::date date_of_call(const date &d) { return {d.month, d.day, d.year}; }

// Going through the unsigned type keeps the low 32 bits and then reads them as signed, so all ones
// give -1.
std::int32_t unit_word(const library_call &call, std::size_t word) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(call.acrcom[word]));
}

}  // namespace

data::report_data perform_with_data(const library_call &call, bool text,
                                    std::function<void(const data::run_row &)> on_run) {
  data::report_request request;
  request.id_kind = call.id_kind;
  request.name_words = call.name_words;
  request.identifiers.resize(static_cast<std::size_t>(call.id_count()));
  if (!request.identifiers.empty())
    std::memcpy(request.identifiers.data(), call.id_names.data(),
                request.identifiers.size() * sizeof(data::name_row));
  request.file_first = date_of_call(call.file_first);
  request.file_last = date_of_call(call.file_last);
  request.report_from = date_of_call(call.report_from);
  request.report_to = date_of_call(call.report_to);
  request.accounting_unit = unit_word(call, acrcom_accounting_word);
  request.workers = call.workers;
  if (text) {
    data::text_units units;
    units.diagnostic = unit_word(call, ZACC_ACRCOM_DIAGNOSTIC_UNIT);
    units.summary = unit_word(call, ZACC_ACRCOM_SUMMARY_UNIT);
    units.detail = unit_word(call, ZACC_ACRCOM_DETAIL_UNIT);
    units.progress = unit_word(call, ZACC_ACRCOM_PROGRESS_UNIT);
    units.page_length = call.acrcom[acrcom_page_length_word];
    request.text = units;
  }
  const auto words = [&call](std::size_t at, auto &to) {
    std::copy_n(&call.header_words[at], to.size(), to.begin());
  };
  words(tinfo_site, request.site_words);
  words(tinfo_version, request.version_words);
  words(tinfo_platform, request.platform_words);
  request.on_run = std::move(on_run);
  return data::run_report(request);
}

std::optional<call_failure> failure_of(const data::call_outcome &outcome) {
  const auto code = [&]() -> int {
    switch (outcome.end) {
      case data::call_end::complete: return KVDMS_CALL_COMPLETE;
      case data::call_end::write_failed: return KVDMS_CALL_WRITE_FAILED;
      case data::call_end::out_of_memory: return KVDMS_CALL_OUT_OF_MEMORY;
      case data::call_end::temporary_file_failed: return KVDMS_CALL_TEMPORARY_FILE_FAILED;
      case data::call_end::internal_error: break;
    }
    return KVDMS_CALL_INTERNAL_ERROR;
  }();
  return failure_of(code, outcome.directory.c_str(), outcome.cause.c_str());
}

}  // namespace zacc::report_tool
