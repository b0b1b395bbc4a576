// The document as JSON (schema/zacc-report.schema.json): built in parts so
// that a call of any number of identifiers is written one identifier at a
// time, and whole for writers that render the document.
#ifndef ZACC_REPORT_DOCUMENT_JSON_H
#define ZACC_REPORT_DOCUMENT_JSON_H

#include <nlohmann/json.hpp>
#include <ostream>

#include "report_document.h"

namespace zacc::report_tool {

using ordered_json = nlohmann::ordered_json;

// Everything before "identifiers": schema_version, generator, header,
// parameters, input.
ordered_json document_head(const report_document &doc);
ordered_json identifier_json(const data::identifier_data &id);
ordered_json totals_json(const data::totals_data &totals);

// The whole document, members in the schema's order.
ordered_json document_json(const report_document &doc);

// Writes the same document as document_json, one identifier to a line,
// without holding it whole; false when the stream failed.
bool write_document_json(std::ostream &out, const report_document &doc);

// "YYYY-MM-DD", or null for no date.
ordered_json date_json(const data::date &d);

}  // namespace zacc::report_tool

#endif
