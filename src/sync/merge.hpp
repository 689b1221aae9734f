#pragma once
// What a merge compares of records read from parsed text: whether two stand
// for the same change, and whether two are the same record.

#include "data/record_view.hpp"

namespace vault_sync {

// Equal in name and properties: an entry's edited says when, not what.
bool same_content(const vault_data::EntryView& a, const vault_data::EntryView& b);

// The same change: equal in id, action, entry name and entry content; the link
// (parent_id) and the times may differ.
bool same_change(const vault_data::LogRecordView& a, const vault_data::LogRecordView& b);

// Equal in everything but the record's t and the entry's edited.
bool records_equal(const vault_data::LogRecordView& a, const vault_data::LogRecordView& b);

}  // namespace vault_sync
