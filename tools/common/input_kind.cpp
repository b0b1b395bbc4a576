/*
 * Words the message for an input that is not an accounting file. The guess made from its first
 * bytes picks the ending of the sentence, and for JSON lines the message also offers a command,
 * with the output name derived from the input's and both names quoted for the shell.
 */
#include "common/input_kind.h"

#include <string_view>

#include "zacc/format/content_kind.h"

namespace zacc::tools {

namespace {

constexpr std::string_view standard_input_path = "-";

// `path` as the system's shell reads it back: quoted unless it is plain.
std::string shell_word(const std::string &path) {
#ifdef _WIN32
  constexpr std::string_view plain_characters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/\\+-=:,@";
#else
  constexpr std::string_view plain_characters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/+-=:,@%";
#endif
  // An empty path is quoted too, since unquoted it would vanish from the command.
  if (!path.empty() && path.find_first_not_of(plain_characters) == std::string::npos) return path;
#ifdef _WIN32
  return "\"" + path + "\"";
#else
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each one closes the quoting, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

// The accounting file that zacc-acct build would best make of `path`: its
// name with .acct for a JSON-lines ending.
std::string accounting_name(const std::string &path) {
  if (path == standard_input_path) return "FILE.acct";
  for (std::string_view ending : {".jsonl", ".ndjson", ".json"}) {
    // The name must be longer than the ending, so that something is left before .acct: a.jsonl
    // gives a.acct, but a file named just .json gives .json.acct.
    if (path.size() > ending.size() && path.ends_with(ending))
      return path.substr(0, path.size() - ending.size()) + ".acct";
  }
  return path + ".acct";
}

}  // namespace

std::string input_name(const std::string &path) {
  return path == standard_input_path ? "standard input" : path;
}

std::string not_accounting_message(const std::string &path, std::span<const unsigned char> head) {
  const std::string start = input_name(path) + ": not an accounting file";
  const format::content_guess guess = format::guess_content(head);
  switch (guess.look) {
    case format::content_look::compressed:
      // guess.compressed is read only under this look, and must point to something here.
      return start + ": an unsupported compression (" + std::string(guess.compressed->name) + ")";
    case format::content_look::text: return start + ": it looks like text";
    case format::content_look::json_lines:
      return start + ": it looks like JSON lines (make one of them with zacc-acct build " +
             shell_word(path) + " -o " + shell_word(accounting_name(path)) + ")";
    case format::content_look::unknown: break;
  }
  return start;
}

}  // namespace zacc::tools
