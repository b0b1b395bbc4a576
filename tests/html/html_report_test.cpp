// The HTML page as text: the data stays data whatever the names hold, the
// page carries only what it shows, and a large site's page stays small.
// tests/html/browser_test.py checks the page in a browser.
#include "html_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "html_assets.h"
#include "large_document.h"

namespace zacc::report_tool {
namespace {

using nlohmann::json;

json fixture(const std::string &name) {
  // The path starts from the source directory, so the tests can run from any working directory.
  std::ifstream in(std::string(ZACC_SOURCE_DIR) + "/tests/html/fixtures/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read fixture " + name);
  return json::parse(in);
}

// Only the text is lowered, so the caller must pass what in lower case. The search goes on one
// character after each hit, so overlapping hits count: "aa" is found twice in "aaa".
std::size_t count_of(const std::string &text, const std::string &what) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t n = 0;
  for (std::size_t at = lower.find(what); at != std::string::npos; at = lower.find(what, at + 1))
    ++n;
  return n;
}

// The text of the page's data element.
std::string data_element(const std::string &page) {
  // The opening tag is matched letter for letter, so a changed attribute order in the template
  // yields an empty result here.
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const std::size_t from = page.find(open);
  if (from == std::string::npos) return {};
  const std::size_t to = page.find("</script>", from);
  // The opening tag is 49 characters long: found at 100 with the closing tag at 400, the data
  // starts at 149 and has 400 - 100 - 49 = 251 characters.
  return page.substr(from + open.size(), to - from - open.size());
}

TEST(HtmlReport, NamesThatLookLikeMarkupStayInsideTheDataElement) {
  const json document = fixture("tricky.json");
  const std::string page = render_html(document);
  // The three script elements of the template and no more: no name ended
  // one or opened another.
  EXPECT_EQ(count_of(page, "<script"), 3u);
  EXPECT_EQ(count_of(page, "</script"), 3u);
  const std::string data = data_element(page);
  // None of the three characters may appear raw, even within a JSON string; the parse below shows
  // that their escapes still give back the same names.
  EXPECT_EQ(data.find_first_of("<>&"), std::string::npos) << data;
  // The search covers the whole page, data element included. It works only while each name in the
  // fixture holds something that the page writes in escaped form; a plain name would be found.
  for (const json &id : document["identifiers"])
    EXPECT_EQ(page.find(id["name"].get<std::string>()), std::string::npos) << id["name"];
  EXPECT_EQ(page.find(document["header"]["site"].get<std::string>()), std::string::npos);

  // Read back, the data says what the document said.
  const json read = json::parse(data);
  EXPECT_EQ(read["header"], document["header"]);
  EXPECT_EQ(read["input"], document["input"]);
  // The loop uses one index for both lists, so the test must stop here if their sizes differ.
  ASSERT_EQ(read["identifiers"].size(), document["identifiers"].size());
  for (std::size_t i = 0; i < read["identifiers"].size(); ++i) {
    EXPECT_EQ(read["identifiers"][i]["name"], document["identifiers"][i]["name"]);
    EXPECT_EQ(read["identifiers"][i]["matrix"], document["identifiers"][i]["matrix"]);
  }
}

TEST(HtmlReport, PageHoldsItsStyleScriptsAndLicenceAndNoMarkerIsLeft) {
  const std::string page = render_html(fixture("sample.json"));
  // The scripts and the style must appear whole and unchanged, so any rewriting while the page is
  // put together fails here.
  EXPECT_NE(page.find(html_assets::chart_js), std::string::npos);
  EXPECT_NE(page.find(html_assets::page_js), std::string::npos);
  EXPECT_NE(page.find(html_assets::page_css), std::string::npos);
  EXPECT_NE(page.find("MIT License"), std::string::npos);
  EXPECT_EQ(page.find("@@"), std::string::npos);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(HtmlReport, DataKeepsOnlyWhatThePageShows) {
  const json document = zacc::html_test::large_document(3);
  const json data = json::parse(html_page_data(document));
  EXPECT_EQ(data["header"], document["header"]);
  EXPECT_EQ(data["parameters"]["report_period"], document["parameters"]["report_period"]);
  EXPECT_FALSE(data["parameters"].contains("identifiers"));
  ASSERT_EQ(data["identifiers"].size(), 3u);
  const json &id = data["identifiers"][1];
  const json &original = document["identifiers"][1];
  EXPECT_EQ(id["matrix"], original["matrix"]);
  EXPECT_EQ(id["name"], original["name"]);
  // large_document gives every identifier all four members, so their absence from id shows that
  // html_page_data took them out.
  for (const char *dropped : {"classes", "characteristics", "resources", "run_log"}) {
    EXPECT_FALSE(id.contains(dropped)) << dropped;
    EXPECT_FALSE(data["totals"].contains(dropped)) << dropped;
  }
  ASSERT_EQ(id["months"].size(), original["months"].size());
  // Comparing the whole object also proves that nothing else is left: runs_by_class,
  // sp_cpu_seconds and the two vfru members of the month are gone.
  EXPECT_EQ(id["months"][4], (json{{"month", original["months"][4]["month"]},
                                   {"runs", original["months"][4]["runs"]},
                                   {"abnormal_count", original["months"][4]["abnormal_count"]}}));
  EXPECT_EQ(data["totals"]["matrix"], document["totals"]["matrix"]);
  EXPECT_EQ(data["totals"]["months"].size(), document["totals"]["months"].size());
}

TEST(HtmlReport, PageOf200IdentifiersIsUnder2MB) {
  const json document = zacc::html_test::large_document(200);
  const std::string page = render_html(document);
  // The limit is 2 * 1048576 = 2097152 bytes. The count below makes sure that the page is not
  // small merely because identifiers were lost.
  EXPECT_LT(page.size(), std::size_t{2} << 20);
  EXPECT_EQ(json::parse(data_element(page))["identifiers"].size(), 200u);
}

TEST(HtmlReport, InvalidUtf8InANameIsReplacedNotFatal) {
  json document = fixture("sample.json");
  // The literal is split because C is a hexadecimal digit and would otherwise be read as part of
  // the escape \xfe.
  document["identifiers"][0]["name"] = std::string(
      "AB\xff\xfe"
      "CD");
  const json read = json::parse(html_page_data(document));
  // Each bad byte becomes one U+FFFD, three bytes in UTF-8, so the six-byte name grows to 2 + 3 +
  // 3 + 2 = 10 bytes.
  EXPECT_EQ(read["identifiers"][0]["name"],
            "AB\xEF\xBF\xBD\xEF\xBF\xBD"
            "CD");
}

TEST(HtmlReport, RefusesWhatIsNotADocumentOfSchemaVersion1) {
  // The next three documents differ from the sample in the version alone, so nothing else explains
  // their refusal. The number 1 is required: the text "1" is not accepted.
  json no_version = fixture("sample.json");
  no_version.erase("schema_version");
  json later = fixture("sample.json");
  later["schema_version"] = 2;
  json as_text = fixture("sample.json");
  as_text["schema_version"] = "1";
  for (const json &bad : {json::array({1, 2}), json("text"), json(), no_version, later, as_text})
    EXPECT_THROW(render_html(bad), std::invalid_argument) << bad.dump().substr(0, 80);
}

TEST(HtmlReport, MissingSectionsStillMakeAPage) {
  // A document of the schema with only its version: the page shows an
  // empty report rather than failing.
  const json data = json::parse(html_page_data(json{{"schema_version", 1}}));
  // The list is there and empty though the document has none, so a reader of the data need not
  // test for it.
  EXPECT_EQ(data["identifiers"], json::array());
  // Entries that are not objects must not stop the rendering either.
  EXPECT_NO_THROW(render_html(json{{"schema_version", 1}, {"identifiers", json::array({1, "x"})}}));
}

}  // namespace
}  // namespace zacc::report_tool
