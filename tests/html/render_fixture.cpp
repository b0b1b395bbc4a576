// The browser test's renderer: writes the page of a document through the
// tool's own writer.
//   html_render DOCUMENT.json PAGE.html
//   html_render --large COUNT PAGE.html   (the generated document of COUNT identifiers)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "html_output.h"
#include "large_document.h"

int main(int argc, char **argv) {
  try {
    nlohmann::json document;
    std::string page;
    if (argc == 4 && std::string(argv[1]) == "--large") {
      document = zacc::html_test::large_document(std::atoi(argv[2]));
      page = argv[3];
    } else if (argc == 3) {
      std::ifstream in(argv[1], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "html_render: cannot read %s\n", argv[1]);
        return 2;
      }
      document = nlohmann::json::parse(in);
      page = argv[2];
    } else {
      std::fprintf(stderr,
                   "usage: html_render DOCUMENT.json PAGE.html | --large COUNT PAGE.html\n");
      return 1;
    }
    zacc::report_tool::write_html(document, page);
    return 0;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "html_render: %s\n", e.what());
    return 3;
  }
}
