#include "html_report.h"

#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "html_assets.h"

namespace zacc::report_tool {

namespace {

using nlohmann::json;

// The members of the document the page reads; the rest (class tables,
// characteristics, resources) would make a page of many identifiers large.
constexpr std::initializer_list<const char *> top_members{"schema_version", "generator", "header",
                                                          "input"};
constexpr std::initializer_list<const char *> parameter_members{
    "id_kind", "id_kind_name", "name_words", "report_period", "file_period"};
constexpr std::initializer_list<const char *> identifier_members{"position", "name", "matrix",
                                                                 "first_run_date", "last_run_date"};
constexpr std::initializer_list<const char *> totals_members{"identifier_count",
                                                             "transaction_records",
                                                             "matrix",
                                                             "resource_units_in_range_total",
                                                             "resource_types_left_out",
                                                             "resource_units_left_out",
                                                             "first_run_date",
                                                             "last_run_date"};
// One list for the months of an identifier and those of the totals.
constexpr std::initializer_list<const char *> month_members{"month", "runs", "abnormal_count"};

bool listed(std::initializer_list<const char *> keys, std::string_view name) {
  for (const char *k : keys)
    if (name == k) return true;
  return false;
}

// Those of `keys` that `from` has, as they are.
json pick(const json &from, std::initializer_list<const char *> keys) {
  // A key that is missing stays missing rather than becoming null, and a value that is not an
  // object gives an empty object.
  json to = json::object();
  if (!from.is_object()) return to;
  for (const char *key : keys)
    if (const auto it = from.find(key); it != from.end()) to[key] = *it;
  return to;
}

// `keys` of `from` and its "months", each month cut down to month_members.
json pick_with_months(const json &from, std::initializer_list<const char *> keys) {
  json to = pick(from, keys);
  if (!from.is_object()) return to;
  // "months" appears in the result only if the source has it as an array; an empty array stays an
  // empty array.
  if (const auto months = from.find("months"); months != from.end() && months->is_array()) {
    json &list = to["months"] = json::array();
    for (const json &m : *months) list.push_back(pick(m, month_members));
  }
  return to;
}

void check_version(const json &document) {
  if (!document.is_object()) throw std::invalid_argument("the report document is not an object");
  const auto version = document.find("schema_version");
  // The type is tested before get, which would throw the JSON library's own exception for a
  // string. A version written as 1.0 or "1" is refused; only the integer 1 passes.
  if (version == document.end() || !version->is_number_integer() ||
      version->get<long long>() != html_schema_version)
    throw std::invalid_argument("the report document is not of schema version " +
                                std::to_string(html_schema_version));
}

json page_view(const json &document) {
  check_version(document);
  json view = pick(document, top_members);
  if (const auto p = document.find("parameters"); p != document.end())
    view["parameters"] = pick(*p, parameter_members);
  // Created even when the document has no identifiers, so the page data holds an array in every
  // case, whereas "parameters" and "totals" are left out when absent.
  json &identifiers = view["identifiers"] = json::array();
  if (const auto ids = document.find("identifiers"); ids != document.end() && ids->is_array())
    for (const json &id : *ids) identifiers.push_back(pick_with_months(id, identifier_members));
  if (const auto t = document.find("totals"); t != document.end())
    view["totals"] = pick_with_months(*t, totals_members);
  return view;
}

}  // namespace

// Splits at the last slash: "identifiers/months/runs" has parent "identifiers/months" and name
// "runs", which month_members lists, so it is read. The shape tested here has to match what
// page_view picks, or a pruned document would give a different page.
bool html_page_reads(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? "" : path.substr(0, slash);
  const std::string_view name = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  if (parent.empty())
    return listed(top_members, name) || name == "parameters" || name == "identifiers" ||
           name == "totals";
  if (parent == "parameters") return listed(parameter_members, name);
  if (parent == "identifiers") return listed(identifier_members, name) || name == "months";
  if (parent == "totals") return listed(totals_members, name) || name == "months";
  if (parent == "identifiers/months" || parent == "totals/months")
    return listed(month_members, name);
  // Also reached below a member that is itself not read, so the answer for a nested path counts
  // only if its enclosing members were accepted first.
  return true;  // inside a member the page reads whole
}

namespace {

// The view as JSON text that can stand inside a <script> element.
std::string script_text(const json &view) {
  // Compact output with non-ASCII text left as UTF-8; the replace handler puts U+FFFD for invalid
  // bytes, where the default handler would throw.
  const std::string text = view.dump(-1, ' ', false, json::error_handler_t::replace);
  // These characters occur only inside JSON strings, where their escapes
  // mean the same; unescaped, "</script" or "<!--" would end or change the
  // element.
  std::string out;
  // Each escape turns one character into six, so a sixteenth is added as a first allowance; the
  // string still grows if more is needed.
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

std::string page_of(const std::string &data) {
  // One pass over the template: the inserted texts are never searched for
  // markers themselves.
  const std::string_view page = html_assets::page_html;
  std::string out;
  // Enough for the result when each marker stands in the template at most once.
  out.reserve(page.size() + html_assets::page_css.size() + html_assets::page_js.size() +
              html_assets::chart_js.size() + data.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t open = page.find("@@", at);
    // An opening "@@" without a closing one ends the loop, and the text from there on is copied
    // unchanged by the last append.
    const std::size_t close = open == std::string_view::npos ? open : page.find("@@", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = page.substr(open + 2, close - open - 2);
    std::string_view insert;
    if (name == "STYLE")
      insert = html_assets::page_css;
    else if (name == "SCRIPT")
      insert = html_assets::page_js;
    else if (name == "CHART_JS")
      insert = html_assets::chart_js;
    else if (name == "DATA")
      insert = data;
    else
      throw std::logic_error("html_page.html: unknown marker @@" + std::string(name) + "@@");
    out.append(page.substr(at, open - at));
    out.append(insert);
    // Continues behind the closing marker. In "a@@DATA@@b", open is 1 and close is 7, the name is
    // the 4 characters from 3, and the search resumes at 9, on "b".
    at = close + 2;
  }
  out.append(page.substr(at));
  return out;
}

}  // namespace

std::string html_page_data(const json &document) { return script_text(page_view(document)); }

std::string render_html(const json &document) { return page_of(html_page_data(document)); }

std::string render_html_of_page_members(const json &members) {
  // The version is still checked, so pruning must keep "schema_version"; html_page_reads accepts
  // it through top_members. Any other member left in goes into the page as it is.
  check_version(members);
  return page_of(script_text(members));
}

}  // namespace zacc::report_tool
