// Writes the crafted seed inputs of the fuzz targets:
//
//   zacc_fuzz_seeds FRAMING_DIR REPORT_DIR BUILD_DIR [ACCOUNTING_FILE...]
//
// FRAMING_DIR gets small accounting files: sound ones (full, short, cut and
// split records) and damaged frames of every kind the readers tell apart.
// REPORT_DIR gets each of those, and each ACCOUNTING_FILE given (generated
// files), behind a few argument headers. BUILD_DIR gets hand-written JSON
// lines; make_seeds.sh adds the dumps of the generated files.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/record_builder.h"
#include "common/sample_records.h"
#include "fuzz/report_input.h"
#include "zacc/format/framing.h"

namespace {

using namespace zacc;
using format::full_field;
using bytes = std::vector<unsigned char>;
namespace f = format;

void put_marker(bytes &b, std::int32_t v) {
  unsigned char m[format::marker_size];
  format::store_marker(v, m);
  b.insert(b.end(), m, m + format::marker_size);
}

void put_subrecord(bytes &b, std::int32_t head, std::span<const unsigned char> payload,
                   std::int32_t tail) {
  put_marker(b, head);
  b.insert(b.end(), payload.begin(), payload.end());
  put_marker(b, tail);
}

// One record, in subrecords of at most `limit` bytes.
void put_record(bytes &b, std::span<const unsigned char> payload, std::size_t limit = 0x7ffffff7) {
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t n = std::min(limit, payload.size() - at);
    const bool last = at + n == payload.size();
    const auto len = static_cast<std::int32_t>(n);
    put_subrecord(b, last ? len : -len, payload.subspan(at, n), first ? len : -len);
    at += n;
    first = false;
  } while (at < payload.size());
}

tools::record_builder run(const char *account, std::int64_t day, std::int64_t run_type,
                          std::int64_t edit) {
  auto r = tools::full_record(3, day, 2024);
  r.text(f::f_account_no, account).text(f::f_logon_id, "LOGON1").text(f::f_project_id, "PRJ1");
  r.text(f::f_project_name, "PROJECT NAME").text(f::f_user_name, "USER ONE");
  r.integer(f::f_run_type_code, run_type).integer(f::f_edit_flag, edit);
  r.real(f::f_sp_cpu_seconds, 12.5).real(f::f_it_cpu_seconds, 1.25).real(f::f_vfru_used, 3.5);
  r.element(f::f_characteristics, 0, 40)
      .element(f::f_resource_usage, 2, 7)
      .element_real(f::f_resource_units, 2, 1.5);
  return r;
}

// A few sound records of several kinds.
std::vector<tools::record_builder> sound_records() {
  std::vector<tools::record_builder> rs;
  rs.push_back(run("ACC1", 1, 1, 0));
  rs.push_back(run("ACC2", 2, 1, 1));
  rs.push_back(run("ACC1", 3, 100, 0).integer(f::f_sp_return_code, 32));
  rs.push_back(run("ACC1", 4, 7, 0));  // no run class: listed as possible garbage
  rs.push_back(tools::short_record("LOGON1", "03/05/2024", "10:00:00"));
  rs.push_back(run("    ", 6, 10, 0).integer(f::f_it_ran, 1).integer(f::f_it_return_code, 32));
  auto cut = run("ACC2", 7, 1000, 0);
  cut.resize(500);  // a run record cut short: the rest stays as the last record left it
  rs.push_back(cut);
  return rs;
}

bytes framed(const std::vector<tools::record_builder> &rs, std::size_t limit = 0x7ffffff7) {
  bytes b;
  for (const auto &r : rs) put_record(b, r.bytes(), limit);
  return b;
}

struct named {
  std::string name;
  bytes content;
};

