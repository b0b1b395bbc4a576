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
  if (!rows.empty()) std::memcpy(call.id_names.data(), rows.data(), rows.size() * sizeof(id_row));
  call.id_order.clear();
  if (rows.size() <= max_identifiers) {
    call.id_order.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
      call.id_order[i] = static_cast<std::int16_t>(i + 1);
  }
  call.id_selected.assign(rows.size(), 1);
}

void set_header_words(library_call &call, const char *platform,
                      const std::optional<std::string> &site_id) {
  const std::int64_t platform_chars = 8;
  s2hol(platform, &call.header_words[tinfo_platform], &platform_chars);
  kvdms_set_site_id(site_id ? site_id->c_str() : nullptr);
  ZACC_ACCSIT(&call.header_words[tinfo_site], &call.header_words[tinfo_version]);
}

void perform(const library_call &call) {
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
}

}  // namespace zacc::report_tool
