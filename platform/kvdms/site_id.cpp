// The site information service: the identifier the host last set.
#include <string>

#include "problems.h"
#include "zacc/kvdms.h"

namespace {
std::string site_text;
bool site_known = false;
}  // namespace

extern "C" {

void kvdms_set_site_id(const char *site_or_null) {
  zacc::kvdms::guarded(0, 0, [&] {
    site_known = false;
    site_text = site_or_null != nullptr ? site_or_null : "";
    site_known = site_or_null != nullptr;
    return 0;
  });
}

const char *kvdms_site_id(void) { return site_known ? site_text.c_str() : nullptr; }
}
