// --salvage: a table of damage kinds (a flipped marker byte, a stretch cut
// out, a stretch inserted, a zeroed page, a payload overwritten with bytes
// that look like frames) at the start, the middle and the end of one file
// and of one of several files. The reports and the JSON figures equal those
// of a file of the generator's records without exactly the records the
// damage touched: every other record is recovered and none is invented. The
// dropped ranges are listed on standard error and in the JSON's input
// member, and with the recovered frames account for every byte.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/compress.h"
#include "support/child_process.h"
#include "support/frame_damage.h"
#include "tools_report/report_fixture.h"
#include "zacc/format/framing.h"

namespace zacc::testing {
namespace {

using strings = std::vector<std::string>;

const strings report_names{"summary.txt", "detail.txt", "progress.txt", "diagnostic.txt"};

// A file's bytes and the frames of its records, [start, end).
struct framed_file {
  std::string bytes;
  std::vector<std::pair<std::size_t, std::size_t>> frames;
};

framed_file frames_of(std::string bytes) {
  framed_file f{std::move(bytes), {}};
  const std::span<const unsigned char> data(reinterpret_cast<const unsigned char *>(f.bytes.data()),
                                            f.bytes.size());
  for (std::size_t at = 0;;) {
    const format::frame fr = format::read_frame(data, at);
    if (fr.outcome != format::frame_outcome::record) break;
    f.frames.emplace_back(at, fr.next);
    at = fr.next;
  }
  return f;
}

using damage = test_support::damage<std::string>;
using damage_kind = test_support::damage_kind<framed_file>;

std::string marker(std::int32_t v) {
  unsigned char b[4];
  format::store_marker(v, b);
  return std::string(reinterpret_cast<const char *>(b), 4);
}

// The payload and tail overwritten with a frame of plausible length, and the
// head of another, that lead nowhere.
damage marker_like_payload(const framed_file &w, std::size_t k) {
  const std::size_t first = w.frames[k].first + 4;
  const std::size_t end = w.frames[k].second;
  damage d{w.bytes, first, end};
  std::string fake = marker(40) + std::string(40, 'Z') + marker(40) + marker(64);
  fake.resize(end - first, 'Z');
  d.bytes.replace(first, fake.size(), fake);
  return d;
}

const std::vector<std::pair<const char *, damage_kind>> damage_kinds{
    {"flipped head byte", test_support::flip_head_byte<framed_file>},
    {"flipped tail byte", test_support::flip_tail_byte<framed_file>},
    {"cut-out stretch", test_support::cut_out<framed_file>},
    {"inserted inside a frame", test_support::insert_inside<framed_file>},
    {"inserted between frames", test_support::insert_between<framed_file>},
    {"empty frames between records", test_support::empty_frames<framed_file>},
    {"zeroed page", test_support::zero_page<framed_file>},
    {"payload like markers", marker_like_payload},
};

enum class place { start, middle, end };

std::size_t record_at(place p, std::size_t count) {
  return p == place::start ? 0 : p == place::middle ? count / 2 : count - 1;
}

class salvage_test : public report_tool_test {
 protected:
  void SetUp() override {
    report_tool_test::SetUp();
    test_support::child_setup setup;
    setup.program = ZACC_ACCT_TOOL;
    setup.args = {"generate", "--records", "240", "--ids", "6", "--seed", "11", "-o", "gen.acct"};
    setup.directory = dir_;
    setup.stdout_path = at(".out");
    setup.stderr_path = at(".err");
    test_support::child_process child(setup);
    ASSERT_EQ(child.wait().status, 0) << read_file(at(".err"));
    generated_ = frames_of(read_file(at("gen.acct")));
    ASSERT_EQ(generated_.frames.size(), 240u);
  }

  // The generated records split into `count` files of consecutive records.
  std::vector<framed_file> split(std::size_t count) const {
    std::vector<framed_file> files;
    const std::size_t n = generated_.frames.size();
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t from = generated_.frames[n * k / count].first;
      const std::size_t to =
          k + 1 == count ? generated_.bytes.size() : generated_.frames[n * (k + 1) / count].first;
      files.push_back(frames_of(generated_.bytes.substr(from, to - from)));
    }
    return files;
  }

