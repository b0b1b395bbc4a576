/*
 * Renders the page from the run's JSON document and delivers it either to a stream the caller
 * manages or to a path. The path version renders first, then places, begins, writes, closes and
 * commits the output in that order, so the final name is touched only after a successful close.
 * Each failed step throws through fail, with the path in front of the reason.
 */
#include "html_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/atomic_output.h"
#include "exit_status.h"
#include "html_report.h"

namespace zacc::report_tool {

namespace {

[[noreturn]] void fail(const std::string &path, const std::string &what) {
  throw tool_error(exit_status::output, path + ": " + what);
}

}  // namespace

CLI::Option *add_html_option(CLI::App &app, std::optional<std::string> &path) {
  return app
      .add_option("--html", path,
                  "Also write an HTML report (the run analysis matrix as a sortable table, "
                  "with charts) to this file, one page that loads nothing; - for standard "
                  "output")
      ->type_name("PATH");
}

bool write_html(std::ostream &out, const nlohmann::json &document) {
  const std::string page = render_html(document);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  return static_cast<bool>(out);
}

void write_html(const nlohmann::json &document, const std::string &path) {
  // Rendering comes before the output is begun, so a document that render_html refuses throws
  // std::invalid_argument with no file created.
  const std::string page = render_html(document);
  std::string error;
  const auto place = tools::place_output(path, error);
  if (!place) fail(path, "cannot write: " + error);
  tools::atomic_output output;
  if (!output.begin(*place, "zacc-report-html", error)) fail(path, "cannot create: " + error);
  std::FILE *file = std::fopen(output.path().c_str(), "wb");
  if (file == nullptr) fail(path, std::string("cannot open: ") + std::strerror(errno));
  // Cleared so that a short write that sets no errno is reported without a stale reason from an
  // earlier call.
  errno = 0;
  bool written = std::fwrite(page.data(), 1, page.size(), file) == page.size() &&
                 std::fflush(file) == 0 && !std::ferror(file);
  // Kept before fclose, which may overwrite errno.
  int err = errno;
  // The file is closed in either case, but a close failure is recorded only if the writes
  // succeeded; otherwise the first error stays the reported one.
  if (std::fclose(file) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written)
    fail(path, "write error" + (err != 0 ? ": " + std::string(std::strerror(err)) : ""));
  if (!output.commit(error)) fail(path, "cannot rename into place: " + error);
}

}  // namespace zacc::report_tool
