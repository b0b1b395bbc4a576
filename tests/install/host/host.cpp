// A host built against an installed zacc: asks for the site and version.
#include <zacc/kvdms.h>
#include <zacc/zacc.h>

#include <cstdint>

int main() {
  kvdms_set_site_id("INSTALL");
  std::int64_t site[4] = {};
  std::int64_t version[2] = {};
  ZACC_ACCSIT(site, version);
  return site[0] == 0 ? 1 : 0;
}
