// The HTML report: one self-contained page (style, scripts and data inside
// it, nothing loaded) with the run analysis matrix as a sortable table and
// charts, drawn in the browser from the JSON document of zacc-report.
#ifndef ZACC_REPORT_HTML_REPORT_H
#define ZACC_REPORT_HTML_REPORT_H

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zacc::report_tool {

// The schema version of the document render_html reads.
inline constexpr int html_schema_version = 1;

// The page of `document` (the JSON document, schema version 1). Only the
// members the page shows go into it, so that a report of many identifiers
// stays small. Throws std::invalid_argument for a document that is not an
// object of schema version 1.
std::string render_html(const nlohmann::json &document);

// The same page from a document that holds no member the page does not
// read (pruned by html_page_reads): nothing is picked out of it again.
std::string render_html_of_page_members(const nlohmann::json &members);

// Whether the page reads the document's member at `path` (its keys from
// the top, array elements adding none); a member read whole is read with
// all it holds.
bool html_page_reads(std::string_view path);

// The members of `document` the page reads, as JSON text that can stand
// inside a <script> element: every "<", ">" and "&" written as \u escapes,
// invalid UTF-8 replaced.
std::string html_page_data(const nlohmann::json &document);

}  // namespace zacc::report_tool

#endif
