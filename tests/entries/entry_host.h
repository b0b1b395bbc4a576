// Calls of the exported entry as a host makes them: the accounting file and
// four report files on kvdms units in a scratch directory, the shared
// records filled, and the reports' text read back.
#ifndef ZACC_TESTS_ENTRIES_ENTRY_HOST_H
#define ZACC_TESTS_ENTRIES_ENTRY_HOST_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/framing_writer.h"
#include "common/record_builder.h"
#include "zacc/kvdms.h"
#include "zacc/zacc.h"

namespace zacc::testing {

struct entry_call {
  std::int64_t id_kind = 2;  // accounts
  std::int64_t name_words = 2;
  std::vector<std::string> names;  // every one listed and selected, in this order
  bool sequential = false;         // the accounting unit offers no positions
};

class entry_host {
 public:
  static constexpr std::int32_t accounting_unit = 60, diagnostic_unit = 61, summary_unit = 62,
                                detail_unit = 63, progress_unit = 64;

  entry_host() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zacc-entries-") + info->test_suite_name() + "-" + info->name();
    for (char &c : name)
      if (c == '/') c = '_';
    // And the clock: other builds' runs of the suite may share the
    // temporary directory.
    name += "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  entry_host(const entry_host &) = delete;
  entry_host &operator=(const entry_host &) = delete;
  ~entry_host() {
    kvdms_close(accounting_unit);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string path(const std::string &name) const { return (dir_ / name).string(); }

  // The accounting file: `records` in subrecords of at most `max_subrecord`
  // bytes, then `tail` as raw bytes.
  void write_accounting(const std::vector<tools::record_builder> &records,
                        const std::vector<unsigned char> &tail = {},
                        std::int64_t max_subrecord = format::default_max_subrecord) {
    std::FILE *out = std::fopen(path("accounting.dat").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    tools::framing_writer writer(out, max_subrecord);
    for (const auto &r : records) EXPECT_TRUE(writer.write(r.bytes()));
    EXPECT_TRUE(writer.write_raw(tail));
    EXPECT_EQ(std::fclose(out), 0);
  }

  // Opens the units afresh and calls ZACC_ACTRPT once. The accounting unit
  // stays open for the test to look at; the reports are closed and read.
  std::map<std::string, std::string> call(const entry_call &c) {
    prepare(c);
    enter();
    return finish();
  }

  // The steps of call(), for a test that watches the entry alone.
  void prepare(const entry_call &c) {
    EXPECT_EQ(kvdms_open_accounting(accounting_unit, path("accounting.dat").c_str()), 0);
    if (c.sequential) kvdms_offer_positions(accounting_unit, 0);
    for (const auto &[file, unit] : reports_)
      EXPECT_EQ(kvdms_open_report(unit, path(file).c_str()), 0) << file;
    ZACC_ACRCOM[ZACC_ACRCOM_ACCOUNTING_UNIT] = accounting_unit;
    ZACC_ACRCOM[ZACC_ACRCOM_DIAGNOSTIC_UNIT] = diagnostic_unit;
    ZACC_ACRCOM[ZACC_ACRCOM_SUMMARY_UNIT] = summary_unit;
    ZACC_ACRCOM[ZACC_ACRCOM_DETAIL_UNIT] = detail_unit;
    ZACC_ACRCOM[ZACC_ACRCOM_PROGRESS_UNIT] = progress_unit;
    ZACC_ACRCOM[ZACC_ACRCOM_PAGE_LENGTH] = 60;

    id_kind_ = c.id_kind;
    name_words_ = c.name_words;
    names_.assign(c.names.size() * 8, 0);
    const std::int64_t chars = 32;
    for (std::size_t r = 0; r < c.names.size(); ++r)
      s2hol(c.names[r].c_str(), &names_[r * 8], &chars);
    order_.resize(c.names.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::int16_t>(i + 1);
    selected_.assign(c.names.size(), 1);
    count_ = static_cast<std::int64_t>(c.names.size());
  }
  void enter() {
    ZACC_ACTRPT(&id_kind_, names_.data(), order_.data(), &name_words_, &count_, period_first_,
                period_last_, period_first_, period_last_, nullptr, selected_.data());
  }
  std::map<std::string, std::string> finish() {
    std::map<std::string, std::string> texts;
    for (const auto &[file, unit] : reports_) {
      EXPECT_EQ(kvdms_close(unit), 0) << file;
      std::ifstream in(path(file), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      texts[file] = text.str();
    }
    return texts;
  }

 private:
  const std::map<std::string, std::int32_t> reports_{{"diagnostic.txt", diagnostic_unit},
                                                     {"summary.txt", summary_unit},
                                                     {"detail.txt", detail_unit},
                                                     {"progress.txt", progress_unit}};
  std::filesystem::path dir_;
  std::int64_t id_kind_ = 0, name_words_ = 0, count_ = 0;
  std::vector<std::int64_t> names_;
  std::vector<std::int16_t> order_;
  std::vector<std::int64_t> selected_;
  std::int64_t period_first_[3] = {1, 1, 1999}, period_last_[3] = {12, 31, 1999};
};

}  // namespace zacc::testing

#endif
