#include "document_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "document_members.h"

namespace zacc::report_tool {

namespace {

// Texts of records may hold any bytes; JSON text is UTF-8.
constexpr auto replace_invalid = ordered_json::error_handler_t::replace;

// Printable ASCII without a quote or backslash: JSON text as it is.
bool plain(std::string_view v) {
  for (unsigned char c : v)
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
  return true;
}

// Builds the tree: values go into the innermost open object (under the key
// last given) or array.
template <class Json>
class tree_out {
 public:
  explicit tree_out(Json &root) { open_.push_back(&root); }

  void begin_object() { open_.push_back(&place(Json::object())); }
  void begin_array() { open_.push_back(&place(Json::array())); }
  void end_object() { open_.pop_back(); }
  void end_array() { open_.pop_back(); }
  void key(std::string_view name) { key_ = name; }
  void value(std::int64_t v) { place(v); }
  void value(int v) { place(static_cast<std::int64_t>(v)); }
  void value(double v) { place(v); }
  // Bytes that are not UTF-8 become U+FFFD, as in the text.
  void value(std::string_view v) {
    Json text = std::string(v);
    if (!plain(v)) text = Json::parse(text.dump(-1, ' ', false, replace_invalid));
    place(std::move(text));
  }
  void null() { place(nullptr); }

 private:
  Json &place(Json v) {
    Json &into = *open_.back();
    if (into.is_array()) {
      into.push_back(std::move(v));
      return into.back();
    }
    if (into.is_null()) into = Json::object();
    return into[key_] = std::move(v);
  }

  std::vector<Json *> open_;
  std::string key_;
};

// Passes on to `Inner` the members `keep` takes; a member dropped goes with
// all it holds.
template <class Inner>
class pruned_out {
 public:
  pruned_out(Inner &inner, member_filter keep) : inner_(inner), keep_(keep) {}

  void begin_object() { begin(&Inner::begin_object); }
  void begin_array() { begin(&Inner::begin_array); }
  void end_object() { end(&Inner::end_object); }
  void end_array() { end(&Inner::end_array); }
  void key(std::string_view name) {
    if (skipped_ > 0) return;
    const std::size_t size = path_.size();
    if (!path_.empty()) path_ += '/';
    path_ += name;
    const bool taken = keep_(path_);
    path_.resize(size);
    if (!taken) {
      drop_next_ = true;
      return;
    }
    key_ = name;
    inner_.key(name);
  }
  template <class T>
  void value(T v) {
    if (passes()) inner_.value(v);
  }
  void null() {
    if (passes()) inner_.null();
  }

 private:
  // Whether a scalar goes on; a dropped member's scalar does not.
  bool passes() {
    if (skipped_ > 0) return false;
    if (!drop_next_) return true;
    drop_next_ = false;
    return false;
  }
  void begin(void (Inner::*open)()) {
    if (skipped_ > 0 || drop_next_) {
      drop_next_ = false;
      ++skipped_;
      return;
    }
    // An object's members add its key; an array's elements add none.
    ends_.push_back(path_.size());
    if (!key_.empty()) {
      if (!path_.empty()) path_ += '/';
      path_ += key_;
      key_.clear();
    }
    (inner_.*open)();
  }
  void end(void (Inner::*close)()) {
    if (skipped_ > 0) {
      --skipped_;
      return;
    }
    path_.resize(ends_.back());
    ends_.pop_back();
    key_.clear();
    (inner_.*close)();
  }

