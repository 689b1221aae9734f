#pragma once
// Full descriptions of the model's values, every field included (t and edited
// too), so that tests compare records and databases exactly and a failure
// shows what differed.

#include <ostream>
#include <sstream>
#include <string>

#include "data/model.hpp"
#include "support/model/database.hpp"

namespace test_support {

inline void describe(std::ostream& out, const vault_data::Entry& entry) {
  out << "{name=" << entry.name << " edited=" << entry.edited;
  for (const auto& property : entry.properties) out << ' ' << property.first << '=' << property.second;
  out << '}';
}

inline void describe(std::ostream& out, const vault_data::LogRecord& record) {
  out << record.id << " parent=" << record.parent_id << " t=" << record.t
      << " action=" << vault_data::action_to_text(record.action)
      << " entry_name=" << record.entry_name << ' ';
  describe(out, record.entry);
}

inline void describe(std::ostream& out, const vault_data::Database& database) {
  out << "name=" << database.name << " edited=" << database.edited << '\n';
  for (const vault_data::LogRecord& record : database.log) {
    describe(out, record);
    out << '\n';
  }
  for (const auto& stored : database.entries) {
    out << "entry " << stored.first << ' ';
    describe(out, stored.second);
    out << '\n';
  }
}

template <class Value>
std::string describe(const Value& value) {
  std::ostringstream out;
  describe(out, value);
  return out.str();
}

}  // namespace test_support
