#include "accounting/scan.h"

#include "accounting/listings.h"
#include "reports/run_log.h"

namespace zacc::accounting {

void identifier_scan::scan(accounting_channel &channel) {
  record_view record;
  while (channel.read(record)) {
    buffer_.read_full(record);
    if (!inside_period(record_date_key(buffer_), request_.lower_key, request_.upper_key)) continue;
    ++counters_.window_count;
    const name_words_t compared = comparison_name(buffer_, request_.id_kind, request_.name_words);
    if (!names_match(compared, request_.name, request_.name_words)) continue;
    if (dropped_by_project_rule(request_.id_kind, counters_.window_count, compared)) continue;
    const bool full_kind = buffer_.integer(f_record_kind) == full_record_kind;
    // All of a matching full record is read, in pieces far apart in the
    // code: its memory is asked for at once.
    if (full_kind && record.length >= static_cast<std::int64_t>(full_record_size))
      prefetch_full_record(record.bytes);
    count_matching(buffer_.real(f_sp_cpu_seconds));
    if (!full_kind) {
      channel.step_back();
      if (channel.read(record)) buffer_.read_short(record);
      take_short();
      continue;
    }
    take_full();
  }
}

void identifier_scan::count_matching(double sp_cpu_seconds) {
  if (stats::is_accepted_cpu(sp_cpu_seconds)) counters_.matched_sp_cpu_total += sp_cpu_seconds;
  counters_.log_line_count += 3;
  ++counters_.matched_count;
  if (counters_.log_line_count > ctx_.units().page_length) {
    reports::write_run_log_header(ctx_, request_.name);
    counters_.log_line_count = 6;
  }
}

void identifier_scan::take_full() {
  ++counters_.run_count;
  const std::int64_t sp_return_code = buffer_.integer(f_sp_return_code);
  if (sp_return_code == 32) buffer_.set_real(f_vfru_used, 0.0);
  const double vfru_used = buffer_.real(f_vfru_used);
  if (vfru_used < 1.0e7) counters_.log_vfru_total += vfru_used;

  const std::int64_t edit_flag = buffer_.integer(f_edit_flag);
  const int class_number = stats::classify_run(buffer_.integer(f_run_type_code), edit_flag);
  const reports::report_units &units = ctx_.units();
  if (class_number == 0) {
    write_damaged_record_line(ctx_, units.diagnostic, counters_.window_count, class_number);
    write_damaged_record_line(ctx_, units.progress, counters_.window_count, class_number);
  } else {
    write_record_number_line(ctx_, units.diagnostic, counters_.window_count);
    const stats::run_steps steps{buffer_.integer(f_it_ran),
                                 buffer_.integer(f_it_return_code),
                                 buffer_.real(f_it_cpu_seconds),
                                 buffer_.integer(f_sp_ran),
                                 sp_return_code,
                                 buffer_.real(f_sp_cpu_seconds)};
    if (stats::ends_abnormally(steps, class_number)) ++counters_.abnormal_count;
    if (stats_.classes.add(steps, class_number)) {
      stats_.characteristics.add(buffer_.characteristics());
      stats_.resources.add(buffer_.resource_usage(), buffer_.resource_units());
    }
  }

  const reports::run_log_entry entry{
      buffer_.text_field(f_date_text),
      buffer_.text_field(f_time_text),
      stats::kind_word(edit_flag),
      stats::class_word(class_number),
      buffer_.integer(f_it_ran),
      buffer_.integer(f_it_return_code),
      buffer_.real(f_it_cpu_seconds),
      buffer_.integer(f_sp_ran),
      sp_return_code,
      buffer_.real(f_sp_cpu_seconds),
      buffer_.text_field(f_run_id),
      vfru_used,
      buffer_.text_field(f_account_no),
      buffer_.text_field(f_project_id),
      buffer_.text_field(f_project_name),
      buffer_.text_field(f_user_name),
      buffer_.text_field(f_input_file_name),
  };
  reports::write_run_log_entry(ctx_, entry);
}

}  // namespace zacc::accounting