  // Runs the tool into `dir` (and dir.json); gives its status and stderr.
  tool_result report(strings files, const std::string &dir, bool salvage) {
    files.insert(files.end(), {"-o", dir, "--json", dir + ".json", "-q"});
    if (salvage) files.push_back("--salvage");
    return run(files);
  }

  nlohmann::json json_of(const std::string &dir) {
    return nlohmann::json::parse(read_file(at(dir + ".json")));
  }

  framed_file generated_;
};

// One file damaged, or one of several, or each of several: the files as
// damaged, which records of each the damage touched, and what was dropped.
struct salvage_case {
  std::string what;
  std::size_t files;
  std::vector<std::size_t> damaged;  // which files
  place where;
};

void PrintTo(const salvage_case &c, std::ostream *os) { *os << c.what; }

class salvage_table : public salvage_test,
                      public ::testing::WithParamInterface<std::tuple<salvage_case, std::size_t>> {
};

TEST_P(salvage_table, ReportsEqualTheFileWithoutTheDamagedRecords) {
  const auto &[c, kind_index] = GetParam();
  const auto &[kind_name, kind] = damage_kinds[kind_index];
  const std::vector<framed_file> files = split(c.files);
  strings names;
  std::string expected;  // the frames of every record the damage left alone
  std::map<std::string, std::size_t> kept_bytes;
  std::map<std::string, std::size_t> sizes;
  bool damaged_any = false;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string name = "part" + std::to_string(f) + ".acct";
    names.push_back(name);
    const framed_file &w = files[f];
    const bool hit = std::find(c.damaged.begin(), c.damaged.end(), f) != c.damaged.end();
    damage d{w.bytes, 0, 0};
    if (hit) d = kind(w, record_at(c.where, w.frames.size()));
    write_text(at(name), d.bytes);
    sizes[name] = d.bytes.size();
    for (const auto &[first, end] : w.frames) {
      if (first < d.end && d.first < end) continue;  // touched
      expected += w.bytes.substr(first, end - first);
      kept_bytes[name] += end - first;
    }
    damaged_any = damaged_any || d.bytes != w.bytes;
  }
  write_text(at("expected.acct"), expected);
  const tool_result want = report({"expected.acct"}, "want", false);
  ASSERT_EQ(want.status, 0) << want.err;

  const tool_result got = report(names, "got", true);
  const nlohmann::json got_json = json_of("got");
  const nlohmann::json &input = got_json["input"];
  // The record being written at the end of the last file is no damage.
  const bool incomplete = input["end"] == "incomplete_last_record";
  ASSERT_TRUE(input["end"] == "end_of_file" || incomplete) << input.dump();
  const bool dropped_any = !input["dropped"].empty();
  EXPECT_EQ(got.status, dropped_any ? 2 : 0) << got.err;
  EXPECT_EQ(dropped_any || incomplete, damaged_any);

  for (const std::string &r : report_names)
    EXPECT_EQ(read_file(at("got/" + r)), read_file(at("want/" + r))) << r;
  nlohmann::json want_json = json_of("want");
  nlohmann::json got_rest = got_json;
  got_rest.erase("input");
  want_json.erase("input");
  EXPECT_EQ(got_rest, want_json);

  // Every byte is a recovered frame's, a dropped range's, or the record
  // being written; each range is listed on standard error too.
  std::map<std::string, std::size_t> dropped_bytes;
  for (const nlohmann::json &d : input["dropped"]) {
    const std::string file = d["file"];
    const auto first = d["first"].get<std::int64_t>(), last = d["last"].get<std::int64_t>();
    EXPECT_EQ(d["bytes"].get<std::int64_t>(), last - first + 1);
    dropped_bytes[file] += static_cast<std::size_t>(last - first + 1);
    const std::string line = "zacc-report: " + file + ": dropped bytes " + std::to_string(first) +
                             " to " + std::to_string(last) + " (";
    EXPECT_NE(got.err.find(line), std::string::npos) << got.err;
  }
  if (incomplete)
    dropped_bytes[input["file"]] +=
        sizes[input["file"]] - static_cast<std::size_t>(input["incomplete_record_offset"]);
  for (const std::string &name : names)
    EXPECT_EQ(dropped_bytes[name] + kept_bytes[name], sizes[name]) << name;
}

