/*
 * Runs one golden case through the accounting reporter and hands back the report texts by file
 * name. The case's records go to a file in the work directory, which is opened on one fixed unit
 * while the report files are opened on others. The settings are then placed in the shared arrays
 * ZACC_ACRCOM and DMS_TINFO, and only after that is ZACC_ACTRPT called. At the end the units are
 * closed and the files read.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/framing_writer.h"
#include "golden_case.h"
#include "zacc/kvdms.h"
#include "zacc/zacc.h"
#include "zacc/zever.h"

namespace zacc::golden {

namespace {

constexpr std::int32_t accounting_unit = 20, diagnostic_unit = 21, summary_unit = 22,
                       detail_unit = 23, progress_unit = 24, shared_unit = 30;

std::string slurp(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void text_words(const std::string &text, std::int64_t *words, std::int64_t chars) {
  s2hol(text.c_str(), words, &chars);
}

}  // namespace

std::map<std::string, std::string> run_case(const golden_case &c, const std::string &workdir) {
  namespace fs = std::filesystem;
  fs::create_directories(workdir);
  const fs::path acct = fs::path(workdir) / "accounting.dat";
  if (!tools::write_file(acct.string(), c.records))
    throw std::runtime_error("cannot write " + acct.string());

  if (kvdms_open_accounting(accounting_unit, acct.string().c_str()) != 0)
    throw std::runtime_error("open accounting");
  const std::map<std::string, std::int32_t> outputs =
      c.one_channel ? std::map<std::string, std::int32_t>{{"all.txt", shared_unit}}
                    : std::map<std::string, std::int32_t>{{"diagnostic.txt", diagnostic_unit},
                                                          {"summary.txt", summary_unit},
                                                          {"detail.txt", detail_unit},
                                                          {"progress.txt", progress_unit}};
  for (const auto &[file, unit] : outputs)
    if (kvdms_open_report(unit, (fs::path(workdir) / file).string().c_str()) != 0)
      throw std::runtime_error("open " + file);

  ZACC_ACRCOM[0] = accounting_unit;
  // With one channel all four words name unit 30, so everything lands in all.txt. Otherwise they
  // are cleared here and each gets its own unit below.
  for (int w : {1, 2, 3, 8}) ZACC_ACRCOM[w] = c.one_channel ? shared_unit : 0;
  if (!c.one_channel) {
    ZACC_ACRCOM[1] = diagnostic_unit;
    ZACC_ACRCOM[2] = summary_unit;
    ZACC_ACRCOM[3] = detail_unit;
    ZACC_ACRCOM[8] = progress_unit;
  }
  ZACC_ACRCOM[10] = c.page_length;

  kvdms_set_site_id("GOLDSITE00000000");
  zever_set_version("9.9.9");
  std::int64_t site[4], version[2];
  // Both arrays are uninitialised until this call fills them; their words are copied into
  // DMS_TINFO below.
  ZACC_ACCSIT(site, version);
  text_words("TESTPLAT", &DMS_TINFO[19], 8);
  DMS_TINFO[21] = version[0];
  DMS_TINFO[22] = version[1];
  for (int i = 0; i < 4; ++i) DMS_TINFO[23 + i] = site[i];

  // Each name takes 8 words, so name 2 starts at word 16.
  std::vector<std::int64_t> names(c.id_names.size() * 8);
  for (std::size_t r = 0; r < c.id_names.size(); ++r) text_words(c.id_names[r], &names[r * 8], 32);
  const std::int64_t count = static_cast<std::int64_t>(c.id_order.size());
  ZACC_ACTRPT(&c.id_kind, names.data(), c.id_order.data(), &c.name_words, &count,
              c.file_first.data(), c.file_last.data(), c.report_from.data(), c.report_to.data(),
              nullptr, c.id_selected.data());

  kvdms_close(accounting_unit);
  std::map<std::string, std::string> texts;
  for (const auto &[file, unit] : outputs) {
    // The unit is closed before its file is read, so that text still buffered for it is not
    // missed.
    kvdms_close(unit);
    texts[file] = slurp(fs::path(workdir) / file);
  }
  return texts;
}

}  // namespace zacc::golden
