// load: the complete records of accounting files into a history database,
// one transaction for the whole load. The files are read through kvdms,
// as zacc-report reads them: several files, standard input, gzip and zstd,
// a live file taken as it was when opened.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "common/input_kind.h"
#include "database.h"
#include "history_load.h"
#include "tool_error.h"
#include "zacc/kvdms.h"

namespace zacc::acct {

namespace {

namespace history = zacc::history;

// What kvdms said of each unit's file: where its records ended, if not at
// its end, or why it could not be opened.
struct unit_news {
  std::string ended = "end";
  bool damaged = false;
  std::string cause;
};

std::map<std::int32_t, unit_news> &news() {
  static std::map<std::int32_t, unit_news> by_unit;
  return by_unit;
}

void heard(void *, std::int32_t unit, const char *, int kind, std::int64_t offset,
           const char *cause) {
  unit_news &n = news()[unit];
  switch (kind) {
    case KVDMS_DAMAGE:
      n.ended = "damaged record frame at byte offset " + std::to_string(offset) + ": " + cause;
      n.damaged = true;
      break;
    case KVDMS_INCOMPLETE_LAST:
      n.ended = "incomplete last record at byte offset " + std::to_string(offset);
      break;
    default: n.cause = cause ? cause : ""; break;
  }
}

constexpr std::int32_t first_unit = 40;

// One input open on its own unit from before the load begins to its end.
class unit_input final : public history::record_input {
 public:
  unit_input(std::int32_t unit, const std::string &path)
      : unit_(unit), name_(tools::input_name(path)) {
    if (kvdms_open_accounting(unit, path.c_str()) != 0) {
      const std::string cause = news()[unit].cause;
      throw tool_error(exit_input, name_ + ": " + (cause.empty() ? "cannot be opened" : cause));
    }
    open_ = true;
    const unsigned char *head = nullptr;
    std::int64_t length = 0;
    if (kvdms_check_file_start(unit, 0, &head, &length) == 1)
      throw tool_error(exit_input, tools::not_accounting_message(
                                       path, {head, static_cast<std::size_t>(length)}));
    const unsigned char *bytes = nullptr;
    if (kvdms_file_bytes(unit, &bytes, &length) != 0)
      throw tool_error(exit_input, name_ + ": cannot be read");
    content_ = {bytes, static_cast<std::size_t>(length)};
  }
  ~unit_input() override {
    if (open_) kvdms_close(unit_);
  }
  unit_input(const unit_input &) = delete;
  unit_input &operator=(const unit_input &) = delete;

  const std::string &name() const override { return name_; }
  std::span<const unsigned char> content() const override { return content_; }
  bool next(history::record_ref &r) override {
    std::int64_t at = 0, end = 0, length = 0;
    const unsigned char *bytes = nullptr;
    if (kvdms_tell(unit_, &at) != 0 || kvdms_read_record(unit_, &bytes, &length) < 0 ||
        kvdms_tell(unit_, &end) != 0)
      return false;
    r.offset = static_cast<std::uint64_t>(at);
    r.end = static_cast<std::uint64_t>(end);
    r.bytes = {bytes, static_cast<std::size_t>(length)};
    return true;
  }
  std::string ended() const override { return news()[unit_].ended; }
  bool damaged() const { return news()[unit_].damaged; }

 private:
  std::int32_t unit_;
  std::string name_;
  bool open_ = false;
  std::span<const unsigned char> content_;
};

exit_status status_of(const history::database_error &e) {
  switch (e.why()) {
    case history::database_error::cause::usage: return exit_usage;
    case history::database_error::cause::refused: return exit_output;
    case history::database_error::cause::input: return exit_input;
    case history::database_error::cause::failed: return exit_output;
  }
  return exit_output;
}

}  // namespace

int run_load(const std::vector<std::string> &inputs, const std::string &target, bool quiet) {
  kvdms_set_reporter(&heard, nullptr);
  // Every input is opened, and so taken as it is now, before the load
  // begins; one that is no accounting file stops it before anything is
  // written.
  std::vector<std::unique_ptr<unit_input>> units;
  for (std::size_t k = 0; k < inputs.size(); ++k)
    units.push_back(
        std::make_unique<unit_input>(first_unit + static_cast<std::int32_t>(k), inputs[k]));
  bool damaged = false;
  try {
    const std::unique_ptr<history::database> db = history::open_database(target);
    history::history_load load(*db, ZACC_VERSION_TEXT);
    std::vector<std::string> lines;
    for (const auto &u : units) {
      const history::input_outcome o = load.add(*u);
      const std::string ended = u->ended();
      if (ended != "end") {
        std::fprintf(stderr, "zacc-acct: %s: %s%s\n", u->name().c_str(), ended.c_str(),
                     u->damaged() ? "; nothing past it loaded"
                                  : " (a run still being written), left for the next load");
      }
      damaged = damaged || u->damaged();
      lines.push_back(u->name() + ": " + std::to_string(o.added) + " records loaded, " +
                      std::to_string(o.present) + " already there");
    }
    load.commit();
    if (!quiet)
      for (const std::string &l : lines) std::printf("%s\n", l.c_str());
    std::fflush(stdout);
  } catch (const history::database_error &e) {
    throw tool_error(status_of(e), e.what());
  }
  return static_cast<int>(damaged ? exit_input : exit_ok);
}

}  // namespace zacc::acct
