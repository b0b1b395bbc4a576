// A report document of the agreed shape (schema version 1) for many
// identifiers, with every member the producer writes (class tables,
// characteristics, resources, months), so that tests see a page of a
// large site at its real size. The same for every call with a count.
#ifndef ZACC_TESTS_HTML_LARGE_DOCUMENT_H
#define ZACC_TESTS_HTML_LARGE_DOCUMENT_H

#include <nlohmann/json.hpp>

namespace zacc::html_test {

// `count` identifiers "A0000000", "A0000001", ... over the months of 2024;
// a few have most of the runs, and every seventh has abnormal ends.
nlohmann::json large_document(int count);

}  // namespace zacc::html_test

#endif
