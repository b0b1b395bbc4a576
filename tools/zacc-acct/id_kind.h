// The identifier kinds by which the tool groups records, named as on the
// command line, with the record field of each.
#ifndef ZACC_ACCT_ID_KIND_H
#define ZACC_ACCT_ID_KIND_H

#include <array>
#include <string_view>

#include "accounting/record_layout.h"

namespace zacc::acct {

enum class id_kind { logon, account, project, project_name, user };

struct id_kind_info {
  id_kind kind;
  std::string_view option;  // as written after --by
  accounting::full_field field;
};

inline constexpr std::array<id_kind_info, 5> id_kinds{{
    {id_kind::logon, "logon", accounting::f_logon_id},
    {id_kind::account, "account", accounting::f_account_no},
    {id_kind::project, "project", accounting::f_project_id},
    {id_kind::project_name, "project-name", accounting::f_project_name},
    {id_kind::user, "user", accounting::f_user_name},
}};

constexpr const id_kind_info &info_of(id_kind k) { return id_kinds[static_cast<std::size_t>(k)]; }

}  // namespace zacc::acct

#endif
