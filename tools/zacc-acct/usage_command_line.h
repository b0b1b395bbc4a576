// The options of zacc-acct usage and their reading into usage_options.
#ifndef ZACC_ACCT_USAGE_COMMAND_LINE_H
#define ZACC_ACCT_USAGE_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <array>
#include <string>

#include "usage_options.h"

namespace zacc::acct {

class usage_command_line {
 public:
  CLI::App *add_to(CLI::App &app, const std::string &exit_statuses);
  // Checks and reads the options after parsing; throws CLI::ValidationError.
  void finish();
  const usage_options &options() const { return o_; }
  bool help_format() const { return help_format_; }
  // What the options ask: the fields' help or the command's run
  // (usage_command.cpp).
  int run();

 private:
  void finish_statement();
  usage_options o_;
  std::string by_ = "account";
  std::string time_unit_ = "seconds";
  std::string delimiter_;
  bool parsable_ = false, csv_ = false, json_ = false, noheader_ = false, help_format_ = false;
  bool html_ = false;
  std::string from_, to_, month_, year_;
  bool last_month_ = false;
  std::array<std::string, 5> id_lists_;  // by identifier kind 1..5
};

}  // namespace zacc::acct

#endif
