// load: the complete records of accounting files into a history database,
// one transaction for the whole load. The files are read through the
// tools' one input layer, as zacc-report reads them: several files,
// standard input, gzip and zstd, a live file taken as it was when opened;
// each on a unit of its own, since a record is known by its own file.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "common/input/accounting_input.h"
#include "common/input/unit_problems.h"
#include "common/input_kind.h"
#include "database.h"
#include "history_load.h"
#include "tool_error.h"
#include "zacc/kvdms.h"

namespace zacc::acct {

namespace {

namespace history = zacc::history;

constexpr std::int32_t first_unit = 40;

// One input open on a unit of its own, through the tools' input layer, from
// before the load begins to its end: offsets are then in that file.
class unit_input final : public history::record_input {
 public:
  unit_input(std::int32_t unit, const std::string &path, bool past_damage)
      : input_(unit, {path}, past_damage), name_(tools::input_name(path)) {
    const unsigned char *bytes = nullptr;
    std::int64_t length = 0;
    if (kvdms_file_bytes(unit, &bytes, &length) != 0)
      throw tool_error(exit_input, name_ + ": cannot be read");
    content_ = {bytes, static_cast<std::size_t>(length)};
  }

  const std::string &name() const override { return name_; }
  std::span<const unsigned char> content() const override { return content_; }
  bool next(history::record_ref &r) override {
    std::int64_t at = 0, end = 0, length = 0;
    const unsigned char *bytes = nullptr;
    const std::int32_t unit = input_.unit();
    if (kvdms_tell(unit, &at) != 0 || kvdms_read_record(unit, &bytes, &length) < 0 ||
        kvdms_tell(unit, &end) != 0)
      return false;
    r.offset = static_cast<std::uint64_t>(at);
    r.end = static_cast<std::uint64_t>(end);
    r.bytes = {bytes, static_cast<std::size_t>(length)};
    return true;
  }
  // The loads table's words: how the records ended, and each stretch
  // dropped past damage.
  std::string ended() const override {
    std::string how = end_text();
    for (const tools::dropped_stretch &d : dropped()) how += "; dropped " + tools::dropped_text(d);
    return how;
  }
  std::string end_text() const {
    const tools::input_end e = tools::input_end_of(input_.unit());
    std::string how = "end";
    switch (e.end) {
      case tools::input_end::kind::damaged:
        how = "damaged record frame at byte offset " + std::to_string(e.offset) + ": " + e.cause;
        break;
      case tools::input_end::kind::incomplete_last_record:
        how = "incomplete last record at byte offset " + std::to_string(e.offset);
        break;
      case tools::input_end::kind::end_of_file: break;
    }
    return how;
  }
  std::vector<tools::dropped_stretch> dropped() const { return input_.dropped_so_far(); }
  bool damaged() const {
    return tools::input_end_of(input_.unit()).end == tools::input_end::kind::damaged;
  }

 private:
  tools::accounting_input input_;
  std::string name_;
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

int run_load(const std::vector<std::string> &inputs, const std::string &target, bool quiet,
             bool salvage) {
  tools::listen_to_unit_problems();
  // Every input is opened, and so taken as it is now, before the load
  // begins; one that is no accounting file stops it before anything is
  // written.
  std::vector<std::unique_ptr<unit_input>> units;
  for (std::size_t k = 0; k < inputs.size(); ++k)
    units.push_back(std::make_unique<unit_input>(first_unit + static_cast<std::int32_t>(k),
                                                 inputs[k], salvage));
  bool damaged = false;
  try {
    const std::unique_ptr<history::database> db = history::open_database(target);
    history::history_load load(*db, ZACC_VERSION_TEXT);
    std::vector<std::string> lines;
    std::vector<tools::dropped_stretch> dropped;
    for (const auto &u : units) {
      const history::input_outcome o = load.add(*u);
      for (tools::dropped_stretch &d : u->dropped()) {
        std::fprintf(stderr, "zacc-acct: %s: dropped %s\n", d.file.c_str(),
                     tools::dropped_text(d).c_str());
        dropped.push_back(std::move(d));
      }
      const std::string ended = u->end_text();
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
    if (!dropped.empty()) {
      std::fprintf(stderr, "zacc-acct: read past damage: %s; the records around them were loaded\n",
                   tools::dropped_summary(dropped).c_str());
      damaged = true;
    }
  } catch (const history::database_error &e) {
    throw tool_error(status_of(e), e.what());
  }
  return static_cast<int>(damaged ? exit_input : exit_ok);
}

}  // namespace zacc::acct
