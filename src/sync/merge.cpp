/*
 * Three equalities, each built on the one before (content, change, whole record), so a field added
 * to the first counts in all; times count in none.
 */
#include "sync/merge.hpp"

namespace vault_sync {

using vault_data::EntryView;
using vault_data::LogRecordView;

bool same_content(const EntryView& a, const EntryView& b) {
  return a.name == b.name && a.properties == b.properties;
}

bool same_change(const LogRecordView& a, const LogRecordView& b) {
  return a.id == b.id && a.action == b.action && a.entry_name == b.entry_name &&
         same_content(a.entry, b.entry);
}

bool records_equal(const LogRecordView& a, const LogRecordView& b) {
  return same_change(a, b) && a.parent_id == b.parent_id;
}

}  // namespace vault_sync
