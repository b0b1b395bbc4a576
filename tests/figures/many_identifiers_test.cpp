// The figures are not bound by the host interface's 16-bit identifier
// order: without text reports a file of 100,000 accounts gives its JSON and
// CSV for every one, in the order found, while with them the run is still
// refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/framing_writer.h"
#include "common/sample_records.h"
#include "figures/figures_fixture.h"

namespace zacc::testing {
namespace {

constexpr int account_count = 100000;

std::string account(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "A%07d", i);
  return name;
}

// The file is written once for the suite: 150 MB.
class many_identifiers : public figures_test {
 protected:
  static void SetUpTestSuite() {
    file_ = (std::filesystem::temp_directory_path() /
             ("zacc-many-" + std::to_string(std::random_device{}()) + ".acct"))
                .string();
    std::vector<tools::record_builder> records;
    records.reserve(account_count + 1);
    // In reverse, so that the sorted order of the call is not the file's;
    // the last account has two runs.
    for (int i = account_count - 1; i >= 0; --i) {
      auto r = tools::full_record(3, 1 + i % 28, 2024);
      r.text(format::f_account_no, account(i));
      records.push_back(std::move(r));
    }
    auto r = tools::full_record(4, 2, 2024);
    r.text(format::f_account_no, account(account_count - 1));
    records.push_back(std::move(r));
    written_ = tools::write_file(file_, records);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
  }
  void SetUp() override {
    figures_test::SetUp();
    ASSERT_TRUE(written_);
  }

  static inline std::string file_;
  static inline bool written_ = false;
};

TEST_F(many_identifiers, EveryAccountHasItsFiguresWithoutTheTextReports) {
  const run_result r = report({file_, "-q", "--no-text", "--json", "doc.json", "--csv", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One identifier to a line: the head, its opening, the identifiers, the
  // closing and the totals; only some are parsed.
  std::istringstream text(read_text(at("doc.json")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(std::move(line));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(account_count) + 4);
  const nlohmann::json head = nlohmann::json::parse(lines[0] + "\"x\":0}");
  EXPECT_EQ(head["parameters"]["identifiers"].size(), static_cast<std::size_t>(account_count));
  const nlohmann::json totals = nlohmann::json::parse("{" + lines.back());
  EXPECT_EQ(totals["totals"]["processed_count"], account_count);
  EXPECT_EQ(totals["totals"]["identifier_count"], account_count);
  EXPECT_EQ(totals["totals"]["matrix"]["run_count"], account_count + 1);
  for (int i : {0, 1, 32766, 32767, 32768, 65535, 65536, account_count - 1}) {
    std::string line = lines[2 + static_cast<std::size_t>(i)];
    if (line.ends_with(",")) line.pop_back();
    const nlohmann::json id = nlohmann::json::parse(line);
    EXPECT_EQ(id["position"], i + 1);
    EXPECT_EQ(id["name"], account(i));
    EXPECT_EQ(id["run_log"]["run_count"], i == account_count - 1 ? 2 : 1);
  }

  const auto rows = read_csv(read_text(at("csv/identifiers.csv")));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(account_count) + 2);  // header, totals
  EXPECT_EQ(rows[account_count][1], std::to_string(account_count));
  EXPECT_EQ(rows[account_count][2], account(account_count - 1));
  EXPECT_EQ(rows[account_count + 1][0], "total");
}

TEST_F(many_identifiers, WithTheTextReportsTheRunIsRefused) {
  const run_result r = report({file_, "-q", "--json", "doc.json", "-o", "text"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("one run reports at most 32767"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(at("doc.json")));
  EXPECT_FALSE(std::filesystem::exists(at("text")));
}

}  // namespace
}  // namespace zacc::testing
