// usage --db: the records of a history that the question needs (its
// period and identifiers, through the indexes), as the reports see them,
// handed to the usage pass in place of the accounting files.
#ifndef ZACC_ACCT_USAGE_HISTORY_H
#define ZACC_ACCT_USAGE_HISTORY_H

#include <memory>
#include <string>

#include "commands.h"
#include "zacc/usage/usage.h"

namespace zacc::acct {

class usage_history {
 public:
  virtual ~usage_history() = default;
  // The pass over the records. Throws what usage::tally_bytes throws.
  virtual usage::result tally(const usage::request &asked) const = 0;
};

// Null without --db. Throws a tool_error: usage for a target that is none
// (or a build without the history), input for a database that cannot be
// read as a history.
std::unique_ptr<usage_history> read_usage_history(const usage_options &o);

}  // namespace zacc::acct

#endif
