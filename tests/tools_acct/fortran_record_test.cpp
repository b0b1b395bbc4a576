// A full record written by a Fortran program with the layout's item list,
// the way the engine writes the accounting file, has the same bytes as the
// one the record builder makes; dump reads it back field by field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "acct_test_support.h"
#include "common/sample_records.h"

namespace zacc::acct_test {
namespace {

using namespace format;

// Each 8-byte word carries four characters of text and is blank after them, so SMITH is split into
// 'SMIT' and 'H'. The item order in the write statement, not the order of the declarations, sets
// the byte layout, and the items add up to 1472 bytes. One write makes one record.
constexpr const char *fortran_writer = R"(program r
  character(len=8) :: logon(6), acct(2), proj(2), datet(3), timet(3), spare(2)
  character(len=8) :: infile(20), runid(2), pname(8), uname(5)
  integer(8) :: month, day, year, kind, edit, rtc, itran, itrc, spran, sprc
  integer(8) :: spint, hostw, chars(40)
  real(8) :: itcpu, spcpu, vfru, sparer
  integer(2) :: usage(100)
  real(4) :: units(100)
  integer :: i
  logon = ' '; acct = ' '; proj = ' '; datet = ' '; timet = ' '; spare = ' '
  infile = ' '; runid = ' '; pname = ' '; uname = ' '
  logon(1) = 'SMIT'; logon(2) = 'H'
  acct(1) = 'A123'; acct(2) = '4'
  proj(1) = 'PX'
  datet(1) = '03/0'; datet(2) = '5/20'; datet(3) = '24'
  timet(1) = '12:3'; timet(2) = '4:56'
  infile(1) = 'case'; infile(2) = '.inp'
  runid(1) = 'R000'; runid(2) = '0042'
  pname(1) = 'ETHY'; pname(2) = 'LENE'
  uname(1) = 'J. S'; uname(2) = 'MITH'
  month = 3; day = 5; year = 2024; kind = 1; edit = 1; rtc = 100
  itran = 1; itrc = 3; itcpu = 1.25d0; spran = 2; sprc = 32; spcpu = 9876.5d0
  spint = -7; hostw = 123456789012_8; vfru = 17.5d0; sparer = -0.5d0
  do i = 1, 40
    chars(i) = i * 1000_8 - 1
  end do
  do i = 1, 100
    usage(i) = int(i - 50, 2)
    units(i) = real(i, 4) * 0.25
  end do
  open(10, file='record.bin', form='unformatted', access='sequential', status='replace')
  write(10) logon, acct, proj, month, day, year, kind, datet, timet, edit, rtc, &
            itran, itrc, itcpu, spran, sprc, spcpu, spare, spint, infile, runid, hostw, &
            chars, vfru, sparer, pname, uname, usage, units
  close(10)
end program
)";

// Sets the values that the Fortran program assigns, field by field. What is not set here, such as
// the date text, kind = 1 and itran = 1, has to come out of full_record with the same values,
// because the test compares every byte. A value changed on one side must be changed on the other.
tools::record_builder same_record() {
  tools::record_builder r = tools::full_record(3, 5, 2024);
  r.text(f_logon_id, "SMITH")
      .text(f_account_no, "A1234")
      .text(f_project_id, "PX")
      .text(f_time_text, "12:34:56")
      .integer(f_edit_flag, 1)
      .integer(f_run_type_code, 100)
      .integer(f_it_return_code, 3)
      .real(f_it_cpu_seconds, 1.25)
      .integer(f_sp_ran, 2)
      .integer(f_sp_return_code, 32)
      .real(f_sp_cpu_seconds, 9876.5)
      .integer(f_spare_integer, -7)
      .text(f_input_file_name, "case.inp")
      .text(f_run_id, "R0000042")
      .integer(f_host_word, 123456789012)
      .real(f_vfru_used, 17.5)
      .real(f_spare_real, -0.5)
      .text(f_project_name, "ETHYLENE")
      .text(f_user_name, "J. SMITH");
  // Fortran counts from 1, hence i + 1: element 0 is 999 and element 39 is 39999.
  for (std::size_t i = 0; i < 40; ++i) {
    r.element(f_characteristics, i, static_cast<std::int64_t>(i + 1) * 1000 - 1);
  }
  // The usage values run from -49 to 50 and the units from 0.25 to 25.0. Quarters are exact in a
  // 4-byte real, so rounding cannot make the two sides differ.
  for (std::size_t i = 0; i < 100; ++i) {
    r.element(f_resource_usage, i, static_cast<std::int64_t>(i + 1) - 50);
    r.element_real(f_resource_units, i, static_cast<double>(i + 1) * 0.25);
  }
  return r;
}

TEST(FortranRecord, BuilderMakesTheBytesAFortranWriterMakes) {
  // The dump checks below read the file that the Fortran program writes, so they are skipped too
  // when there is no compiler.
  if (gfortran == nullptr) GTEST_SKIP() << no_gfortran;
  scratch_dir dir;
  {
    // The inner block closes src, which flushes it, before the compiler opens the source.
    std::ofstream src(dir.file("r.f90"));
    src << fortran_writer;
  }
  // The program opens record.bin by a relative name, so it has to run inside the scratch
  // directory.
  const std::string cd = "cd " + shell_quoted(dir.path().string()) + " && ";
  ASSERT_EQ(std::system((cd + shell_quoted(gfortran) + " -o r r.f90").c_str()), 0);
  ASSERT_EQ(std::system((cd + "./r").c_str()), 0);
  const std::string fortran_file = dir.file("record.bin");
  // Compares the length markers as well as the payload.
  EXPECT_EQ(read_bytes(fortran_file), framed({same_record()}));

  const run_result r = run_tool(dir, {"dump", fortran_file});
  // Fatal, because parse throws on output that is not JSON.
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["layout"], "full");
  EXPECT_EQ(j["length"], 1472);
  EXPECT_EQ(j["logon_id"], "SMITH");
  EXPECT_EQ(j["date_text"], "03/05/2024");
  EXPECT_EQ(j["run_type_code"], 100);
  EXPECT_EQ(j["sp_cpu_seconds"], 9876.5);
  EXPECT_EQ(j["host_word"], 123456789012);
  EXPECT_EQ(j["characteristics"][39], 39999);
  EXPECT_EQ(j["resource_usage"][0], -49);
  EXPECT_EQ(j["resource_units"][99], 25.0);
  EXPECT_EQ(j["user_name"], "J. SMITH");
  EXPECT_FALSE(j.contains("extra"));
}

}  // namespace
}  // namespace zacc::acct_test
