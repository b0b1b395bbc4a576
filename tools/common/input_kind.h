// How both tools speak of their inputs: the name messages give one, and
// what to say of an input whose first frame does not check out, so that
// zacc-report and zacc-acct word it alike.
#ifndef ZACC_TOOLS_COMMON_INPUT_KIND_H
#define ZACC_TOOLS_COMMON_INPUT_KIND_H

#include <span>
#include <string>

namespace zacc::tools {

// The input `path` as messages name it: "standard input" for "-".
std::string input_name(const std::string &path);

// "NAME: not an accounting file", and what it looks like where its first
// bytes `head` make that easy to tell: text, the JSON lines of zacc-acct
// dump (with the command that makes an accounting file of them), a
// compression that is not read.
std::string not_accounting_message(const std::string &path, std::span<const unsigned char> head);

}  // namespace zacc::tools

#endif
