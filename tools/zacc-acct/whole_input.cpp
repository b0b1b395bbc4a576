#include "whole_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "common/input_kind.h"
#include "common/size_text.h"
#include "tool_error.h"
#include "zacc/format/content_kind.h"

namespace zacc::acct {

namespace {

constexpr std::size_t piece = std::size_t{1} << 20;

struct closer {
  void operator()(std::FILE *f) const {
    if (f != stdin) std::fclose(f);
  }
};

std::unique_ptr<std::FILE, closer> open_input(const std::string &path) {
  if (path == "-") return std::unique_ptr<std::FILE, closer>(stdin);
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw tool_error(exit_input, path + ": " + std::strerror(errno));
  return std::unique_ptr<std::FILE, closer>(f);
}

}  // namespace

std::vector<unsigned char> read_whole_input(const std::string &path, std::uint64_t limit) {
  const std::string name = tools::input_name(path);
  const auto in = open_input(path);
  std::vector<unsigned char> bytes;
  for (;;) {
    if (bytes.size() > limit)
      throw tool_error(exit_input, name + ": holds more than " + tools::size_text(limit) +
                                       " (--max-input-size changes it)");
    const std::size_t at = bytes.size();
    bytes.resize(at + piece);
    const std::size_t got = std::fread(bytes.data() + at, 1, piece, in.get());
    bytes.resize(at + got);
    if (got < piece) break;
  }
  if (std::ferror(in.get())) throw tool_error(exit_input, name + ": read error");
  if (bytes.size() > limit)
    throw tool_error(exit_input, name + ": holds more than " + tools::size_text(limit) +
                                     " (--max-input-size changes it)");
  if (const format::compression_magic *m = format::compression_of(bytes)) {
    const std::string program =
        m->kind == format::compression::gzip ? "gzip" : std::string(m->name);
    throw tool_error(exit_input, name + ": " + std::string(m->name) +
                                     "-compressed; give its content on standard input: " + program +
                                     " -dc " + path + " | zacc-acct salvage - -o OUT");
  }
  return bytes;
}

bool can_read_again(const std::string &path) {
  std::error_code ec;
  if (path == "-" || !std::filesystem::is_regular_file(path, ec)) return false;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char head[16];
  const std::size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return format::compression_of({head, got}) == nullptr;
}

std::string range_text(const format::dropped_range &d) {
  return "bytes " + std::to_string(d.first) + " to " + std::to_string(d.last) + " (" +
         std::to_string(d.bytes()) + " bytes)";
}

}  // namespace zacc::acct
