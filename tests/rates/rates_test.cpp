// Reading a rates file: the prices it gives, "default" and the accounts'
// own prices, and every refusal with its line and reason.
#include "rates/rates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zacc::rates {
namespace {

constexpr std::size_t std_class = 0, edit_class = 1, tgs_class = 4, prop_class = 7;
constexpr std::size_t stmbal = 0, mixer = 20;  // types 1 and 21

TEST(Rates, PricesDefaultsAndAnAccountsOwn) {
  const rate_table r = parse_rates(R"(currency = "EUR"

[cpu_hour.input_translator]
default = 0.25
STD = 0.5

[cpu_hour.simulation_program]
STD = 4
EDIT = 1.5
PROP = 0.75

[resource_unit]
default = 0.01
MIXER = 0.02

[accounts.A0000003]
cpu_hour.simulation_program.STD = 3.0
resource_unit.default = 0

[accounts."A 7"]
cpu_hour.input_translator.PROP = 9.0
)",
                                   "site.toml");
  EXPECT_EQ(r.currency, "EUR");
  EXPECT_EQ(r.site.it_cpu_hour[std_class], 0.5);
  EXPECT_EQ(r.site.it_cpu_hour[prop_class], 0.25);  // default
  EXPECT_EQ(r.site.sp_cpu_hour[std_class], 4.0);
  EXPECT_EQ(r.site.sp_cpu_hour[edit_class], 1.5);
  EXPECT_EQ(r.site.sp_cpu_hour[tgs_class], 0.0);    // no default: not charged
  EXPECT_EQ(r.site.sp_cpu_hour[prop_class], 0.75);  // no column of its own, still counted
  EXPECT_EQ(r.site.resource_unit[mixer], 0.02);
  EXPECT_EQ(r.site.resource_unit[stmbal], 0.01);

  const price_list &a3 = r.for_account("A0000003");
  EXPECT_EQ(a3.sp_cpu_hour[std_class], 3.0);
  EXPECT_EQ(a3.sp_cpu_hour[edit_class], 1.5);  // the site's
  EXPECT_EQ(a3.resource_unit[mixer], 0.0);     // the account's default over the site's price
  EXPECT_EQ(a3.resource_unit[stmbal], 0.0);
  EXPECT_EQ(r.for_account("A 7").it_cpu_hour[prop_class], 9.0);
  EXPECT_EQ(r.for_account("A 7").it_cpu_hour[std_class], 0.5);
  EXPECT_EQ(&r.for_account("A0000009"), &r.site);
}

struct refused_case {
  const char *what;
  const char *text;
  const char *message;
};

const refused_case refused_cases[] = {
    {"no currency", "[resource_unit]\nMIXER = 1\n",
     "r.toml: no currency (a line such as currency = \"EUR\")"},
    {"an unknown class", "currency = \"EUR\"\n[cpu_hour.input_translator]\nSTDD = 1\n",
     "r.toml:3: unknown class \"STDD\"; the most similar is \"STD\""},
    {"an unknown resource type", "currency = \"EUR\"\n[resource_unit]\nMIXR = 1\n",
     "r.toml:3: unknown resource type \"MIXR\"; the most similar is \"MIXER\""},
    {"a negative price", "currency = \"EUR\"\n\n[resource_unit]\nMIXER = -0.5\n",
     "r.toml:4: negative price for MIXER"},
    {"a negative price of an account",
     "currency = \"EUR\"\n[accounts.A1]\ncpu_hour.simulation_program.STD = -1\n",
     "r.toml:3: negative price for STD"},
    {"a negative default", "currency = \"EUR\"\n[resource_unit]\ndefault = -1\n",
     "r.toml:3: negative price for default"},
    {"a price that is text", "currency = \"EUR\"\n[resource_unit]\nMIXER = \"1\"\n",
     "r.toml:3: the price of MIXER is not a number"},
    {"a price that is not a number", "currency = \"EUR\"\n[resource_unit]\nMIXER = nan\n",
     "r.toml:3: the price of MIXER is not a number"},
    {"an infinite price", "currency = \"EUR\"\n[resource_unit]\nMIXER = inf\n",
     "r.toml:3: price for MIXER above the limit of 1000000000000.000000"},
    {"an unknown program", "currency = \"EUR\"\n[cpu_hour.simulation_progam]\nSTD = 1\n",
     "r.toml:2: unknown program \"simulation_progam\"; the most similar is \"simulation_program\""},
    {"an unknown key", "currency = \"EUR\"\ncurency = 2\n",
     "r.toml:2: unknown key \"curency\"; the most similar is \"currency\""},
    {"an unknown key of an account", "currency = \"EUR\"\n[accounts.A1]\ncurrency = \"USD\"\n",
     "r.toml:3: unknown key of an account \"currency\""},
    {"a currency that is a number", "currency = 978\n", "r.toml:1: the currency is not a text"},
    {"an empty currency", "currency = \"\"\n",
     "r.toml:1: the currency is not 1 to 16 printable characters without blanks"},
    {"not TOML", "currency = \"EUR\"\n[resource_unit\n", "r.toml:2: "},
};

class refused : public ::testing::TestWithParam<refused_case> {};

TEST_P(refused, WithTheLineAndTheReason) {
  const refused_case &c = GetParam();
  try {
    parse_rates(c.text, "r.toml");
    FAIL() << "accepted";
  } catch (const rates_error &e) {
    EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(table, refused, ::testing::ValuesIn(refused_cases), [](const auto &info) {
  std::string name;
  for (const char *p = info.param.what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(RatesFile, ReadOrRefusedWithItsName) {
  const std::string path = ::testing::TempDir() + "rates_test.toml";
  {
    std::ofstream out(path, std::ios::binary);
    out << "currency = \"CHF\"\n[resource_unit]\ndefault = 0.5\n";
  }
  EXPECT_EQ(read_rates_file(path).currency, "CHF");
  {
    std::ofstream out(path, std::ios::binary);
    out << "# " << std::string(max_rates_file_bytes, 'x') << "\ncurrency = \"CHF\"\n";
  }
  EXPECT_THROW(
      {
        try {
          read_rates_file(path);
        } catch (const rates_error &e) {
          EXPECT_EQ(std::string(e.what()), path + ": larger than 1048576 bytes");
          throw;
        }
      },
      rates_error);
  std::remove(path.c_str());
  EXPECT_THROW(read_rates_file(path), rates_error);
}

}  // namespace
}  // namespace zacc::rates
