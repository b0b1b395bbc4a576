#include "library_call.h"

#include <cstring>
#include <span>

#include "exit_status.h"
#include "zacc/format/text_words.h"
#include "zacc/kvdms.h"
#include "zacc/zacc.h"

namespace zacc::report_tool {

namespace {

void date_words(const date &d, std::int64_t (&out)[3]) {
  out[0] = d.month;
  out[1] = d.day;
  out[2] = d.year;
}

}  // namespace

std::string text_of_words(const std::int64_t *words, std::size_t count) {
  std::string text;
  format::append_trimmed_text(
      std::span(reinterpret_cast<const unsigned char *>(words), count * word_bytes), text);
  return text;
}

void set_identifiers(library_call &call, const std::vector<id_row> &rows, bool for_entry) {
  if (for_entry && rows.size() > max_identifiers)
    usage_error(std::to_string(rows.size()) + " identifiers; one run reports at most " +
                std::to_string(max_identifiers) + " (choose some with --id or --ids-file)");
  call.id_names.resize(rows.size() * row_words);
  // Skipped for no rows, because data() of an empty vector may be null and memcpy requires valid
  // pointers even for zero bytes.
  if (!rows.empty()) std::memcpy(call.id_names.data(), rows.data(), rows.size() * sizeof(id_row));
  call.id_order.clear();
  // Positions count from 1, so three rows give 1, 2, 3. The bound keeps i + 1 within a 16-bit
  // integer, whose largest value is 32767; a longer table is left with an empty id_order.
  if (rows.size() <= max_identifiers) {
    call.id_order.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
      call.id_order[i] = static_cast<std::int16_t>(i + 1);
  }
  // Needed for every row whatever the size of the table, since id_count() is the length of this
  // vector.
  call.id_selected.assign(rows.size(), 1);
}

void set_header_words(library_call &call, const char *platform,
                      const std::optional<std::string> &site_id) {
  const std::int64_t platform_chars = 8;
  s2hol(platform, &call.header_words[tinfo_platform], &platform_chars);
  kvdms_set_site_id(site_id ? site_id->c_str() : nullptr);
  ZACC_ACCSIT(&call.header_words[tinfo_site], &call.header_words[tinfo_version]);
  const char *directory = nullptr, *cause = nullptr;
  const int outcome = kvdms_last_call_outcome(&directory, &cause);
  if (const auto failed = failure_of(outcome, directory, cause))
    throw tool_error(exit_status::internal, failed->message);
}

std::optional<call_failure> failure_of(int outcome, const char *directory, const char *cause) {
  const std::string words = cause != nullptr ? cause : "";
  switch (outcome) {
    case KVDMS_CALL_COMPLETE: return std::nullopt;
    case KVDMS_CALL_WRITE_FAILED: return call_failure{true, "a report line could not be written"};
    case KVDMS_CALL_OUT_OF_MEMORY: return call_failure{false, "out of memory"};
    case KVDMS_CALL_TEMPORARY_FILE_FAILED:
      return call_failure{
          false,
          "temporary file in " + std::string(directory != nullptr ? directory : "") + ": " + words};
    default: return call_failure{false, "internal error: " + words};
  }
}

std::optional<call_failure> perform(const library_call &call) {
  std::memcpy(ZACC_ACRCOM, call.acrcom.data(), sizeof call.acrcom);
  std::memcpy(&DMS_TINFO[tinfo_first_word], call.header_words.data(), sizeof call.header_words);
  std::int64_t file_first[3], file_last[3], report_from[3], report_to[3];
  date_words(call.file_first, file_first);
  date_words(call.file_last, file_last);
  date_words(call.report_from, report_from);
  date_words(call.report_to, report_to);
  const std::int64_t id_count = call.id_count();
  const std::int64_t unused = 0;
  kvdms_offer_workers(static_cast<std::int32_t>(call.acrcom[acrcom_accounting_word]), call.workers);
  ZACC_ACTRPT(&call.id_kind, call.id_names.data(), call.id_order.data(), &call.name_words,
              &id_count, file_first, file_last, report_from, report_to, &unused,
              call.id_selected.data());
  const char *directory = nullptr, *cause = nullptr;
  const int outcome = kvdms_last_call_outcome(&directory, &cause);
  return failure_of(outcome, directory, cause);
}

}  // namespace zacc::report_tool
