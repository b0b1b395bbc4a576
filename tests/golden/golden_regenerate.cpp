// Rewrites the expected outputs of the golden cases: a deliberate step, run
// by the regenerate-goldens target, never by the tests. Review the diff.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "golden_case.h"

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: golden_regenerate EXPECTED_DIR\n";
    return 1;
  }
  const fs::path root = argv[1];
  for (const auto &c : zacc::golden::golden_cases()) {
    const fs::path work = fs::temp_directory_path() / ("zacc-golden-regen-" + c.name);
    fs::remove_all(work);
    const auto texts = zacc::golden::run_case(c, work.string());
    fs::remove_all(root / c.name);
    fs::create_directories(root / c.name);
    for (const auto &[file, text] : texts)
      std::ofstream(root / c.name / file, std::ios::binary) << text;
    fs::remove_all(work);
    std::cout << "wrote " << (root / c.name).string() << "\n";
  }
  return 0;
}
