// zacc-report's --html PATH: the HTML report of the run's JSON document.
// The option and the writer are kept apart from options.cpp and main.cpp:
// parse_options adds the option, and main hands the document, built once
// for every writer, to write_html.
#ifndef ZACC_REPORT_HTML_OUTPUT_H
#define ZACC_REPORT_HTML_OUTPUT_H

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace zacc::report_tool {

// Adds --html PATH to `app`, storing the path in `path`.
CLI::Option *add_html_option(CLI::App &app, std::optional<std::string> &path);

// Writes the HTML report of `document` to `out`, for an output opened and
// committed with the run's others; false when the stream failed.
bool write_html(std::ostream &out, const nlohmann::json &document);

// Writes the HTML report of `document` to `path` ("-": standard output),
// whole or not at all: a file appears under its name only when complete.
// Throws an output tool_error naming the path.
void write_html(const nlohmann::json &document, const std::string &path);

}  // namespace zacc::report_tool

#endif
