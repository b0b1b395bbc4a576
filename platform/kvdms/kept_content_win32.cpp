#ifdef _WIN32

#include "kept_content.h"

namespace zacc::kvdms {

// No unnamed file here: nothing is kept, and a later pass decompresses the
// content again.
bool kept_content::open(const std::string &, int) { return false; }
bool kept_content::append(const unsigned char *, std::size_t) { return false; }
const unsigned char *kept_content::settle() { return nullptr; }
long kept_content::read(std::size_t, unsigned char *, std::size_t) const { return -1; }
void kept_content::close() {}

}  // namespace zacc::kvdms

#endif
