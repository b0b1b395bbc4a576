// The three DLLs as a host on Windows uses them: found by module name, each
// entry and shared record by its undecorated name, one copy of every shared
// record in the process, and the library reading and writing the host's
// records in kvdms.dll.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/framing_writer.h"
#include "common/sample_records.h"
#include "zacc/kvdms.h"
#include "zacc/zacc.h"
#include "zacc/zever.h"

namespace {

namespace fs = std::filesystem;

// The shared records as the DLLs left them when the process started, before
// any test could touch them.
struct records_at_load {
  std::array<std::int64_t, 12> acrcom{};
  char carriage_control = 0;
  records_at_load() {
    for (std::size_t i = 0; i < acrcom.size(); ++i) acrcom[i] = ZACC_ACRCOM[i];
    carriage_control = DMS_CARRC[0];
  }
};
const records_at_load at_load;

template <typename T>
std::uintptr_t address_of(T *p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

struct export_case {
  const wchar_t *module;
  const char *name;
  std::uintptr_t through_import;  // the address this exe was linked to
};

const export_case export_cases[] = {
    {L"zacc.dll", "ZACC_ACTRPT", address_of(&ZACC_ACTRPT)},
    {L"zacc.dll", "ZACC_ACCSIT", address_of(&ZACC_ACCSIT)},
    {L"zacc.dll", "ZACC_ACRCOM", address_of(&ZACC_ACRCOM)},
    {L"kvdms.dll", "DMS_TINFO", address_of(&DMS_TINFO)},
    {L"kvdms.dll", "DMS_CARRC", address_of(&DMS_CARRC)},
    {L"kvdms.dll", "s2hol", address_of(&s2hol)},
    {L"kvdms.dll", "kvdms_open_accounting", address_of(&kvdms_open_accounting)},
    {L"kvdms.dll", "kvdms_read_record", address_of(&kvdms_read_record)},
    {L"zever.dll", "zever_vfversion", address_of(&zever_vfversion)},
    {L"zever.dll", "zever_set_version", address_of(&zever_set_version)},
};

TEST(dll_boundary, every_name_resolves_to_the_object_the_import_library_gave) {
  for (const export_case &c : export_cases) {
    SCOPED_TRACE(c.name);
    // LoadLibrary as a host does it: by module name, found beside the exe.
    HMODULE module = ::LoadLibraryW(c.module);
    ASSERT_NE(module, nullptr) << "error " << ::GetLastError();
    const FARPROC found = ::GetProcAddress(module, c.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(found), c.through_import);
    ::FreeLibrary(module);
  }
}

TEST(dll_boundary, shared_records_start_as_a_fresh_host_finds_them) {
  for (std::size_t i = 0; i < at_load.acrcom.size(); ++i)
    EXPECT_EQ(at_load.acrcom[i], 0) << "ZACC_ACRCOM word " << i;
  EXPECT_EQ(at_load.carriage_control, '1');
}

struct scratch_dir {
  fs::path path =
      fs::temp_directory_path() / ("zacc-dll-boundary-" + std::to_string(::GetCurrentProcessId()));
  scratch_dir() { fs::create_directories(path); }
  ~scratch_dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A host that knows the library only by name: it finds the entry and the
// channel record with GetProcAddress, as the engine does.
TEST(dll_boundary, a_host_that_loads_the_library_by_name_gets_its_reports) {
  using entry_t = decltype(&ZACC_ACTRPT);
  HMODULE zacc = ::LoadLibraryW(L"zacc.dll");
  ASSERT_NE(zacc, nullptr);
  const auto entry = reinterpret_cast<entry_t>(
      reinterpret_cast<void (*)()>(::GetProcAddress(zacc, "ZACC_ACTRPT")));
  auto *acrcom = reinterpret_cast<std::int64_t *>(::GetProcAddress(zacc, "ZACC_ACRCOM"));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(acrcom, nullptr);

  const scratch_dir dir;
  const fs::path accounting = dir.path / "runs.acct";
  const fs::path summary = dir.path / "summary.txt";
  zacc::tools::record_builder run = zacc::tools::full_record(6, 15, 1999);
  run.text(zacc::format::f_account_no, "ACC1");
  run.integer(zacc::format::f_host_word, 0x5a17);
  ASSERT_TRUE(zacc::tools::write_file(accounting.string(), {run}));

  constexpr std::int32_t accounting_unit = 40, summary_unit = 41, other_unit = 42;
  ASSERT_EQ(kvdms_open_accounting(accounting_unit, accounting.string().c_str()), 0);
  ASSERT_EQ(kvdms_open_report(summary_unit, summary.string().c_str()), 0);
  ASSERT_EQ(kvdms_open_report(other_unit, (dir.path / "other.txt").string().c_str()), 0);
  acrcom[0] = accounting_unit;
  acrcom[1] = acrcom[3] = acrcom[8] = other_unit;
  acrcom[2] = summary_unit;
  acrcom[10] = 60;
  DMS_TINFO[223] = 0;

  std::int64_t names[8];
  const std::int64_t chars = 32;
  s2hol("ACC1", names, &chars);
  const std::int64_t kind = 2, name_words = 2, count = 1, selected = 1;
  const std::int16_t order = 1;
  const std::int64_t first[3] = {1, 1, 1999}, last[3] = {12, 31, 1999};
  entry(&kind, names, &order, &name_words, &count, first, last, first, last, nullptr, &selected);

  EXPECT_EQ(kvdms_close(accounting_unit), 0);
  EXPECT_EQ(kvdms_close(summary_unit), 0);
  EXPECT_EQ(kvdms_close(other_unit), 0);
  for (int w : {0, 1, 2, 3, 8, 10}) acrcom[w] = 0;
  ::FreeLibrary(zacc);

  // The record's host word went through zacc.dll into kvdms.dll's record.
  EXPECT_EQ(DMS_TINFO[223], 0x5a17);
  const std::string text = slurp(summary);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), DMS_CARRC[0]) << "the opening header starts a page";
  EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end in \\n alone";
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
