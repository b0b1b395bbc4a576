#include "usage_table.h"

#include <algorithm>
#include <cstddef>

#include "zacc/format/identifier_kinds.h"

namespace zacc::acct {

namespace {

using index = std::size_t;

struct node {
  row_kind kind = row_kind::group;
  std::vector<std::string> keys;
  std::vector<double> values;
  std::vector<node> children;
};

class table_builder {
 public:
  table_builder(const usage::result &result, const usage::request &asked,
                const table_request &request)
      : groups_(result.groups), asked_(asked), request_(request) {
    columns_ = request.fields;
    sort_column_ = columns_.size();
    if (request.sort) {
      const auto at = std::find(columns_.begin(), columns_.end(), request.sort);
      sort_column_ = static_cast<index>(at - columns_.begin());
      if (at == columns_.end()) columns_.push_back(request.sort);
    }
    depth_ = asked.kinds.size() + (asked.per != usage::period_kind::none ? 1 : 0);
  }

  usage_table build() {
    usage_table table;
    if (asked_.per != usage::period_kind::none)
      table.key_columns.emplace_back(usage::period_name(asked_.per));
    for (std::int64_t k : asked_.kinds)
      table.key_columns.emplace_back(format::identifier_kind_of(k).option);
    table.fields = request_.fields;
    node root;
    root.kind = row_kind::total;
    root.keys.assign(depth_, std::string());
    root.children = nodes(0, 0, groups_.size(), root.keys);
    order(root.children, 0, root.keys);
    root.values = fold(root.children);
    flatten(root, table.rows);
    return table;
  }

 private:
  // Level `level` of the key: the period first when there is one.
  bool same_at(index level, const usage::group &a, const usage::group &b) const {
    if (asked_.per != usage::period_kind::none) {
      if (level == 0) return a.when == b.when;
      --level;
    }
    return a.name_words[level] == b.name_words[level];
  }
  std::string key_text(index level, const usage::group &g) const {
    if (asked_.per != usage::period_kind::none) {
      if (level == 0) return usage::period_text(asked_.per, g.when);
      --level;
    }
    return g.names[level];
  }

  double value_of(const usage_field &f, const usage::figures &figures) const {
    const double v = f.value(figures);
    return f.kind == value_kind::seconds ? v / request_.seconds_per_unit : v;
  }

  // The nodes of groups [begin, end), which share the key to `level`.
  std::vector<node> nodes(index level, index begin, index end,
                          const std::vector<std::string> &prefix) {
    std::vector<node> out;
    for (index at = begin; at < end;) {
      index next = at + 1;
      while (next < end && same_at(level, groups_[at], groups_[next])) ++next;
      node n;
      n.keys = prefix;
      n.keys[level] = key_text(level, groups_[at]);
      if (level + 1 == depth_) {
        // Groups are unique by their whole key.
        for (const usage_field *f : columns_) n.values.push_back(value_of(*f, groups_[at].totals));
      } else {
        n.kind = row_kind::subtotal;
        n.children = nodes(level + 1, at, next, n.keys);
        order(n.children, level + 1, n.keys);
        n.values = fold(n.children);
      }
      out.push_back(std::move(n));
      at = next;
    }
    return out;
  }

  // Siblings in the order asked for, and the rows beyond --top as one.
  void order(std::vector<node> &siblings, index level,
             const std::vector<std::string> &prefix) const {
    if (request_.sort) {
      const index c = sort_column_;
      const bool down = request_.descending;
      std::stable_sort(siblings.begin(), siblings.end(), [c, down](const node &a, const node &b) {
        return down ? a.values[c] > b.values[c] : a.values[c] < b.values[c];
      });
    }
    if (request_.top > 0 && level + 1 == depth_ &&
        siblings.size() > static_cast<index>(request_.top)) {
      node rest;
      rest.kind = row_kind::others;
      rest.keys = prefix;
      rest.children.assign(std::make_move_iterator(siblings.begin() + request_.top),
                           std::make_move_iterator(siblings.end()));
      rest.values = fold(rest.children);
      rest.children.clear();
      siblings.resize(static_cast<index>(request_.top));
      siblings.push_back(std::move(rest));
    }
  }

  std::vector<double> fold(const std::vector<node> &rows) const {
    std::vector<double> values(columns_.size(), 0.0);
    for (index c = 0; c < columns_.size(); ++c) {
      double &v = values[c];
      for (const node &r : rows) {
        const double x = r.values[c];
        switch (columns_[c]->fold) {
          case fold_rule::sum: v += x; break;
          case fold_rule::earliest:
            if (x != 0.0 && (v == 0.0 || x < v)) v = x;
            break;
          case fold_rule::latest:
            if (x > v) v = x;
            break;
        }
      }
    }
    return values;
  }

  static void flatten(node &n, std::vector<usage_row> &rows) {
    for (node &child : n.children) flatten(child, rows);
    rows.push_back({n.kind, std::move(n.keys), std::move(n.values)});
  }

  const std::vector<usage::group> &groups_;
  const usage::request &asked_;
  const table_request &request_;
  std::vector<const usage_field *> columns_;
  index sort_column_ = 0;
  index depth_ = 0;
};

}  // namespace

std::string_view row_kind_name(row_kind kind) {
  switch (kind) {
    case row_kind::group: return "group";
    case row_kind::others: return "others";
    case row_kind::subtotal: return "subtotal";
    case row_kind::total: return "total";
  }
  return "group";
}

usage_table build_usage_table(const usage::result &result, const usage::request &asked,
                              const table_request &request) {
  return table_builder(result, asked, request).build();
}

}  // namespace zacc::acct
