// A scratch directory per test with an accounting file written by the
// record builder, and the tool run inside it.
#ifndef ZACC_TESTS_TOOLS_REPORT_REPORT_FIXTURE_H
#define ZACC_TESTS_TOOLS_REPORT_REPORT_FIXTURE_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/framing_writer.h"
#include "common/record_builder.h"
#include "common/sample_records.h"
#include "tools_report/tool_runner.h"

namespace zacc::testing {

// A full record of a standard run whose identifier field `field` holds `id`.
inline tools::record_builder run_of(format::full_field field, std::string_view id,
                                    std::int64_t month, std::int64_t day, std::int64_t year) {
  auto r = tools::full_record(month, day, year);
  r.text(field, id);
  return r;
}

inline tools::record_builder account_run(std::string_view account, std::int64_t month,
                                         std::int64_t day, std::int64_t year) {
  return run_of(format::f_account_no, account, month, day, year);
}

// A test name made of the letters and digits of `what`, for tables of cases.
inline std::string case_name(std::string_view what) {
  std::string name;
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}
inline constexpr auto by_what = [](const auto &info) { return case_name(info.param.what); };

// False when the system makes no symbolic links (Windows without the
// privilege, or Wine).
inline bool make_symlink(const std::string &target, const std::string &link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec && std::filesystem::is_symlink(link, ec);
}

class report_tool_test : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_directory(); }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  std::string at(const std::string &name) const { return dir_ + "/" + name; }

  void write_accounting(const std::string &name,
                        const std::vector<tools::record_builder> &records) {
    ASSERT_TRUE(tools::write_file(at(name), records));
  }
  // A small file of four accounts over two years.
  void write_sample(const std::string &name = "acct.dat") {
    write_accounting(name, {account_run("B", 3, 5, 2024), account_run("A", 12, 31, 2023),
                            account_run("", 1, 10, 2024), account_run("C", 7, 4, 2024),
                            account_run("A", 2, 1, 2024)});
  }

  tool_result run(const std::vector<std::string> &args, run_options options = {}) const {
    if (options.directory.empty()) options.directory = dir_;
    return run_tool(args, options);
  }

  // The call --dry-run describes; fails the test unless it ran cleanly.
  nlohmann::json planned_call(std::vector<std::string> args, run_options options = {}) const {
    args.push_back("--dry-run");
    const tool_result r = run(args, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return nlohmann::json::parse(r.out, nullptr, false);
  }

  std::string dir_;
};

}  // namespace zacc::testing

#endif
