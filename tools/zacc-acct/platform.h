// The services of the system that the tool needs beyond the standard
// library. platform_posix.cpp and platform_win32.cpp implement them.
#ifndef ZACC_ACCT_PLATFORM_H
#define ZACC_ACCT_PLATFORM_H

#include <string>

namespace zacc::acct {

// Makes the standard streams pass bytes on unchanged: accounting files are
// read from standard input and written to standard output, and text ends
// its lines in "\n" on every system.
void use_binary_standard_streams();

// Whether `path` names a device or a pipe that the standard library cannot
// tell from a missing file; such outputs are written to, never replaced.
bool names_a_device(const std::string &path);

}  // namespace zacc::acct

#endif
