#include "accounting/scan.h"

#include "stats/resource_stats.h"

namespace zacc::accounting {

void identifier_scan::begin(const identifier_event &id) {
  id_ = id;
  counts_ = match_counts{};
  sink_.identifier_begins(id_);
}

void identifier_scan::scan(accounting_channel &channel, pass_meter &meter,
                           std::int64_t windows_before) {
  std::int64_t window_count = windows_before;  // records of the period so far, matching or not
  record_view record;
  while (channel.read(record)) {
    meter.count_record();
    buffer_.read_full(record);
    if (!inside_period(record_date_key(buffer_), request_.lower_key, request_.upper_key)) continue;
    ++window_count;
    take_if_matching(channel, record, window_count,
                     comparison_name(buffer_, request_.id_kind, request_.name_words), false);
  }
}

void identifier_scan::take_if_matching(accounting_channel &channel, record_view &record,
                                       std::int64_t window_count, const name_words_t &compared,
                                       bool copy_full) {
  if (!names_match(compared, id_.name, request_.name_words)) return;
  if (dropped_by_project_rule(request_.id_kind, window_count, compared)) return;
  const bool full_kind = buffer_.integer(f_record_kind) == full_record_kind;
  // All of a matching full record is read, in pieces far apart in the
  // code: its memory is asked for at once.
  if (full_kind && record.length >= static_cast<std::int64_t>(full_record_size))
    prefetch_full_record(record.bytes);
  count_matching(window_count, buffer_.real(f_sp_cpu_seconds));
  if (!full_kind) {
    channel.step_back();
    if (channel.read(record)) buffer_.read_short(record);
    take_short();
    return;
  }
  if (copy_full) buffer_.keep_copy();
  take_full();
}

void identifier_scan::take_handed_on(const unsigned char *full_bytes, double sp_cpu_seconds,
                                     std::int64_t window_count) {
  if (full_bytes == nullptr) {
    count_matching(window_count, sp_cpu_seconds);
    take_short();
    return;
  }
  buffer_.read_full({full_bytes, static_cast<std::int64_t>(full_record_size), true});
  count_matching(window_count, buffer_.real(f_sp_cpu_seconds));
  take_full();
}

void identifier_scan::count_matching(std::int64_t window_count, double sp_cpu_seconds) {
  // Kept for take_short or take_full, which report the same record next.
  window_count_ = window_count;
  if (stats::is_accepted_cpu(sp_cpu_seconds)) counts_.matched_sp_cpu_total += sp_cpu_seconds;
  ++counts_.matched;
  sink_.matched_record(window_count);
}

void identifier_scan::take_short() {
  ++counts_.shorts;
  sink_.short_run(window_count_);
}

void identifier_scan::take_full() {
  ++counts_.runs;
  const std::int64_t sp_return_code = buffer_.integer(f_sp_return_code);
  // Stays in the buffer for later records that do not reach the field.
  if (sp_return_code == stats::abnormal_return_code) buffer_.set_real(f_vfru_used, 0.0);
  const double vfru_used = buffer_.real(f_vfru_used);
  if (stats::counts_in_run_log_vfru(vfru_used)) counts_.log_vfru_total += vfru_used;

  const std::int64_t edit_flag = buffer_.integer(f_edit_flag);
  const int class_number = stats::classify_run(buffer_.integer(f_run_type_code), edit_flag);
  const stats::run_steps steps{buffer_.integer(f_it_ran),
                               buffer_.integer(f_it_return_code),
                               buffer_.real(f_it_cpu_seconds),
                               buffer_.integer(f_sp_ran),
                               sp_return_code,
                               buffer_.real(f_sp_cpu_seconds)};
  const bool abnormal = stats::ends_abnormally(steps, class_number);
  if (abnormal) ++counts_.abnormal;
  const run_event run{
      window_count_,
      class_number,
      abnormal,
      steps,
      edit_flag,
      vfru_used,
      buffer_.integer(f_run_month),
      buffer_.integer(f_run_day),
      buffer_.integer(f_run_year),
      buffer_.text_field(f_date_text),
      buffer_.text_field(f_time_text),
      buffer_.text_field(f_run_id),
      buffer_.text_field(f_logon_id),
      buffer_.text_field(f_account_no),
      buffer_.text_field(f_project_id),
      buffer_.text_field(f_project_name),
      buffer_.text_field(f_user_name),
      buffer_.text_field(f_input_file_name),
      request_.characteristics ? buffer_.characteristics() : nullptr,
      buffer_.resource_usage(),
      buffer_.resource_units(),
  };
  sink_.full_run(run);
}

// The reference is to the member that the next begin resets.
const match_counts &identifier_scan::end() {
  sink_.identifier_ends(counts_);
  return counts_;
}

}  // namespace zacc::accounting
