#include "history_input.h"

#include "exit_status.h"

#ifdef ZACC_HISTORY
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "history_module.h"
#endif

namespace zacc::report_tool {

#ifdef ZACC_HISTORY

namespace {

// The module beside the tool's libraries: in ../lib from the executable in
// a build tree, in its installed library directory, else wherever the
// loader finds it. Named by its path, since a loader that is wrapped (as
// by a sanitizer) searches the run path of the wrapper rather than the
// tool's.
void *load_history_module() {
  std::string exe(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (n > 0) {
    exe.resize(static_cast<std::size_t>(n));
    const std::string dir = exe.substr(0, exe.rfind('/') + 1);
    for (const char *lib : {"../lib/", "../" ZACC_INSTALL_LIBDIR "/"})
      if (void *m = ::dlopen((dir + lib + history_module_file).c_str(), RTLD_NOW | RTLD_LOCAL))
        return m;
  }
  return ::dlopen(history_module_file, RTLD_NOW | RTLD_LOCAL);
}

// The history module loaded, and the files it opened kept until the run
// ends. The module stays loaded with them: its code closes them.
class history_input_files final : public history_input {
 public:
  explicit history_input_files(const std::string &target) {
    module_ = load_history_module();
    if (module_ == nullptr) throw_unloadable();
    const auto open = reinterpret_cast<history_open_function>(::dlsym(module_, history_open_entry));
    close_ = reinterpret_cast<history_close_function>(::dlsym(module_, history_close_entry));
    if (open == nullptr || close_ == nullptr) throw_unloadable();
    open(target.c_str(), &opened_);
    if (opened_.files == nullptr)
      throw tool_error(static_cast<exit_status>(opened_.status), opened_.message);
  }
  history_input_files(const history_input_files &) = delete;
  history_input_files &operator=(const history_input_files &) = delete;
  ~history_input_files() override {
    if (opened_.files != nullptr) close_(opened_.files);
    ::dlclose(module_);
  }
  const std::vector<std::string> &paths() const { return opened_.paths; }

 private:
  [[noreturn]] void throw_unloadable() {
    const char *why = ::dlerror();
    std::string message = std::string("--db: cannot load the history module ") +
                          history_module_file + (why ? std::string(": ") + why : std::string());
    if (module_ != nullptr) ::dlclose(module_);
    module_ = nullptr;
    throw tool_error(exit_status::internal, message);
  }

  void *module_ = nullptr;
  history_close_function close_ = nullptr;
  history_opened opened_;
};

}  // namespace

std::unique_ptr<history_input> read_history(settings &s) {
  if (!s.db) return nullptr;
  auto input = std::make_unique<history_input_files>(*s.db);
  s.accounting_files = input->paths();
  return input;
}

#else

std::unique_ptr<history_input> read_history(settings &s) {
  if (!s.db) return nullptr;
  usage_error(
      "--db: this build of zacc-report has no history database (it needs SQLite and "
      "libpq, which this platform's build lacks)");
}

#endif

}  // namespace zacc::report_tool
