// generate: the same seed gives the same file, and the file looks like a
// real accounting file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "acct_test_support.h"
#include "common/record_decode.h"
#include "stats/tables.h"
#include "zacc/format/frame_reader.h"
#include "zacc/format/run_class.h"
#include "zacc/format/text_words.h"

namespace zacc::acct_test {
namespace {

using namespace format;

// Reads a whole file into one byte vector per record. The checks are EXPECT because gtest's ASSERT
// cannot be used in a function that returns a value; a file that does not open gives an empty
// list. Any stop other than a clean end fails the test.
std::vector<std::vector<unsigned char>> records_of(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  if (!f) return {};
  format::frame_reader reader(f);
  std::vector<std::vector<unsigned char>> out;
  format::frame_status s;
  while ((s = reader.next()) == format::frame_status::record) {
    out.emplace_back(reader.record().begin(), reader.record().end());
  }
  EXPECT_EQ(s, format::frame_status::end);
  std::fclose(f);
  return out;
}

// Gives the field's text with trailing blanks removed. Like int_of and real_of, it takes offsets
// from the full layout, so r must be a full record; callers check the size or the layout first.
std::string text_of(const std::vector<unsigned char> &r, full_field f) {
  std::string s;
  format::append_trimmed_text(std::span(r).subspan(full_layout[f].offset, full_layout[f].size), s);
  return s;
}
std::int64_t int_of(const std::vector<unsigned char> &r, full_field f) {
  return tools::load_integer(r, full_layout[f]);
}
double real_of(const std::vector<unsigned char> &r, full_field f) {
  return tools::load<double>(r.data() + full_layout[f].offset);
}

// gtest builds a new fixture for each test, so file names need to differ only within one test.
class AcctGenerate : public testing::Test {
 protected:
  // Runs the generate command and returns the path of its output. A failing run is recorded but
  // does not stop the test, and the path is returned anyway.
  std::string generate(const std::vector<std::string> &extra, const std::string &name) {
    const std::string file = dir_.file(name);
    std::vector<std::string> args{"generate", "-o", file};
    args.insert(args.end(), extra.begin(), extra.end());
    const run_result r = run_tool(dir_, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return file;
  }
  scratch_dir dir_;
};

TEST_F(AcctGenerate, SameSeedSameBytesOtherSeedOtherBytes) {
  const std::vector<std::string> base{"--records", "2000", "--ids", "25"};
  auto with_seed = [&](const char *seed) {
    auto a = base;
    a.insert(a.end(), {"--seed", seed});
    return a;
  };
  const auto a = read_bytes(generate(with_seed("42"), "a.acct"));
  const auto b = read_bytes(generate(with_seed("42"), "b.acct"));
  const auto c = read_bytes(generate(with_seed("43"), "c.acct"));
  // Two empty files would compare equal and prove nothing.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

TEST_F(AcctGenerate, RecordsLookLikeARealAccountingFile) {
  const std::uint64_t n = 20000, k = 30;
  const std::string file = generate({"--records", std::to_string(n), "--ids", std::to_string(k),
                                     "--seed", "5", "--from", "2023-03-01", "--to", "2023-05-31"},
                                    "real.acct");
  const auto records = records_of(file);
  ASSERT_EQ(records.size(), n);

  std::map<std::int64_t, std::uint64_t> by_code;
  std::uint64_t shorts = 0, unclassified = 0, abnormal = 0, odd_cpu = 0, full = 0;
  std::int64_t last_key = 0;
  std::map<std::string, std::set<std::string>> account_partners;
  std::set<std::string> projects;
  for (const auto &r : records) {
    // Short records have none of the fields read below, so they are only counted.
    if (tools::layout_of(r) == tools::layout_kind::short_layout) {
      EXPECT_EQ(r.size(), short_record_size);
      ++shorts;
      continue;
    }
    ASSERT_EQ(r.size(), full_record_size);
    ++full;
    // Year, month and day are packed so that number order is date order: 1 March 2023 becomes
    // 20230301.
    const std::int64_t key =
        int_of(r, f_run_year) * 10000 + int_of(r, f_run_month) * 100 + int_of(r, f_run_day);
    EXPECT_GE(key, 20230301);
    EXPECT_LE(key, 20230531);
    // Equal keys are fine, as many runs share a day. Starting last_key at 0 lets the first record
    // pass.
    EXPECT_GE(key, last_key) << "records out of time order";
    last_key = key;
    char date[16];
    std::snprintf(date, sizeof date, "%02lld/%02lld/%04lld",
                  static_cast<long long>(int_of(r, f_run_month)),
                  static_cast<long long>(int_of(r, f_run_day)),
                  static_cast<long long>(int_of(r, f_run_year)));
    EXPECT_EQ(text_of(r, f_date_text), date);

    const std::int64_t code = int_of(r, f_run_type_code);
    const std::int64_t edit = int_of(r, f_edit_flag);
    const auto &codes = format::class_run_type_codes;
    // Code 1 stands for two classes that the edit flag tells apart, so it is valid only with flag
    // 0 or 1. The other codes have one class each and are looked up from the first such entry on;
    // code 1 with flag 2 is therefore unclassified.
    const bool known = code == 1 ? edit == 0 || edit == 1
                                 : std::find(codes.begin() + format::first_single_code_class,
                                             codes.end(), code) != codes.end();
    if (!known) {
      ++unclassified;
      continue;
    }
    // Code 1 is split over two keys, so by_code[1] counts only runs with edit flag 0.
    ++by_code[code == 1 && edit == 1 ? -1 : code];  // -1: EDIT runs
    // A run with 32 in both return codes is counted once.
    if (int_of(r, f_it_return_code) == 32 || int_of(r, f_sp_return_code) == 32) ++abnormal;
    const double cpu = real_of(r, f_sp_cpu_seconds);
    // Written as a negation so that NaN, for which both comparisons are false, counts as odd.
    if (!(cpu >= 0.0 && cpu < 100000.0)) ++odd_cpu;
    // The limits table is shifted by one: characteristic c is held against entry c + 1. A value
    // may be one above its limit, but no more.
    for (std::size_t c = 0; c < 31; ++c) {
      const auto v =
          tools::load<std::int64_t>(r.data() + full_layout[f_characteristics].offset + 8 * c);
      EXPECT_LE(v, stats::characteristic_limits[c + 1] + 1);
    }
    // The four texts are joined into one string, so a set of size 1 means that all of them agree
    // in every run of the account. Short and unclassified records have been skipped by now.
    account_partners[text_of(r, f_account_no)].insert(
        text_of(r, f_logon_id) + "|" + text_of(r, f_user_name) + "|" + text_of(r, f_project_id) +
        "|" + text_of(r, f_project_name));
    projects.insert(text_of(r, f_project_id));
  }
  // The first and last weeks of the period both have runs.
  EXPECT_LE(tools::load_integer(records.front(), full_layout[f_run_day]), 7);
  // Together with the check on the first record, this shows that the runs span the period: the
  // first is on day 7 or earlier, the last on 24 May or later.
  EXPECT_GE(last_key, 20230524);

  // Every account has one logon ID, user, project ID and project name;
  // projects are shared.
  EXPECT_EQ(account_partners.size(), k);
  for (const auto &[account, partners] : account_partners) {
    EXPECT_EQ(partners.size(), 1u) << account;
  }
  EXPECT_LT(projects.size(), k);

  // The mix of runs: mostly standard, every class present, a few short,
  // damaged and abnormal records.
  const double total = static_cast<double>(n);
  EXPECT_GT(by_code[1] / total, 0.5);
  // Each of these needs more than 20000 / 200 = 100 runs.
  for (std::int64_t code : {-1, 10, 100, 1000, 10000, 100000, 1000000}) {
    EXPECT_GT(by_code[code], n / 200) << code;
  }
  // Allows 0.009 to 0.021 of all records, that is 180 to 420 of the 20000.
  EXPECT_NEAR(shorts / total, 0.015, 0.006);
  EXPECT_NEAR(unclassified / total, 0.02, 0.006);
  EXPECT_GT(abnormal / total, 0.01);
  EXPECT_LT(abnormal / total, 0.05);
  EXPECT_LT(odd_cpu / total, 0.005);
}

TEST_F(AcctGenerate, IdsOfTheChosenKindNumberExactlyK) {
  for (const char *kind : {"logon", "account", "project", "project-name", "user"}) {
    SCOPED_TRACE(kind);
    const std::string file =
        generate({"--records", "3000", "--ids", "37", "--by", kind}, std::string(kind) + ".acct");
    const run_result r = run_tool(dir_, {"ids", file, "--by", kind});
    // ids prints one line per distinct identifier, and a blank one would get a line too, so 37
    // leaves no room for strays.
    EXPECT_EQ(lines_of(r.out).size(), 37u);
  }
}

TEST_F(AcctGenerate, FewerRecordsThanIdsGiveOneIdentifierPerRecord) {
  const std::string file = generate({"--records", "20", "--ids", "1000"}, "few.acct");
  const run_result r = run_tool(dir_, {"ids", file, "--by", "logon"});
  // Twenty lines from twenty records mean that no identifier is repeated and that none of the
  // records is short, since ids takes no identifier from a short record.
  EXPECT_EQ(lines_of(r.out).size(), 20u);
}

TEST_F(AcctGenerate, DefaultPeriodIsOneYear) {
  const auto records = records_of(generate({"--records", "5000", "--ids", "5"}, "year.acct"));
  std::set<std::int64_t> years, months;
  for (const auto &r : records) {
    // Short records have no date fields to read.
    if (tools::layout_of(r) != tools::layout_kind::full) continue;
    years.insert(int_of(r, f_run_year));
    months.insert(int_of(r, f_run_month));
  }
  EXPECT_EQ(years, std::set<std::int64_t>{2024});
  // With 5000 runs spread over the year, every month must turn up.
  EXPECT_EQ(months.size(), 12u);
}

TEST_F(AcctGenerate, ZeroRecordsGiveAnEmptyFile) {
  const std::string file = generate({"--records", "0", "--ids", "3"}, "empty.acct");
  // Fatal, because file_size throws when the file does not exist.
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

// The one-to-one model of --ids and --by stays the file it has always been:
// tests, fixtures and benchmarks are made with it.
TEST_F(AcctGenerate, TheIdsModelKeepsItsBytes) {
  struct pinned {
    std::vector<std::string> options;
    std::uint64_t fnv1a;
    std::size_t size;
  };
  const pinned cases[] = {
      {{"--records", "3000", "--ids", "25", "--seed", "42"}, 0x0fb2684ce8aa52b4, 4380864},
      {{"--records", "2000", "--ids", "8", "--by", "user", "--from", "2024-03-01", "--to",
        "2024-03-31"},
       0x7b7b1412eaa2a93f,
       2918336},
      {{"--records", "2000", "--ids", "6", "--by", "project-name", "--seed", "5"},
       0x6761bbac0bee80da,
       2931776},
      {{"--records", "2000", "--ids", "9", "--by", "logon", "--seed", "3"},
       0x14c0b8de99f890f3,
       2925056},
  };
  for (const pinned &c : cases) {
    const auto bytes = read_bytes(generate(c.options, "pinned.acct"));
    std::uint64_t h = 0xcbf29ce484222325;
    for (const unsigned char b : bytes) h = (h ^ b) * 0x100000001b3;
    EXPECT_EQ(bytes.size(), c.size) << c.options[3];
    EXPECT_EQ(h, c.fnv1a) << c.options[3];
  }
}

// Who ran what, as the site model's records tell it.
struct site_runs {
  std::map<std::string, std::set<std::string>> accounts_of_user, users_of_account, projects_of_user;
  std::map<std::string, std::set<std::string>> users_of_logon, logons_of_user;
  std::set<std::string> projects;
  std::map<std::string, std::uint64_t> runs_of_user;
  std::uint64_t runs = 0;
};

site_runs runs_of(const std::vector<std::vector<unsigned char>> &records) {
  site_runs s;
  for (const auto &r : records) {
    if (tools::layout_of(r) == tools::layout_kind::short_layout) continue;
    const std::string user = text_of(r, f_user_name), account = text_of(r, f_account_no);
    const std::string project = text_of(r, f_project_id), logon = text_of(r, f_logon_id);
    s.accounts_of_user[user].insert(account);
    s.users_of_account[account].insert(user);
    s.projects_of_user[user].insert(project);
    s.users_of_logon[logon].insert(user);
    s.logons_of_user[user].insert(logon);
    s.projects.insert(project);
    ++s.runs_of_user[user];
    ++s.runs;
  }
  return s;
}

std::size_t with_more_than_one(const std::map<std::string, std::set<std::string>> &m) {
  return static_cast<std::size_t>(
      std::count_if(m.begin(), m.end(), [](const auto &e) { return e.second.size() > 1; }));
}

TEST_F(AcctGenerate, TheSiteModelHasAccountsOfManyUsersAndUsersOfManyAccounts) {
  const std::string file =
      generate({"--records", "60000", "--users", "400", "--accounts", "40", "--projects", "90"},
               "site.acct");
  const site_runs s = runs_of(records_of(file));
  // Every user, account and project runs, given records enough.
  EXPECT_EQ(s.accounts_of_user.size(), 400u);
  EXPECT_EQ(s.users_of_account.size(), 40u);
  EXPECT_EQ(s.projects.size(), 90u);
  // A logon ID is one person's, with one user name.
  for (const auto &[logon, users] : s.users_of_logon) EXPECT_EQ(users.size(), 1u) << logon;
  for (const auto &[user, logons] : s.logons_of_user) EXPECT_EQ(logons.size(), 1u) << user;
  // Accounts of several users; some users in several accounts and projects.
  EXPECT_GE(with_more_than_one(s.users_of_account), 38u);
  EXPECT_GE(with_more_than_one(s.accounts_of_user), 40u);
  EXPECT_GE(with_more_than_one(s.projects_of_user), 80u);
  // A few heavy users: the top 1% run a fifth of the runs or more, the
  // median user far less than an even share.
  std::vector<std::uint64_t> counts;
  for (const auto &[user, n] : s.runs_of_user) counts.push_back(n);
  std::sort(counts.rbegin(), counts.rend());
  const std::uint64_t top = counts[0] + counts[1] + counts[2] + counts[3];
  EXPECT_GE(top * 5, s.runs);
  EXPECT_LT(counts[counts.size() / 2] * 2, s.runs / counts.size());
}

TEST_F(AcctGenerate, TheSiteModelsCountsFollowFromThoseGiven) {
  struct case_counts {
    std::vector<std::string> options;
    std::size_t users, accounts, projects;
  };
  const case_counts cases[] = {
      {{"--site-model"}, 240, 30, 60},
      {{"--users", "80"}, 80, 10, 20},
      {{"--accounts", "5"}, 40, 5, 10},
      {{"--accounts", "12", "--projects", "4"}, 96, 12, 4},
  };
  for (const case_counts &c : cases) {
    std::vector<std::string> options{"--records", "30000", "--seed", "2"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const site_runs s = runs_of(records_of(generate(options, "counts.acct")));
    EXPECT_EQ(s.accounts_of_user.size(), c.users) << c.options[0];
    EXPECT_EQ(s.users_of_account.size(), c.accounts) << c.options[0];
    EXPECT_EQ(s.projects.size(), c.projects) << c.options[0];
  }
  const auto a = read_bytes(generate({"--records", "500", "--users", "30"}, "a.acct"));
  const auto b = read_bytes(generate({"--records", "500", "--users", "30"}, "b.acct"));
  const auto c =
      read_bytes(generate({"--records", "500", "--users", "30", "--seed", "2"}, "c.acct"));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace zacc::acct_test
