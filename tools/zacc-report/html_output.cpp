#include "html_output.h"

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
  const std::string page = render_html(document);
  std::string error;
  tools::atomic_output output;
  if (!output.begin(path, {}, error)) fail(path, "cannot write: " + error);
  if (!tools::os::write_all(output.file(), page.data(), page.size(), error))
    fail(path, "write error: " + error);
  if (!output.commit(error)) fail(path, "cannot rename into place: " + error);
}

}  // namespace zacc::report_tool