  Inner &inner_;
  member_filter keep_;
  std::string path_;               // keys of the open members
  std::vector<std::size_t> ends_;  // path_'s length before each open container
  std::string key_;                // the key given last, for the container it opens
  bool drop_next_ = false;         // the next value is a dropped member's
  int skipped_ = 0;                // containers open inside a dropped member
};

// Writes the text into a buffer that the caller sends on: commas between
// members and elements, keys and plain texts as they are, other texts
// escaped as the JSON library escapes them. Bytes go in through a pointer:
// the library containers' appends, one character at a time, were most of
// the time it took.
class text_out {
 public:
  void begin_object() { open('{'); }
  void begin_array() { open('['); }
  void end_object() { close('}'); }
  void end_array() { close(']'); }
  void key(std::string_view name) {
    separate();
    text(name);
    put(':');
    after_key_ = true;
  }
  void value(std::int64_t v) {
    separate();
    char *at = room(24);
    used_ = static_cast<std::size_t>(std::to_chars(at, at + 24, v).ptr - bytes_.data());
  }
  void value(int v) { value(static_cast<std::int64_t>(v)); }
  // The shortest text that reads back as the same double, as a real: with
  // ".0" where it would read as an integer.
  void value(double v) {
    separate();
    char *at = room(32);
    char *end = std::to_chars(at, at + 32, v).ptr;
    used_ = static_cast<std::size_t>(end - bytes_.data());
    if (std::string_view(at, static_cast<std::size_t>(end - at)).find_first_of(".e") ==
        std::string_view::npos)
      put(".0");
  }
  void value(std::string_view v) {
    separate();
    text(v);
  }
  void null() {
    separate();
    put("null");
  }
  // A line break before the next member or element, after its comma.
  void line_break() {
    if (!first_.back()) put(',');
    put('\n');
    first_.back() = true;
  }
  void put(char c) { *room(1) = c; }

  // The text so far, and a fresh start (the open members stay open).
  std::string_view text() const { return {bytes_.data(), used_}; }
  void clear() { used_ = 0; }

 private:
  // `n` bytes at the end, which the caller fills (or, for a number, fills
  // in part and sets used_).
  char *room(std::size_t n) {
    if (bytes_.size() - used_ < n) [[unlikely]]
      grow(n);
    char *at = bytes_.data() + used_;
    used_ += n;
    return at;
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    bytes_.resize(std::max(2 * bytes_.size(), used_ + n + 4096));
  }
  void put(std::string_view v) { std::memcpy(room(v.size()), v.data(), v.size()); }
  void open(char c) {
    separate();
    put(c);
    first_.push_back(true);
  }
  void close(char c) {
    first_.pop_back();
    put(c);
  }
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) put(',');
      first_.back() = false;
    }
  }
  void text(std::string_view v) {
    if (plain(v)) {
      put('"');
      put(v);
      put('"');
    } else {
      put(ordered_json(std::string(v)).dump(-1, ' ', false, replace_invalid));
    }
  }

  std::vector<char> bytes_;
  std::size_t used_ = 0;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace

ordered_json date_json(const data::date &d) {
  if (d == data::date{}) return nullptr;
  return members::date_text(d);
}

namespace {

template <class Out>
void whole_document(Out &o, const report_document &doc) {
  members::head_members(o, doc);
  o.key("identifiers");
  o.begin_array();
  for (const data::identifier_data &id : doc.data.identifiers) members::identifier(o, id);
  o.end_array();
  o.key("totals");
  members::totals(o, doc.data.totals);
}

}  // namespace

ordered_json document_json(const report_document &doc) {
  ordered_json root = ordered_json::object();
  tree_out o(root);
  whole_document(o, doc);
  return root;
}

nlohmann::json document_json_by_name(const report_document &doc, member_filter keep) {
  nlohmann::json root = nlohmann::json::object();
  tree_out tree(root);
  pruned_out o(tree, keep);
  whole_document(o, doc);
  return root;
}

bool write_document_json(std::ostream &out, const report_document &doc) {
  text_out o;
  const auto send = [&] {
    out.write(o.text().data(), static_cast<std::streamsize>(o.text().size()));
    o.clear();
  };
  o.begin_object();
  members::head_members(o, doc);
  o.line_break();
  o.key("identifiers");
  o.begin_array();
  for (const data::identifier_data &id : doc.data.identifiers) {
    o.line_break();
    members::identifier(o, id);
    send();
    if (!out) return false;
  }
  o.put('\n');
  o.end_array();
  o.line_break();
  o.key("totals");
  members::totals(o, doc.data.totals);
  o.end_object();
  o.put('\n');
  send();
  return static_cast<bool>(out);
}

}  // namespace zacc::report_tool
