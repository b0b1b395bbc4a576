// Runs zacc-acct and zacc-report as child processes in a scratch directory
// of the test, and reads what they wrote.
#ifndef ZACC_TESTS_FIGURES_FIGURES_FIXTURE_H
#define ZACC_TESTS_FIGURES_FIGURES_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zacc::testing {

struct run_result {
  int status = -1;
  std::string out, err;
};

class figures_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string at(const std::string &name) const { return dir_ + "/" + name; }
  run_result acct(const std::vector<std::string> &args) const;
  run_result report(const std::vector<std::string> &args) const;

  std::string dir_;

 private:
  run_result run(const char *program, const std::vector<std::string> &args) const;
};

std::string read_text(const std::string &path);

// The rows of an RFC 4180 file, fields unquoted.
std::vector<std::vector<std::string>> read_csv(const std::string &text);

}  // namespace zacc::testing

#endif
