#include "survey.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "settings.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

namespace acc = accounting;

// The fields the survey looks at, in the library's record buffer layout.
class survey_buffer {
 public:
  explicit survey_buffer(acc::full_field id_field)
      : fields_{&acc::full_layout[id_field], &acc::full_layout[acc::f_run_month],
                &acc::full_layout[acc::f_run_day], &acc::full_layout[acc::f_run_year],
                &acc::full_layout[acc::f_record_kind]} {}

  void take(const unsigned char *bytes, std::int64_t length) {
    for (const acc::field *f : fields_)
      if (static_cast<std::int64_t>(f->offset + f->size) <= length)
        std::memcpy(bytes_.data() + f->offset, bytes + f->offset, f->size);
  }
  std::int64_t integer(acc::full_field f) const {
    std::int64_t v;
    std::memcpy(&v, bytes_.data() + acc::full_layout[f].offset, sizeof v);
    return v;
  }
  const unsigned char *at(acc::full_field f) const {
    return bytes_.data() + acc::full_layout[f].offset;
  }

 private:
  std::array<const acc::field *, 5> fields_;
  std::array<unsigned char, acc::full_record_size> bytes_{};
};

// Identifiers are looked up once per record: a hash of the eight words
// instead of a tree walk with a 64-byte compare at each step.
struct row_hash {
  std::size_t operator()(const id_row &row) const {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < row.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, row.data() + i, sizeof w);
      h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

bool blank_words(const unsigned char *p, std::size_t words) {
  for (std::size_t i = 0; i < words * word_bytes; ++i)
    if (p[i] != ' ') return false;
  return true;
}

}  // namespace

file_survey survey_accounting(std::int32_t unit, const survey_request &request) {
  const std::int64_t from_key = date_key(request.report_from);
  const std::int64_t to_key = date_key(request.report_to);
  const bool period_test = from_key != 0 && to_key != 0;
  const auto name_words = static_cast<std::size_t>(request.name_words);
  const id_row blank_row = row_of_text(blank_identifier);
  id_row row = row_of_text("");

  survey_buffer buffer(request.kind->field);
  std::unordered_set<id_row, row_hash> ids;
  file_survey result;
  std::int64_t first_key = 0;
  std::int64_t last_key = 0;

  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  while (kvdms_read_record(unit, &bytes, &length) >= 0) {
    buffer.take(bytes, length);
    if (buffer.integer(acc::f_record_kind) != acc::full_record_kind) continue;
    const date d{buffer.integer(acc::f_run_month), buffer.integer(acc::f_run_day),
                 buffer.integer(acc::f_run_year)};
    const std::int64_t key = date_key(d);
    if (!result.period) {
      result.period = {d, d};
      first_key = last_key = key;
    } else if (key < first_key) {
      first_key = key;
      result.period->first = d;
    } else if (key > last_key) {
      last_key = key;
      result.period->second = d;
    }
    if (!request.want_ids || (period_test && (key < from_key || key > to_key))) continue;

    const unsigned char *id = buffer.at(request.kind->field);
    if (name_words == 0 || blank_words(id, name_words)) {
      row = blank_row;
    } else {
      std::memcpy(row.data(), id, name_words * word_bytes);
      std::memset(row.data() + name_words * word_bytes, ' ', row.size() - name_words * word_bytes);
    }
    // Looked up first so that a known identifier costs no allocation.
    if (ids.find(row) == ids.end()) ids.insert(row);
  }
  kvdms_rewind(unit);
  result.ids.assign(ids.begin(), ids.end());
  std::sort(result.ids.begin(), result.ids.end());
  return result;
}

}  // namespace zacc::report_tool
