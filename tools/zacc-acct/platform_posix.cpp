// POSIX implementation of platform.h: the streams never translate, and
// std::filesystem sees devices and pipes for what they are.
#include "platform.h"

namespace zacc::acct {

void use_binary_standard_streams() {}

bool names_a_device(const std::string &) { return false; }

}  // namespace zacc::acct
