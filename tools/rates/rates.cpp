#include "rates.h"

#include <toml++/toml.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "common/nearest_name.h"

namespace zacc::rates {

namespace {

// The names a table of prices takes: the classes of a program, or the
// resource types, and "default" for those not named.
constexpr std::string_view default_key = "default";

struct priced_names {
  std::string_view what;                // "class", "resource type"
  std::vector<std::string_view> names;  // index = slot in the price array
};

priced_names class_names(int count) {
  priced_names p{"class", {}};
  for (int c = 1; c <= count; ++c) p.names.push_back(data::class_name(c));
  return p;
}

priced_names resource_type_names() {
  priced_names p{"resource type", {}};
  for (int t = 1; t <= data::resource_type_count; ++t)
    p.names.push_back(data::resource_type_name(t));
  return p;
}

std::int64_t line_of(const toml::node &n) {
  return static_cast<std::int64_t>(n.source().begin.line);
}
std::int64_t line_of(const toml::key &k) {
  return static_cast<std::int64_t>(k.source().begin.line);
}

class reader {
 public:
  explicit reader(const std::string &source) : source_(source) {}

  [[noreturn]] void refuse(std::int64_t line, const std::string &reason) const {
    throw rates_error(source_, line, reason);
  }

  // "unknown KIND "NAME"" with the nearest of `names`.
  [[noreturn]] void unknown(const toml::key &key, std::string_view kind,
                            const std::vector<std::string_view> &names) const {
    std::string reason = "unknown " + std::string(kind) + " \"" + std::string(key.str()) + "\"";
    if (const auto near =
            tools::nearest_name(key.str(), names, tools::suggestion_distance(key.str().size())))
      reason += "; the most similar is \"" + *near + "\"";
    refuse(line_of(key), reason);
  }

  const toml::table &table_of(const toml::key &key, const toml::node &n) const {
    if (!n.is_table()) refuse(line_of(key), "\"" + std::string(key.str()) + "\" is not a table");
    return *n.as_table();
  }

  double price_of(const toml::key &key, const toml::node &n) const {
    const std::string name(key.str());
    if (!n.is_number()) refuse(line_of(n), "the price of " + name + " is not a number");
    const double v = *n.value<double>();
    if (std::isnan(v)) refuse(line_of(n), "the price of " + name + " is not a number");
    if (v < 0.0) refuse(line_of(n), "negative price for " + name);
    if (!(v <= max_price))
      refuse(line_of(n), "price for " + name + " above the limit of " + std::to_string(max_price));
    return v;
  }

  // Applies a table of prices of `names`: "default" first to every slot
  // the table does not name, then the named ones.
  template <std::size_t N>
  void apply(const toml::table &t, const priced_names &p, std::array<double, N> &prices) const {
    std::optional<double> fallback;
    std::array<bool, N> named{};
    for (auto &&[key, node] : t) {
      if (key.str() == default_key) {
        fallback = price_of(key, node);
        continue;
      }
      std::size_t slot = 0;
      while (slot < p.names.size() && p.names[slot] != key.str()) ++slot;
      if (slot >= N) {
        std::vector<std::string_view> names = p.names;
        names.push_back(default_key);
        unknown(key, p.what, names);
      }
      prices[slot] = price_of(key, node);
      named[slot] = true;
    }
    if (fallback)
      for (std::size_t s = 0; s < N; ++s)
        if (!named[s]) prices[s] = *fallback;
  }

  // cpu_hour and resource_unit of the site's table or an account's.
  void apply_prices(const toml::table &t, price_list &prices, bool account) const {
    // Both programs by all classes: the simulation program parts of the
    // classes without a column of their own still count.
    static const priced_names classes = class_names(data::class_count);
    static const priced_names types = resource_type_names();
    for (auto &&[key, node] : t) {
      if (key.str() == "cpu_hour") {
        for (auto &&[program, prices_node] : table_of(key, node)) {
          if (program.str() == "input_translator")
            apply(table_of(program, prices_node), classes, prices.it_cpu_hour);
          else if (program.str() == "simulation_program")
            apply(table_of(program, prices_node), classes, prices.sp_cpu_hour);
          else
            unknown(program, "program", {"input_translator", "simulation_program"});
        }
      } else if (key.str() == "resource_unit") {
        apply(table_of(key, node), types, prices.resource_unit);
      } else if (!account && (key.str() == "currency" || key.str() == "accounts")) {
        continue;  // read by the caller
      } else if (account) {
        unknown(key, "key of an account", {"cpu_hour", "resource_unit"});
      } else {
        unknown(key, "key", {"currency", "cpu_hour", "resource_unit", "accounts"});
      }
    }
  }

  std::string currency_of(const toml::table &t) const {
    const toml::node *n = t.get("currency");
    if (!n) refuse(0, "no currency (a line such as currency = \"EUR\")");
    if (!n->is_string()) refuse(line_of(*n), "the currency is not a text");
    const std::string c = *n->value<std::string>();
    bool printable = !c.empty() && c.size() <= max_currency_chars;
    for (const char ch : c) printable = printable && ch > ' ' && ch < 0x7f;
    if (!printable)
      refuse(line_of(*n), "the currency is not 1 to " + std::to_string(max_currency_chars) +
                              " printable characters without blanks");
    return c;
  }

  rate_table read(const toml::table &top) const {
    rate_table r;
    apply_prices(top, r.site, false);
    r.currency = currency_of(top);
    if (const toml::node *accounts = top.get("accounts")) {
      if (!accounts->is_table()) refuse(line_of(*accounts), "\"accounts\" is not a table");
      for (auto &&[name, node] : *accounts->as_table()) {
        if (name.str().empty() || name.str().size() > max_account_chars)
          refuse(line_of(name),
                 "an account's name is 1 to " + std::to_string(max_account_chars) + " characters");
        if (r.accounts.size() == max_rate_accounts)
          refuse(line_of(name), "more than " + std::to_string(max_rate_accounts) + " accounts");
        price_list prices = r.site;
        apply_prices(table_of(name, node), prices, true);
        r.accounts.emplace(std::string(name.str()), prices);
      }
    }
    return r;
  }

 private:
  std::string source_;
};

}  // namespace

rate_table parse_rates(std::string_view text, const std::string &source) {
  const reader r(source);
  toml::table top;
  try {
    top = toml::parse(text, source);
  } catch (const toml::parse_error &e) {
    r.refuse(static_cast<std::int64_t>(e.source().begin.line), std::string(e.description()));
  }
  return r.read(top);
}

rate_table read_rates_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw rates_error(path, 0, "cannot be read");
  std::string text;
  text.resize(max_rates_file_bytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw rates_error(path, 0, "cannot be read");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max_rates_file_bytes)
    throw rates_error(path, 0, "larger than " + std::to_string(max_rates_file_bytes) + " bytes");
  return parse_rates(text, path);
}

}  // namespace zacc::rates