const std::vector<salvage_case> salvage_cases{
    {"one file, start", 1, {0}, place::start},
    {"one file, middle", 1, {0}, place::middle},
    {"one file, end", 1, {0}, place::end},
    {"middle of three, start", 3, {1}, place::start},
    {"middle of three, middle", 3, {1}, place::middle},
    {"middle of three, end", 3, {1}, place::end},
    {"each of three, middle", 3, {0, 1, 2}, place::middle},
    {"each of three, end", 3, {0, 1, 2}, place::end},
};

INSTANTIATE_TEST_SUITE_P(table, salvage_table,
                         ::testing::Combine(::testing::ValuesIn(salvage_cases),
                                            ::testing::Range(std::size_t{0}, damage_kinds.size())),
                         [](const auto &info) {
                           return case_name(std::get<0>(info.param).what + ", " +
                                            damage_kinds[std::get<1>(info.param)].first);
                         });

TEST_F(salvage_test, ASoundFileReadsAsWithoutSalvage) {
  write_text(at("sound.acct"), generated_.bytes);
  const tool_result plain = report({"sound.acct"}, "plain", false);
  const tool_result salvaged = report({"sound.acct"}, "salvaged", true);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(salvaged.status, 0) << salvaged.err;
  EXPECT_EQ(salvaged.err, plain.err);
  for (const std::string &r : report_names)
    EXPECT_EQ(read_file(at("salvaged/" + r)), read_file(at("plain/" + r))) << r;
  EXPECT_TRUE(json_of("plain")["input"]["dropped"].is_null());
  EXPECT_EQ(json_of("salvaged")["input"]["dropped"], nlohmann::json::array());
}

TEST_F(salvage_test, StrictGivesASalvagedInputItsOwnStatus) {
  damage d = test_support::flip_tail_byte(generated_, 10);
  write_text(at("damaged.acct"), d.bytes);
  const tool_result r = run({"damaged.acct", "-q", "--salvage", "--strict"});
  EXPECT_EQ(r.status, 5) << r.err;
  const std::string range = std::to_string(generated_.frames[10].first) + " to " +
                            std::to_string(generated_.frames[10].second - 1);
  EXPECT_EQ(r.err, "zacc-report: damaged.acct: dropped bytes " + range + " (" +
                       std::to_string(generated_.frames[10].second - generated_.frames[10].first) +
                       " bytes): head and tail markers disagree\n"
                       "zacc-report: read past damage: " +
                       std::to_string(generated_.frames[10].second - generated_.frames[10].first) +
                       " bytes dropped in 1 stretch; the reports cover the records around them\n");
}

// A named pipe is read whole at its first damage to resynchronise in; a
// compressed file as its content: both as the plain file.
TEST_F(salvage_test, StandardInputAndCompressedFilesReadPastDamageAsThePlainFile) {
  const std::string damaged =
      test_support::zero_page(generated_, generated_.frames.size() / 2).bytes;
  write_text(at("damaged.acct"), damaged);
  const tool_result plain = report({"damaged.acct"}, "plain", true);
  ASSERT_EQ(plain.status, 2) << plain.err;
  std::vector<std::pair<std::string, strings>> ways;
#ifndef _WIN32
  ASSERT_EQ(mkfifo(at("pipe.acct").c_str(), 0600), 0);
  ways.push_back({"pipe", {"pipe.acct"}});
#endif
#ifdef ZACC_TEST_COMPRESSION
  const std::vector<unsigned char> content(damaged.begin(), damaged.end());
  const std::vector<unsigned char> gz = platform_test::gzip(content),
                                   zst = platform_test::zstd(content);
  write_text(at("damaged.acct.gz"), std::string(gz.begin(), gz.end()));
  write_text(at("damaged.acct.zst"), std::string(zst.begin(), zst.end()));
  ways.push_back({"gz", {"damaged.acct.gz"}});
  ways.push_back({"zst", {"damaged.acct.zst"}});
#endif
  for (const auto &[way, files] : ways) {
    SCOPED_TRACE(way);
    strings args = files;
    args.insert(args.end(), {"-o", way, "--json", way + ".json", "-q", "--salvage"});
    std::thread feeder;
#ifndef _WIN32
    if (way == "pipe")
      feeder = std::thread([&] {
        const int fd = ::open(at("pipe.acct").c_str(), O_WRONLY);  // until the tool opens it
        ASSERT_GE(fd, 0);
        for (std::size_t done = 0; done < damaged.size();) {
          const ssize_t n = ::write(fd, damaged.data() + done, damaged.size() - done);
          ASSERT_GT(n, 0);
          done += static_cast<std::size_t>(n);
        }
        ::close(fd);
      });
#endif
    const tool_result r = run(args);
    if (feeder.joinable()) feeder.join();
    EXPECT_EQ(r.status, 2) << r.err;
    for (const std::string &name : report_names)
      EXPECT_EQ(read_file(at(way + "/" + name)), read_file(at("plain/" + name))) << name;
    nlohmann::json dropped = json_of(way)["input"]["dropped"];
    ASSERT_FALSE(dropped.empty());
    for (nlohmann::json &d : dropped) d.erase("file");
    nlohmann::json want = json_of("plain")["input"]["dropped"];
    for (nlohmann::json &d : want) d.erase("file");
    EXPECT_EQ(dropped, want);
  }
}

