// Where temporary files go, and a file there that has no name, or loses it
// at once, so that the system removes it when it is closed, also when the
// process ends without closing it (the standard library has no unnamed
// file in a chosen directory).
#ifndef ZACC_TEMPORARY_TEMPORARY_DIRECTORY_H
#define ZACC_TEMPORARY_TEMPORARY_DIRECTORY_H

#include <string>

namespace zacc::temporary {

// $TMPDIR when it is set and not empty, else /tmp; on Windows the system's
// temporary directory (GetTempPath). Read from the environment, on the
// calling thread.
std::string temporary_directory();

#ifndef _WIN32
// A descriptor, read and write, close-on-exec, of a new file without a
// name in `directory` (O_TMPFILE where the file system offers it, else a
// name of `prefix` and six letters, removed at once); -1 with errno set
// when the system refuses.
int open_unnamed_file(const std::string &directory, const char *prefix);
#endif

}  // namespace zacc::temporary

#endif
