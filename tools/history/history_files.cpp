#include "history_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/exit_status.h"
#include "common/framing_writer.h"
#include "history_read.h"

namespace zacc::history {

namespace {

namespace os = tools::os;

[[noreturn]] void temporary_failed(const std::string &where, const std::string &why) {
  throw tools::tool_error(tools::exit_status::internal,
                          "a temporary file for the history's records (in " + where + "): " + why);
}

// The path that opens the file again, by its descriptor.
std::string path_of(const os::file_handle &file) {
  return "/dev/fd/" + std::to_string(static_cast<long long>(file.get()));
}

}  // namespace

history_files::history_files(database &db) {
  std::vector<history_source> sources = history_sources(db);
  if (sources.empty()) sources.push_back({-1, "", 0});
  for (const history_source &source : sources) {
    std::string error;
    os::file_handle file = os::create_unnamed_temporary(error);
    if (!file.valid()) temporary_failed("the directory for temporary files", error);
    std::FILE *out = os::stream_on(file, error);
    if (!out) temporary_failed(file.path(), error);
    std::vector<char> buffer(1 << 20);
    std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
    tools::framing_writer writer(out);
    int failed = 0;  // the first write's errno
    const auto note = [&](bool ok) {
      if (!ok && failed == 0) failed = errno != 0 ? errno : EIO;
    };
    try {
      if (source.source_id >= 0)
        each_record(db, source.source_id, [&](std::span<const unsigned char> raw) {
          if (failed == 0) note(writer.write(raw));
          ++records_;
        });
      note(std::fflush(out) == 0);
    } catch (...) {
      std::fclose(out);
      throw;
    }
    note(std::fclose(out) == 0);
    if (failed != 0) temporary_failed(file.path(), std::strerror(failed));
    paths_.push_back(path_of(file));
    names_.push_back(source.name);
    files_.push_back(std::move(file));
  }
}

}  // namespace zacc::history