#ifdef ZACC_TEST_COMPRESSION
// A compressed file is read through a window of a few MiB: a damaged
// stretch longer than that is searched past window by window.
TEST_F(salvage_test, ACompressedFileReadsPastAStretchLongerThanItsWindow) {
  test_support::child_setup setup;
  setup.program = ZACC_ACCT_TOOL;
  setup.args = {"generate", "--records", "6000", "--ids", "9", "--seed", "4", "-o", "big.acct"};
  setup.directory = dir_;
  setup.stdout_path = at(".out");
  setup.stderr_path = at(".err");
  ASSERT_EQ(test_support::child_process(setup).wait().status, 0);
  std::string bytes = read_file(at("big.acct"));
  const std::size_t first = bytes.size() / 3, length = std::size_t{5} << 20;
  ASSERT_LT(first + length, bytes.size());
  std::uint64_t x = 88172645463325252ull;  // xorshift: bytes like nothing the engine writes
  for (std::size_t k = first; k < first + length; ++k) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    bytes[k] = static_cast<char>(x);
  }
  write_text(at("damaged.acct"), bytes);
  const std::vector<unsigned char> zst = platform_test::zstd({bytes.begin(), bytes.end()});
  write_text(at("damaged.acct.zst"), std::string(zst.begin(), zst.end()));
  const tool_result plain = report({"damaged.acct"}, "plain", true);
  const tool_result packed = report({"damaged.acct.zst"}, "packed", true);
  EXPECT_EQ(plain.status, 2) << plain.err;
  EXPECT_EQ(packed.status, 2) << packed.err;
  for (const std::string &name : report_names)
    EXPECT_EQ(read_file(at("packed/" + name)), read_file(at("plain/" + name))) << name;
  nlohmann::json dropped = json_of("packed")["input"]["dropped"];
  ASSERT_EQ(dropped.size(), 1u) << dropped.dump();
  EXPECT_LE(dropped[0]["first"].get<std::size_t>(), first);
  EXPECT_GE(dropped[0]["last"].get<std::size_t>(), first + length - 1);
  dropped[0]["file"] = "damaged.acct";
  EXPECT_EQ(dropped, json_of("plain")["input"]["dropped"]);
}
#endif

TEST_F(salvage_test, WithoutSalvageTheMessageNamesTheFilesNotRead) {
  const std::vector<framed_file> files = split(3);
  write_text(at("jan.acct"), test_support::flip_tail_byte(files[0], 5).bytes);
  write_text(at("feb.acct"), files[1].bytes);
  write_text(at("mar.acct"), files[2].bytes);
  const tool_result r = run({"jan.acct", "feb.acct", "mar.acct", "-q"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("zacc-report: jan.acct: damaged accounting file; the reports cover the "
                       "records before the damage; not read: feb.acct, mar.acct\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace zacc::testing
