// zacc-acct usage --rates: the charge fields, priced at each account's
// prices, adding up like every field; --statement: each account's users at
// the same prices, the totals the sums of the lines; refused rates files
// and options.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools_acct/acct_test_support.h"

namespace zacc::acct_test {
namespace {

constexpr const char *site_rates = R"(currency = "EUR"
[cpu_hour.input_translator]
default = 0.10
[cpu_hour.simulation_program]
default = 2.00
STD = 4.00
[resource_unit]
default = 0.001
[accounts.A0000001]
cpu_hour.simulation_program.STD = 1.00
resource_unit.default = 0
)";

class UsageRates : public testing::Test {
 protected:
  void SetUp() override {
    acct_ = dir_.file("site.acct");
    ASSERT_EQ(run_tool(dir_, {"generate", "--records", "3000", "--users", "24", "--accounts", "3",
                              "--seed", "6", "-o", acct_})
                  .status,
              0);
    rates_ = write("rates.toml", site_rates);
  }
  std::string write(const std::string &name, const std::string &text) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  nlohmann::json json_of(std::vector<std::string> args) {
    args.insert(args.begin(), {"usage", acct_, "--rates", rates_, "--json"});
    const run_result r = run_tool(dir_, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
  }
  scratch_dir dir_;
  std::string acct_, rates_;
};

TEST_F(UsageRates, TheChargeIsItsPartsAndTheStatementsLinesAreTheUsersCharges) {
  const auto usage = json_of(
      {"--by", "account,user", "-o", "charge,it_cpu_charge,sp_cpu_charge,resource_units_charge"});
  const auto statements = json_of({"--statement"});
  ASSERT_EQ(statements["currency"], "EUR");
  ASSERT_EQ(statements["statements"].size(), 3u);
  // The usage table's group rows, account by account, in the statements'
  // order; each statement line is the group's charge to the hundredth.
  std::size_t lines = 0, groups = 0;
  for (const auto &row : usage["rows"]) {
    if (row["row"] != "group") continue;
    ++groups;
    const auto &st = statements["statements"];
    bool found = false;
    for (const auto &s : st) {
      if (s["account"] != row["account"]) continue;
      for (const auto &l : s["lines"]) {
        if (l["user"] != row["user"]) continue;
        found = true;
        ++lines;
        const auto &v = row;
        EXPECT_NEAR(v["charge"].get<double>(), l["charge"]["total"].get<double>(), 0.015);
        EXPECT_NEAR(v["sp_cpu_charge"].get<double>(),
                    l["charge"]["simulation_program"].get<double>(), 0.005 + 1e-9);
        EXPECT_DOUBLE_EQ(v["charge"].get<double>(), v["it_cpu_charge"].get<double>() +
                                                        v["sp_cpu_charge"].get<double>() +
                                                        v["resource_units_charge"].get<double>());
      }
    }
    EXPECT_TRUE(found) << row;
  }
  EXPECT_EQ(lines, groups);
  EXPECT_GT(groups, 24u);  // users in more than one account
  for (const auto &s : statements["statements"]) {
    long long cents = 0;
    for (const auto &l : s["lines"])
      cents += std::llround(l["charge"]["total"].get<double>() * 100);
    EXPECT_EQ(cents, std::llround(s["total"]["charge"]["total"].get<double>() * 100));
    // A0000001's own prices: no charge for resource units.
    if (s["account"] == "A0000001") {
      EXPECT_EQ(s["total"]["charge"]["resource_units"], 0.0);
    }
  }
}

// A project's statement: its users' lines are the usage table's project,user
// rows at the site's prices, under the column and member "project".
TEST_F(UsageRates, StatementsOfProjectsAreTheirUsersAtTheSitesPrices) {
  const std::string site_only = site_rates;
  rates_ = write("site-only.toml", site_only.substr(0, site_only.find("[accounts.")));
  const auto usage = json_of({"--by", "project,user", "-o", "charge"});
  const auto statements = json_of({"--statement", "--by", "project"});
  std::size_t groups = 0;
  for (const auto &row : usage["rows"]) {
    if (row["row"] != "group") continue;
    ++groups;
    bool found = false;
    for (const auto &s : statements["statements"]) {
      ASSERT_FALSE(s.contains("account"));
      if (s["project"] != row["project"]) continue;
      for (const auto &l : s["lines"])
        if (l["user"] == row["user"]) {
          found = true;
          EXPECT_NEAR(row["charge"].get<double>(), l["charge"]["total"].get<double>(), 0.015);
        }
    }
    EXPECT_TRUE(found) << row;
  }
  EXPECT_GT(groups, 0u);
  const run_result csv = run_tool(
      dir_, {"usage", acct_, "--rates", rates_, "--statement", "--by", "project,user", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.substr(0, csv.out.find("\r\n")),
            "currency,from,to,project,scope,user,runs,it_cpu_hours,sp_cpu_hours,resource_units,"
            "it_cpu_charge,sp_cpu_charge,resource_units_charge,charge");
}

TEST_F(UsageRates, RefusedFilesAndOptions) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--rates", write("neg.toml", "currency = \"EUR\"\n[resource_unit]\nMIXER = -1\n")},
       2,
       "zacc-acct: " + dir_.file("neg.toml") + ":3: negative price for MIXER\n"},
      {{"--rates", write("nocur.toml", "[resource_unit]\nMIXER = 1\n")},
       2,
       "zacc-acct: " + dir_.file("nocur.toml") +
           ": no currency (a line such as currency = \"EUR\")\n"},
      {{"--rates",
        write("class.toml", "currency = \"EUR\"\n[cpu_hour.simulation_program]\nSTDD = 1\n")},
       2,
       "zacc-acct: " + dir_.file("class.toml") +
           ":3: unknown class \"STDD\"; the most similar is \"STD\"\n"},
      {{"--statement"}, 1, "zacc-acct: --statement: needs --rates FILE\n"},
      {{"--statement", "--rates", rates_, "--by", "user"},
       1,
       "zacc-acct: --by: a statement is of accounts or projects and their users\n"},
      {{"--statement", "--rates", rates_, "--by", "project"},
       1,
       "zacc-acct: --statement --by project: " + rates_ +
           " gives accounts prices of their own, and a project's runs may be of several "
           "accounts; bill accounts, or give rates without [accounts]\n"},
      {{"--html", "--rates", rates_}, 1, "zacc-acct: --html: goes with --statement\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{"usage", acct_, "--output", dir_.file("out.txt")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = run_tool(dir_, args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::ifstream(dir_.file("out.txt")).good()) << "an output was written";
  }
}

}  // namespace
}  // namespace zacc::acct_test
