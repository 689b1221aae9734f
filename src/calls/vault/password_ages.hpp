#pragma once
// When each entry's password was last set, from one pass over the log: the
// audit's answer to "how old is this password", where an edit of the
// username or notes leaves the password's age as it was.

#include <vector>

#include "data/model.hpp"
#include "json/reader.hpp"

namespace vault_calls {

struct PasswordAge {
  vault_data::Plaintext name;
  vault_data::Plaintext password;
  // The time of the record that set this password: the first of the records
  // since which the entry's password has been the one it holds now. A
  // rename (a REMOVE and then an ADD of the same password) keeps it; the
  // entry's own edited time when the log does not hold its password.
  vault_data::Timestamp set = 0;
};

// Every entry of the document under root, in name order.
std::vector<PasswordAge> password_ages(vault_json::Element root);

}  // namespace vault_calls
