// The site identifier and product version in text-word form.
#ifndef ZACC_BOUNDARY_SITE_QUERY_H
#define ZACC_BOUNDARY_SITE_QUERY_H

#include <array>
#include <cstdint>
#include <string>

namespace zacc::boundary {

// The site text: at most 16 characters; when the 16th is the digit 0 the
// trailing zeros are removed. Null (no site information) gives "".
std::string site_text(const char *site_or_null);

void query_site(std::int64_t site[4], std::int64_t version[2]);

}  // namespace zacc::boundary

#endif
