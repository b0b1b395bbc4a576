// write_html: the page appears whole under its name or not at all, and a
// failure is an output error naming the path.
#include "html_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_status.h"
#include "html_report.h"
#include "large_document.h"

namespace zacc::report_tool {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test a new, empty directory, so that entries() counts exactly what the test and
// write_html put there.
class HtmlOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    for (;;) {
      dir_ = fs::temp_directory_path() / ("zacc-html-test-" + std::to_string(random()));
      // create_directory returns false when the name is already taken, and the loop then draws
      // another number; other errors throw.
      if (fs::create_directory(dir_)) break;
    }
  }
  void TearDown() override {
    // With an error code remove_all reports failure without throwing, so cleanup cannot fail a
    // test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string &name) const { return (dir_ / name).string(); }
  std::size_t entries() const {
    // Counts direct children only, subdirectories included; the empty braces stand for the end
    // iterator.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  static std::string read(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

TEST_F(HtmlOutput, WritesThePageAndNothingElse) {
  const json document = zacc::html_test::large_document(5);
  write_html(document, path("report.html"));
  EXPECT_EQ(read(path("report.html")), render_html(document));
  EXPECT_EQ(entries(), 1u);  // no temporary file left beside it
}

TEST(HtmlOption, TakesOnePathAndIsAbsentByDefault) {
  for (const auto &[args, expected] :
       std::vector<std::pair<std::vector<std::string>, std::optional<std::string>>>{
           {{"tool"}, std::nullopt},
           {{"tool", "--html", "r.html"}, "r.html"},
           {{"tool", "--html=-"}, "-"}}) {
    CLI::App app;
    std::optional<std::string> path;
    add_html_option(app, path);
    std::vector<const char *> argv;
    // The pointers refer to the strings in args, which live until the end of this pass and so
    // outlast the parse.
    for (const std::string &a : args) argv.push_back(a.c_str());
    app.parse(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(path, expected) << args.size();
  }
}

TEST(HtmlStream, WritesThePageOrTellsTheStreamFailed) {
  const json document = zacc::html_test::large_document(3);
  std::ostringstream out;
  EXPECT_TRUE(write_html(out, document));
  EXPECT_EQ(out.str(), render_html(document));
  std::ostringstream failed;
  // The stream is already bad before the call, so nothing can be written and the result must be
  // false.
  failed.setstate(std::ios::badbit);
  EXPECT_FALSE(write_html(failed, document));
}

TEST_F(HtmlOutput, ReplacesAnOlderPage) {
  { std::ofstream(path("report.html"), std::ios::binary) << "old page"; }
  const json document = zacc::html_test::large_document(2);
  write_html(document, path("report.html"));
  // Equality with the new page alone shows that the old text was replaced, not added to.
  EXPECT_EQ(read(path("report.html")), render_html(document));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(HtmlOutput, ADocumentThatCannotBeRenderedLeavesTheOldPage) {
  { std::ofstream(path("report.html"), std::ios::binary) << "old page"; }
  // Version 9 is refused by the renderer. The old page must survive that, and the count below
  // shows that no half-written file stays behind.
  EXPECT_THROW(write_html(json{{"schema_version", 9}}, path("report.html")), std::invalid_argument);
  EXPECT_EQ(read(path("report.html")), "old page");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(HtmlOutput, UnwritablePlacesAreOutputErrorsNamingThePath) {
  const json document = zacc::html_test::large_document(1);
  fs::create_directory(dir_ / "a-directory");
  // Two ways to fail: the parent directory does not exist, or the target is itself a directory.
  for (const std::string &target : {path("missing/report.html"), path("a-directory")}) {
    try {
      write_html(document, target);
      // Reached only when write_html did not throw. An exception of another type is not caught
      // here and fails the test.
      ADD_FAILURE() << target << " was written";
    } catch (const tools::tool_error &e) {
      EXPECT_EQ(e.status(), tools::exit_status::output);
      // rfind from position 0 can match only at the start, so the message must begin with the path
      // and a colon.
      EXPECT_EQ(std::string(e.what()).rfind(target + ": ", 0), 0u) << e.what();
    }
  }
  // A failed write must not create the missing parent, nor leave a file inside the directory it
  // was aimed at.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(fs::is_empty(dir_ / "a-directory"));
}

}  // namespace
}  // namespace zacc::report_tool
