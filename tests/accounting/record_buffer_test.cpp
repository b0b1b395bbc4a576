// The record buffer against the fill rule applied the plain way: a record
// fills the fields lying wholly inside it and leaves every other field as
// the records before left it, whether the buffer copied them or refers to
// them in place.
#include "accounting/record_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace zacc::accounting {
namespace {

using record_bytes = std::array<unsigned char, full_record_size>;

bool inside(const field &f, std::int64_t length) {
  return length >= 0 && static_cast<std::uint64_t>(length) >= f.offset + f.size;
}

// The buffer as the rule describes it: one array of bytes, all owned.
struct plain_buffer {
  record_bytes bytes{};
  std::int64_t host_word = -1;

  void read_full(const unsigned char *from, std::int64_t length) {
    for (const field &f : full_layout)
      if (inside(f, length)) std::memcpy(bytes.data() + f.offset, from + f.offset, f.size);
    if (inside(full_layout[f_host_word], length))
      std::memcpy(&host_word, from + full_layout[f_host_word].offset, sizeof host_word);
  }
  void read_short(const unsigned char *from, std::int64_t length) {
    const std::pair<short_field, full_field> shared[] = {
        {s_logon_id, f_logon_id}, {s_date_text, f_date_text}, {s_time_text, f_time_text}};
    for (const auto &[s, f] : shared)
      if (inside(short_layout[s], length))
        std::memcpy(bytes.data() + full_layout[f].offset, from + short_layout[s].offset,
                    short_layout[s].size);
  }
  void set_real(full_field f, double v) {
    std::memcpy(bytes.data() + full_layout[f].offset, &v, sizeof v);
  }
};

void expect_same(record_buffer &buffer, const plain_buffer &plain, int step) {
  for (std::size_t k = 0; k < full_field_count; ++k) {
    const field &f = full_layout[k];
    ASSERT_EQ(std::memcmp(buffer.field_bytes(static_cast<full_field>(k)),
                          plain.bytes.data() + f.offset, f.size),
              0)
        << "step " << step << ", field " << f.name;
  }
  const auto field_of = [&](full_field f) { return plain.bytes.data() + full_layout[f].offset; };
  EXPECT_EQ(std::memcmp(buffer.characteristics(), field_of(f_characteristics),
                        full_layout[f_characteristics].size),
            0)
      << "step " << step;
  EXPECT_EQ(std::memcmp(buffer.resource_units(), field_of(f_resource_units),
                        full_layout[f_resource_units].size),
            0)
      << "step " << step;
}

// Lengths that matter to the rule: whole records, short-layout records,
// lengths inside a field and at field ends, nothing, more than the layout.
constexpr std::int64_t lengths[] = {1472, 1472, 1472, 128, 128, 112, 113,  100,
                                    0,    4,    424,  432, 433, 751, 1471, 1500};

TEST(record_buffer, follows_the_fill_rule_through_records_in_place_copied_and_short) {
  std::mt19937 random(20261225);
  // Records in place stay where they are until the buffer is done with.
  std::vector<std::unique_ptr<std::vector<unsigned char>>> kept;
  std::vector<unsigned char> passing(1600);
  std::int64_t host_word = -1;
  record_buffer buffer(&host_word);
  buffer.clear();
  plain_buffer plain;
  for (int step = 0; step < 4000; ++step) {
    const std::int64_t length = lengths[random() % std::size(lengths)];
    const bool stable = random() % 3 != 0;
    std::vector<unsigned char> *bytes = &passing;
    if (stable) {
      kept.push_back(std::make_unique<std::vector<unsigned char>>(1600));
      bytes = kept.back().get();
    }
    for (unsigned char &b : *bytes) b = static_cast<unsigned char>(random());
    const record_view view{bytes->data(), length, stable};
    EXPECT_EQ(buffer.read_full(view), length >= 1472 ? 0 : 1);
    plain.read_full(bytes->data(), length);
    switch (random() % 8) {
      case 0:
        buffer.read_short(view);
        plain.read_short(bytes->data(), length);
        break;
      case 1: {
        const double v = static_cast<double>(random());
        buffer.set_real(f_vfru_used, v);
        plain.set_real(f_vfru_used, v);
        break;
      }
      case 2: buffer.keep_copy(); break;
      default: break;
    }
    // What a copy no longer depends on may change under it.
    if (!stable) std::fill(passing.begin(), passing.end(), 0xEE);
    expect_same(buffer, plain, step);
    EXPECT_EQ(host_word, plain.host_word) << "step " << step;
    if (testing::Test::HasFailure()) return;
  }
}

TEST(record_buffer, keeps_its_copy_when_the_record_it_referred_to_is_gone) {
  std::vector<unsigned char> full(full_record_size, 0x11);
  std::vector<unsigned char> shorter(128, 0x22);
  record_buffer buffer;
  buffer.clear();
  buffer.read_full({full.data(), static_cast<std::int64_t>(full.size()), true});
  buffer.read_full({shorter.data(), static_cast<std::int64_t>(shorter.size()), false});
  buffer.keep_copy();
  std::fill(full.begin(), full.end(), 0x33);
  EXPECT_EQ(*buffer.field_bytes(f_logon_id), 0x22);
  EXPECT_EQ(*buffer.field_bytes(f_date_text), 0x11);
  EXPECT_EQ(*buffer.field_bytes(f_resource_units), 0x11);
}

}  // namespace
}  // namespace zacc::accounting