std::vector<named> framing_seeds() {
  std::vector<named> out;
  const auto rs = sound_records();
  const bytes sound = framed(rs);
  out.push_back({"sound", sound});
  out.push_back({"split", framed(rs, 500)});
  out.push_back({"empty", {}});
  bytes empty_record;
  put_subrecord(empty_record, 0, {}, 0);
  out.push_back({"empty_record", empty_record});
  out.push_back({"three_bytes", {1, 0, 0}});

  const bytes one = framed({rs[0]});
  auto with = [&](bytes tail) {
    bytes b = one;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  bytes disagree;
  put_subrecord(disagree, 16, bytes(16, 'x'), 17);
  out.push_back({"markers_disagree", with(disagree)});
  bytes past_end;
  put_marker(past_end, 4000);
  past_end.insert(past_end.end(), 100, 'y');
  out.push_back({"length_past_end", with(past_end)});
  bytes huge;
  put_marker(huge, 0x7fffffff);
  huge.insert(huge.end(), 64, 'z');
  out.push_back({"two_gib_claim", with(huge)});
  bytes bad_continuation;
  put_subrecord(bad_continuation, -8, bytes(8, 'c'), 8);
  put_subrecord(bad_continuation, 8, bytes(8, 'd'), 8);  // should have said -8
  out.push_back({"negative_length_no_continuation", with(bad_continuation)});
  bytes most_negative;
  put_marker(most_negative, INT32_MIN);
  out.push_back({"most_negative_marker", with(most_negative)});
  bytes cut_tail = one;
  cut_tail.resize(cut_tail.size() - 2);
  out.push_back({"tail_marker_cut", cut_tail});
  return out;
}

std::vector<std::array<unsigned char, fuzz::header_size>> headers() {
  using namespace fuzz;
  // kind byte, name words, count, rows, 6 list bytes, 4 row sources, period, 4 period bytes,
  // page length, units, flags, file period.
  auto h = [](std::initializer_list<unsigned> v) {
    std::array<unsigned char, header_size> a{};
    std::size_t i = 0;
    for (unsigned x : v) a[i++] = static_cast<unsigned char>(x);
    return a;
  };
  const unsigned distinct_units = 0 | 1 << 2 | 2 << 4 | 3 << 6;
  return {
      // Accounts by two words, three identifiers, the middle one skipped.
      h({1,
         2,
         3,
         3,
         0x40,
         0x01,
         0x42,
         0,
         0,
         0,
         2,
         3 | 4,
         1,
         0,
         period_none,
         0,
         0,
         0,
         0,
         60,
         distinct_units,
         flag_stable | flag_kvdms,
         0,
         30}),
      // Project IDs, blank name, every unit the same, page length 0, period from records.
      h({2, 2, 2, 2, 0x40, 0x41, 0,          0, 0, 0, 1, 2, 0, 0, period_from_records,
         0, 3, 0, 0, 0,    0,    flag_kvdms, 5, 40}),
      // Logon IDs with no name words: every record matches.
      h({0, 0, 1, 1, 0x40,           0,           0, 0, 0, 0, 2, 0, 0, 0, period_none, 0,
         0, 0, 0, 9, distinct_units, flag_stable, 0, 0}),
      // Project names, all eight words, six positions with duplicates, negative page length.
      h({3,
         8,
         6,
         4,
         0x40,
         0x40,
         0x41,
         0x82,
         0xc3,
         0x00,
         2,
         6,
         1,
         3,
         period_small_dates,
         3,
         1,
         4,
         12,
         0xff,
         0x5a,
         flag_carriage | flag_kvdms,
         1,
         2}),
      // User names, one end of the period zero.
      h({4, 5, 2, 2, 0x40, 0x41,           0,           0, 0, 0, 2, 3, 0, 0, period_one_end_zero,
         1, 0, 0, 0, 1,    distinct_units, flag_stable, 0, 0}),
      // Accounts again, through three worker threads whose spools spill.
      h({1,
         2,
         4,
         3,
         0x40,
         0x41,
         0x42,
         0x40,
         0,
         0,
         2,
         2,
         2,
         0,
         period_none,
         0,
         0,
         0,
         0,
         60,
         distinct_units,
         flag_stable | flag_workers | 1 << 5 | flag_tiny_spools,
         0,
         0}),
  };
}

bytes read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_whole(const std::string &path, const bytes &a, const bytes &b = {}) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(a.data()), static_cast<std::streamsize>(a.size()));
  out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

constexpr const char *build_seeds[] = {
    R"({"layout":"full","account_no":"ACC1","run_month":3,"run_day":1,"run_year":2024,"record_kind":1,"run_type_code":1})",
    R"({"layout":"short","logon_id":"LOGON1","date_text":"03/05/2024","short_value":1.5})",
    R"({"layout":"full","length":200,"logon_id":{"hex":"41414141202020204242424220202020434343432020202044444444202020204545454520202020464646462020202f"}})",
    R"({"layout":"short","length":20,"extra":"0102030405060708090a0b0c0d0e0f1011121314"})",
    R"({"layout":"full","characteristics":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40]})",
    R"({"layout":"full","sp_cpu_seconds":{"hex":"000000000000f87f"},"vfru_used":1e300,"time_text":"12:00:00"})",
    R"({"index":0,"offset":0,"length":0,"layout":"short"})",
    "\n  \t\r\n{\"layout\":\"full\"}\n",
    R"({"layout":"full","resource_usage":[1,-1,32767,-32768,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})",
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: zacc_fuzz_seeds FRAMING_DIR REPORT_DIR BUILD_DIR [ACCOUNTING_FILE...]\n");
    return 1;
  }
  const std::string framing_dir = argv[1], report_dir = argv[2], build_dir = argv[3];
  const auto hs = headers();
  bool ok = true;
  auto add_report_seeds = [&](const std::string &stem, const bytes &file) {
    for (std::size_t k = 0; k < hs.size(); ++k) {
      const bytes header(hs[k].begin(), hs[k].end());
      ok = write_whole(report_dir + "/" + stem + "_h" + std::to_string(k), header, file) && ok;
    }
  };
  for (const named &s : framing_seeds()) {
    ok = write_whole(framing_dir + "/" + s.name, s.content) && ok;
    add_report_seeds(s.name, s.content);
  }
  for (int i = 4; i < argc; ++i) {
    const bytes file = read_whole(argv[i]);
    ok = write_whole(framing_dir + "/generated_" + std::to_string(i - 3), file) && ok;
    add_report_seeds("generated_" + std::to_string(i - 3), file);
  }
  int n = 0;
  for (const char *line : build_seeds) {
    const std::string text = std::string(line) + "\n";
    ok = write_whole(build_dir + "/line_" + std::to_string(n++), bytes(text.begin(), text.end())) &&
         ok;
  }
  if (!ok) std::fprintf(stderr, "zacc_fuzz_seeds: could not write every seed\n");
  return ok ? 0 : 1;
}
