// The subcommands of zacc-acct. Each returns its exit status or throws
// tool_error; main turns the error into one line on standard error.
#ifndef ZACC_ACCT_COMMANDS_H
#define ZACC_ACCT_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "site_model.h"
#include "usage_options.h"
#include "zacc/format/identifier_kinds.h"

namespace zacc::acct {

enum class dump_format { jsonl, csv, csv_for_spreadsheets };

// FILES: accounting files read as one, in order ("-" standard input).
int run_dump(const std::vector<std::string> &paths, dump_format format);
int run_build(const std::string &input, const std::string &output);
int run_check(const std::vector<std::string> &paths);
// Writes every record of `input` that can be recovered past damage to
// `output`; exit_input when any bytes were dropped. `input` is held whole,
// up to `limit` bytes.
int run_salvage(const std::string &input, const std::string &output, std::uint64_t limit);
int run_ids(const std::vector<std::string> &paths, std::int64_t by);
// Loads the inputs' new complete records into the history at `target`.
// With `salvage`, each input is read past damage.
int run_load(const std::vector<std::string> &inputs, const std::string &target, bool quiet,
             bool salvage);

struct generate_options {
  std::uint64_t records = 0;
  std::uint64_t ids = 1;
  std::uint64_t seed = 1;
  std::int64_t from_days = 0;  // days since 1970-01-01, inclusive
  std::int64_t to_days = 0;    // inclusive
  std::int64_t by = format::account_kind;
  std::optional<site_counts> site;  // a site's identities instead of `ids`
  std::string output;
};
int run_generate(const generate_options &options);

// usage: figures grouped by identifier kinds and periods (usage_command.cpp).
int run_usage(const usage_options &options);

}  // namespace zacc::acct

#endif
