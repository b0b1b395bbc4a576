// The golden cases. Each is small enough to be checked line by line.
#include <string>

#include "common/sample_records.h"
#include "golden_case.h"

namespace zacc::golden {

namespace {

using namespace format;
using tools::record_builder;

struct run {
  std::int64_t month = 6, day = 15, year = 1999;
  std::string logon = "USER01", account = "ACC1", project = "PRJ1";
  std::string project_name = "PLANT DESIGN", user_name = "J SMITH";
  std::int64_t edit_flag = 0, run_type_code = 1;
  std::int64_t it_ran = 1, it_rc = 0;
  double it_cpu = 1.0;
  std::int64_t sp_ran = 1, sp_rc = 0;
  double sp_cpu = 2.0;
  double vfru = 1.0;
  std::string run_id = "RUN1", input = "/runs/plant.inp", time = "10:30:00";
};

record_builder make(const run &r) {
  record_builder b = tools::full_record(r.month, r.day, r.year);
  b.text(f_logon_id, r.logon)
      .text(f_account_no, r.account)
      .text(f_project_id, r.project)
      .text(f_project_name, r.project_name)
      .text(f_user_name, r.user_name)
      .text(f_time_text, r.time)
      .integer(f_edit_flag, r.edit_flag)
      .integer(f_run_type_code, r.run_type_code)
      .integer(f_it_ran, r.it_ran)
      .integer(f_it_return_code, r.it_rc)
      .real(f_it_cpu_seconds, r.it_cpu)
      .integer(f_sp_ran, r.sp_ran)
      .integer(f_sp_return_code, r.sp_rc)
      .real(f_sp_cpu_seconds, r.sp_cpu)
      .real(f_vfru_used, r.vfru)
      .text(f_run_id, r.run_id)
      .text(f_input_file_name, r.input);
  return b;
}

// A short record whose bytes 48 to 63 read as the account `account` and
// bytes 80 to 103 as the date, so that the full layout applied first finds
// it inside the period for that account.
record_builder short_for_account(const std::string &account, std::int64_t month, std::int64_t day,
                                 std::int64_t year) {
  record_builder b = tools::short_record("USER01", "", "");
  b.text(f_account_no, account)
      .integer(f_run_month, month)
      .integer(f_run_day, day)
      .integer(f_run_year, year);
  return b;
}

golden_case one_identifier_all_kinds() {
  golden_case c;
  c.name = "one_identifier_all_kinds";
  c.id_names = {"ACC1"};
  c.id_order = {1};
  c.id_selected = {1};

  run std;  // standard run with characteristics and resource units
  std.it_cpu = 12.5;
  std.sp_cpu = 100.25;
  std.vfru = 3.5;
  record_builder r1 = make(std);
  r1.element(f_characteristics, 0, 1000)
      .element(f_characteristics, 1, 500)
      .element(f_characteristics, 3, 10)
      .element(f_characteristics, 4, 20)
      .element(f_characteristics, 25, 1)
      .element(f_characteristics, 26, 7)
      .element(f_characteristics, 27, 3)
      .element(f_characteristics, 31, 12345);
  r1.element(f_resource_usage, 0, 2)
      .element_real(f_resource_units, 0, 1.5)
      .element(f_resource_usage, 6, 1)
      .element_real(f_resource_units, 6, 0.25);
  c.records.push_back(r1);

  run edit;  // an edit run linked from old modules
  edit.edit_flag = 1;
  edit.it_rc = 1;
  edit.time = "11:00:00";
  edit.run_id = "RUN2";
  record_builder r2 = make(edit);
  r2.element(f_characteristics, 0, 2001)
      .element(f_characteristics, 1, 500)
      .element(f_characteristics, 25, 2)
      .element(f_resource_usage, 0, 1000)
      .element_real(f_resource_units, 0, 25.5);
  c.records.push_back(r2);

  run cost;  // kind word GARB, class COST; SP CPU rejected
  cost.run_type_code = 10;
  cost.edit_flag = 5;
  cost.it_rc = 2;
  cost.sp_cpu = 100000.0;
  cost.vfru = 2.0;
  c.records.push_back(make(cost));

  run drs;
  drs.run_type_code = 100;
  drs.it_rc = 3;
  drs.sp_cpu = 50.0;
  record_builder r4 = make(drs);
  r4.element(f_characteristics, 26, 10)
      .element(f_characteristics, 27, 4)
      .element(f_resource_usage, 46, 999)
      .element_real(f_resource_units, 46, -3.0);
  c.records.push_back(r4);

  run tgs;  // SP only: counted with an old-module return code
  tgs.run_type_code = 1000;
  tgs.it_ran = 0;
  tgs.it_rc = 4;
  c.records.push_back(make(tgs));

  run ada;  // SP counted in the totals, no SP row
  ada.run_type_code = 10000;
  ada.it_cpu = 0.0;
  ada.sp_cpu = 5.0;
  c.records.push_back(make(ada));

  run pces;  // step flag 2: counted, but the short form of the log line
  pces.run_type_code = 100000;
  pces.it_ran = 2;
  pces.sp_ran = 0;
  pces.it_cpu = 3725.5;
  c.records.push_back(make(pces));

  run prop;  // IT abnormal: the SP step is not looked at
  prop.run_type_code = 1000000;
  prop.it_rc = 32;
  prop.sp_rc = 32;
  c.records.push_back(make(prop));

  run garbage;  // unknown run type: damaged
  garbage.run_type_code = 20;
  garbage.vfru = 4.0;
  garbage.sp_cpu = 1.0;
  c.records.push_back(make(garbage));

  run sp_abnormal;  // SP abnormal: VFRU taken as 0
  sp_abnormal.sp_rc = 32;
  sp_abnormal.vfru = 9.0;
  sp_abnormal.it_cpu = -0.01;
  c.records.push_back(make(sp_abnormal));

  c.records.push_back(short_for_account("ACC1", 7, 4, 1999));

  run other;  // another account
  other.account = "ACC2";
  c.records.push_back(make(other));

  run outside;  // outside the period
  outside.year = 1998;
  c.records.push_back(make(outside));

  run big_vfru;  // VFRU of 1.0e7 or more stays out of the log total
  big_vfru.vfru = 1.5e7;
  big_vfru.it_ran = 0;
  big_vfru.sp_ran = 0;
  c.records.push_back(make(big_vfru));
  return c;
}

golden_case three_identifiers() {
  golden_case c;
  c.name = "three_identifiers";
  c.id_kind = 1;
  c.id_names = {"ALPHA", "BRAVO", "CHARLIE", "**BLANK*"};
  // ALPHA, BRAVO (not selected), CHARLIE, ALPHA again, blank logon IDs
  c.id_order = {1, 2, 3, 1, 4};
  c.id_selected = {1, 0, 1, 1, 1};
  c.name_words = 2;
  run a;
  a.logon = "ALPHA";
  run b = a;
  b.logon = "BRAVO";
  run ch = a;
  ch.logon = "CHARLIE";
  ch.run_type_code = 100;
  run blank = a;
  blank.logon = "";
  c.records = {make(a), make(b), make(ch), make(blank), make(a), make(ch)};
  return c;
}

golden_case run_log_page_9() {
  golden_case c;
  c.name = "run_log_page_9";
  c.id_names = {"ACC1"};
  c.id_order = {1};
  c.id_selected = {1};
  c.page_length = 9;
  run r;
  run s = r;
  s.it_ran = 0;
  s.sp_ran = 0;
  c.records = {make(r), make(s), make(r), short_for_account("ACC1", 8, 1, 1999), make(s)};
  return c;
}

golden_case many_identifiers(const std::string &name, std::int64_t page_length) {
  golden_case c;
  c.name = name;
  c.page_length = page_length;
  for (int i = 1; i <= 11; ++i) {
    const std::string account = "A" + std::to_string(i);
    c.id_names.push_back(account);
    c.id_order.push_back(static_cast<std::int16_t>(i));
    c.id_selected.push_back(1);
    if (i % 3 == 1) {
      run r;
      r.account = account;
      c.records.push_back(make(r));
    }
  }
  return c;
}

golden_case one_channel() {
  golden_case c;
  c.name = "one_channel";
  c.one_channel = true;
  c.id_names = {"ACC1", "ACC2"};
  c.id_order = {1, 2};
  c.id_selected = {1, 1};
  run r;
  run g = r;
  g.run_type_code = 0;
  run other = r;
  other.account = "ACC2";
  c.records = {make(r), make(g), make(other)};
  return c;
}

golden_case none_selected() {
  golden_case c;
  c.name = "none_selected";
  c.id_names = {"ACC1", "ACC2", "ACC3"};
  c.id_order = {1, 2, 3};
  c.id_selected = {0, 0, 0};
  run r;
  c.records = {make(r)};
  return c;
}

}  // namespace

std::vector<golden_case> golden_cases() {
  return {one_identifier_all_kinds(),
          three_identifiers(),
          run_log_page_9(),
          many_identifiers("matrix_page_7", 7),
          many_identifiers("matrix_tenth_row", 60),
          one_channel(),
          none_selected()};
}

}  // namespace zacc::golden
