#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "zacc/temporary/temporary_directory.h"

namespace zacc::temporary {

std::string temporary_directory() {
  const char *dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int open_unnamed_file(const std::string &directory, const char *prefix) {
#ifdef O_TMPFILE
  // A file that never has a name, where the file system offers it.
  const int fd = ::open(directory.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
#endif
  std::string name = directory + "/" + prefix + "XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const int made = ::mkstemp(path.data());
  if (made < 0) return -1;
  ::fcntl(made, F_SETFD, FD_CLOEXEC);
  ::unlink(path.data());  // nothing but this descriptor reaches it now
  return made;
}

}  // namespace zacc::temporary

#endif
