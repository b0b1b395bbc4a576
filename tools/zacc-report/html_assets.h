// The files the HTML report is made of, embedded at build time
// (cmake/embed_file.cmake): the page, its style and script, and Chart.js.
#ifndef ZACC_REPORT_HTML_ASSETS_H
#define ZACC_REPORT_HTML_ASSETS_H

#include <string_view>

namespace zacc::report_tool::html_assets {

extern const std::string_view page_html;  // html_page.html, with @@NAME@@ where the others go
extern const std::string_view page_css;   // html_page.css
extern const std::string_view page_js;    // html_page.js
extern const std::string_view chart_js;   // Chart.js's minified UMD build (MIT License)

}  // namespace zacc::report_tool::html_assets

#endif
