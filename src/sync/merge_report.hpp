#pragma once
// What a merge did to the entries of the local document, by entry name.

#include <string_view>
#include <utility>
#include <vector>

#include "data/model.hpp"
#include "data/record_view.hpp"

namespace vault_sync {

// Each list is sorted bytewise and holds a name at most once. Names are
// plaintext, so they are kept in wiping strings.
struct MergeReport {
  // In the merged entries, not in the local document's.
  std::vector<vault_data::Plaintext> added;
  // In both, holding another entry name or other properties after the merge
  // (a different edited time alone is no change).
  std::vector<vault_data::Plaintext> changed;
  // In the local document's entries, not in the merged ones.
  std::vector<vault_data::Plaintext> removed;
  // Changed on both sides since the logs parted: each side holds a change to
  // the name that the other side lacks. The later record won; the other stays
  // in the log. A conflict may also be added, changed, removed or none of
  // these (when the local version won).
  std::vector<vault_data::Plaintext> conflicts;
  // Of the changed ones, those that lost a URL list, a one-time-code secret,
  // tags or a custom field (vault_data::is_field_property) that they held:
  // mostly a change from a client that knows only the three properties, whose
  // versions before it the log still holds.
  std::vector<vault_data::Plaintext> fields_lost;
};

// The report of a merge of before (the local document's entries) into after
// (the merged ones), both as (name, entry) pairs in byte order of the names,
// each name once, where changed_locally and changed_remotely name the entries
// of the changes that only the local or only the remote log held, in any
// order and with repeats.
using EntryViews = std::vector<std::pair<std::string_view, const vault_data::EntryView*>>;
MergeReport report_of(const EntryViews& before, const EntryViews& after,
                      std::vector<std::string_view> changed_locally,
                      std::vector<std::string_view> changed_remotely);

}  // namespace vault_sync
