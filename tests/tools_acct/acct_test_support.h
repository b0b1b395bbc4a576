// Helpers of the accounting-tool tests: a scratch directory per test, the
// tool run as a separate process, files as bytes.
#ifndef ZACC_TESTS_TOOLS_ACCT_SUPPORT_H
#define ZACC_TESTS_TOOLS_ACCT_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/framing_writer.h"
#include "common/record_builder.h"
#include "support/child_process.h"

namespace zacc::acct_test {

namespace fs = std::filesystem;

// The Fortran compiler of the build machine, for tests against the files
// its programs write; a Windows build cannot run it.
#ifdef ZACC_GFORTRAN
inline const char *const gfortran = ZACC_GFORTRAN;
#else
inline const char *const gfortran = nullptr;
#endif
inline const char *const no_gfortran = "no gfortran that the tests can run was found at build time";

// A fresh directory for the running test, removed afterwards.
class scratch_dir {
 public:
  scratch_dir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name) {
      if (c == '/') c = '_';
    }
    // Apart from the same test of another build or checkout running at once.
    static const std::string run = std::to_string(std::random_device{}());
    path_ = fs::path(::testing::TempDir()) / ("zacc_acct_" + run + "_" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~scratch_dir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string &name) const { return (path_ / name).string(); }
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<unsigned char> read_bytes(const std::string &path) {
  const std::string s = read_text(path);
  return {s.begin(), s.end()};
}

inline void write_bytes(const std::string &path, const std::vector<unsigned char> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string shell_quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

struct run_result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` and the variables in `unset` taken from its
// environment, standard input from `stdin_path` when given, and the day
// that relative dates count from pinned by `today` when given.
inline run_result run_program(const std::string &program, const scratch_dir &dir,
                              const std::vector<std::string> &args, std::vector<std::string> unset,
                              const std::string &stdin_path = "", const std::string &today = "") {
  const std::string out = dir.file("tool.stdout");
  const std::string err = dir.file("tool.stderr");
  zacc::test_support::child_setup setup;
  setup.program = program;
  setup.args = args;
  setup.stdin_path = stdin_path;
  setup.unset = std::move(unset);
  if (!today.empty()) setup.env.emplace_back("ZACC_TODAY", today);
  setup.stdout_path = out;
  setup.stderr_path = err;
  run_result r;
  r.status = zacc::test_support::child_process(setup).wait().status;
  r.out = read_text(out);
  r.err = read_text(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

// Runs zacc-acct; see run_program.
inline run_result run_tool(const scratch_dir &dir, const std::vector<std::string> &args,
                           const std::string &stdin_path = "", const std::string &today = "") {
  return run_program(ZACC_ACCT_TOOL, dir, args, {"ZACC_TODAY"}, stdin_path, today);
}

inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A read-write stream on a file of its own, removed at the end (std::tmpfile
// fails now and then under Wine when tests run at once).
class scratch_stream {
 public:
  scratch_stream() {
    static const std::string run = std::to_string(std::random_device{}());
    static std::atomic<unsigned> count{0};
    path_ = fs::path(::testing::TempDir()) / ("zacc_stream_" + run + "_" + std::to_string(count++));
    file_ = std::fopen(path_.string().c_str(), "w+b");
  }
  ~scratch_stream() {
    if (file_ != nullptr) std::fclose(file_);
    std::error_code ec;
    fs::remove(path_, ec);
  }
  scratch_stream(const scratch_stream &) = delete;
  scratch_stream &operator=(const scratch_stream &) = delete;
  std::FILE *get() const { return file_; }

 private:
  fs::path path_;
  std::FILE *file_ = nullptr;
};

// The bytes of a file holding `records` in the accounting framing.
inline std::vector<unsigned char> framed(
    const std::vector<tools::record_builder> &records,
    std::int64_t max_subrecord = format::default_max_subrecord) {
  scratch_stream stream;
  std::FILE *f = stream.get();
  if (f == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  tools::framing_writer w(f, max_subrecord);
  for (const auto &r : records) EXPECT_TRUE(w.write(r.bytes())) << "temporary file full?";
  EXPECT_EQ(std::fflush(f), 0) << "temporary file full?";
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);

  bytes.resize(got);
  return bytes;
}

inline void append_marker(std::vector<unsigned char> &v, std::int32_t m) {
  unsigned char b[4];
  format::store_marker(m, b);
  v.insert(v.end(), b, b + 4);
}

}  // namespace zacc::acct_test

#endif
