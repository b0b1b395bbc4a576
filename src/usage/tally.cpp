// The one pass: every record of the period goes to the group its
// identifiers and its date name, through the scan's own steps.
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "accounting/record_match.h"
#include "accounting/scan.h"
#include "boundary/kvdms_units.h"
#include "stats/class_stats.h"
#include "stats/resource_stats.h"
#include "usage/group_state.h"
#include "usage/lanes.h"
#include "usage/pass_rules.h"
#include "zacc/format/text_words.h"
#include "zacc/usage/usage.h"

namespace zacc::usage {

namespace {

// A feed's records as a channel read once from its start: a step back
// hands the last record again (its bytes are still the feed's).
class feed_channel final : public accounting::accounting_channel {
 public:
  explicit feed_channel(record_feed &feed) : feed_(feed) {}
  void rewind() override {
    if (started_) throw std::logic_error("a fed pass cannot be read again");
  }
  bool read(accounting::record_view &record) override {
    if (again_) {
      again_ = false;
    } else {
      started_ = true;
      had_record_ = !ended_ && feed_.next(last_);
      ended_ = !had_record_;
      if (ended_) return false;
    }
    record = {last_.data(), static_cast<std::int64_t>(last_.size()), false};
    return true;
  }
  void step_back() override { again_ = had_record_; }
  bool tell(std::int64_t &) override { return false; }
  bool seek(std::int64_t) override { return false; }

 private:
  record_feed &feed_;
  std::span<const unsigned char> last_;
  bool started_ = false, ended_ = false, had_record_ = false, again_ = false;
};

result tally_channel(accounting::accounting_channel &channel, const request &r) {
  const pass_rules rules(r);

  accounting::record_buffer buffer;
  const accounting::scan_request scan_asked = rules.scan_asked();
  group_sink sink;
  no_sink nothing;
  // With workers, the groups' records go to lanes, and the steps here keep
  // the buffer as the pass leaves it.
  // The groups outlive the lanes: a failure that unwinds this pass stops
  // and joins the lanes' threads before the groups they add to go.
  std::unordered_map<group_key, std::unique_ptr<group_state>, key_hash> groups;
  std::unique_ptr<lanes> lanes_of;
  if (r.workers > 1) lanes_of = std::make_unique<lanes>(r.workers, scan_asked);
  accounting::identifier_scan scan(buffer, scan_asked,
                                   lanes_of ? static_cast<accounting::run_sink &>(nothing) : sink);
  group_state *last = nullptr;

  result out;
  channel.rewind();
  accounting::record_view record;
  std::int64_t window_count = 0;
  group_key key;
  while (channel.read(record)) {
    ++out.records_read;
    buffer.read_full(record);
    if (!rules.inside(buffer)) continue;
    ++window_count;
    if (!rules.key_of(buffer, window_count, key)) continue;
    if (last == nullptr || !(last->key == key)) {
      std::unique_ptr<group_state> &g = groups[key];
      if (!g) {
        g = std::make_unique<group_state>();
        g->key = key;
        g->lane = groups.size();
        g->by_type = r.by_type;
      }
      last = g.get();
    }
    const double sp_cpu_seconds = buffer.real(format::f_sp_cpu_seconds);
    if (lanes_of) {
      const bool full = buffer.integer(format::f_record_kind) == format::full_record_kind;
      const bool in_place = full && record.stable &&
                            record.length >= static_cast<std::int64_t>(format::full_record_size);
      lanes_of->hand_on(*last, full, in_place ? record.bytes : nullptr, buffer, sp_cpu_seconds,
                        window_count);
    } else {
      sink.group = last;
      if (stats::is_accepted_cpu(sp_cpu_seconds))
        last->counts.matched_sp_cpu_seconds += sp_cpu_seconds;
    }
    // The identifier's pass's own step, with a name that every record
    // matches (no words compared).
    scan.take_if_matching(channel, record, window_count, key.names[0], false);
  }

  if (lanes_of) lanes_of->finish();

  std::vector<group_state *> all;
  all.reserve(groups.size());
  for (auto &[k, g] : groups) all.push_back(g.get());
  out.groups = rows_of(std::move(all), r);
  return out;
}

}  // namespace

result tally(std::int32_t unit, const request &r) {
  boundary::kvdms_accounting channel(unit);
  return tally_channel(channel, r);
}

result tally_feed(record_feed &feed, const request &r) {
  feed_channel channel(feed);
  return tally_channel(channel, r);
}

}  // namespace zacc::usage
