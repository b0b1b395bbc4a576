// The document as JSON (schema/zacc-report.schema.json), its members as
// document_members.h defines them: whole as a tree, the members a writer
// reads as a tree of their own (the HTML page's), and as text written
// straight to a stream, one identifier at a time, for any number of
// identifiers.
#ifndef ZACC_REPORT_DOCUMENT_JSON_H
#define ZACC_REPORT_DOCUMENT_JSON_H

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

#include "report_document.h"

namespace zacc::report_tool {

using ordered_json = nlohmann::ordered_json;

// The whole document, members in the schema's order.
ordered_json document_json(const report_document &doc);

// The members `keep` takes, each with what it holds that `keep` takes in
// turn, as a tree whose objects keep their members by name (as the page's
// data takes them), not in the schema's order. A member is asked for by its
// keys from the top, array elements adding none: "identifiers/months/runs".
using member_filter = bool (*)(std::string_view path);
nlohmann::json document_json_by_name(const report_document &doc, member_filter keep);

// Writes the same document as text: the head's members, then one
// identifier to a line, then the totals. False when the stream failed.
bool write_document_json(std::ostream &out, const report_document &doc);

// "YYYY-MM-DD", or null for no date.
ordered_json date_json(const data::date &d);

}  // namespace zacc::report_tool

#endif
