#include "calls/vault/password_ages.hpp"

#include <string_view>
#include <unordered_map>

#include "data/record_view.hpp"

namespace vault_calls {
namespace {

using vault_data::LogAction;
using vault_data::Timestamp;

std::string_view password_of(const vault_data::EntryView& entry) {
  for (const auto& [key, value] : entry.properties) {
    if (key == "password") return value;
  }
  return {};
}

struct PasswordSet {
  bool known = false;
  std::string_view password;
  Timestamp since = 0;
};

}  // namespace

std::vector<PasswordAge> password_ages(vault_json::Element root) {
  // Keyed by entry name; views into the parse.
  std::unordered_map<std::string_view, PasswordSet> last_set;
  const std::vector<vault_data::LogRecordView> records = vault_data::log_record_views(root);
  for (std::size_t index = 0; index < records.size(); ++index) {
    const vault_data::LogRecordView& record = records[index];
    // A removal keeps the time: the same password added again is no new one.
    if (record.action == LogAction::REMOVE) continue;
    const std::string_view password = password_of(record.entry);
    PasswordSet& set = last_set[record.entry_name];
    if (set.known && set.password == password) continue;
    set = {true, password, record.t};
    // A rename writes the REMOVE of the old name just before the ADD of the new one.
    if (record.action == LogAction::ADD && index > 0) {
      const vault_data::LogRecordView& before = records[index - 1];
      if (before.action == LogAction::REMOVE && password_of(before.entry) == password) {
        const auto renamed = last_set.find(before.entry_name);
        if (renamed != last_set.end() && renamed->second.password == password) {
          set.since = renamed->second.since;
        }
      }
    }
  }
  std::vector<PasswordAge> ages;
  for (const auto& [name, entry] : vault_data::entry_views(root)) {
    const std::string_view password = password_of(entry);
    const auto found = last_set.find(name);
    const bool logged = found != last_set.end() && found->second.password == password;
    ages.push_back({vault_data::Plaintext(name.data(), name.size()),
                    vault_data::Plaintext(password.data(), password.size()),
                    logged ? found->second.since : entry.edited});
  }
  return ages;
}

}  // namespace vault_calls
