#include "sync/merge_report.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "data/entry_fields.hpp"
#include "sync/merge.hpp"

namespace vault_sync {

namespace {

// std::set_intersection needs sorted input, and a name repeated in both lists would come out
// repeated.
void sort_unique(std::vector<std::string_view>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

std::string_view name_of(const EntryViews::value_type& named) { return named.first; }
const vault_data::EntryView& entry_of(const EntryViews::value_type& named) { return *named.second; }

// Whether after lacks a field property that before holds. Both keep their
// properties in byte order of the names, so one walk through both tells.
bool lost_a_field(const vault_data::EntryView& before, const vault_data::EntryView& after) {
  auto kept = after.properties.begin();
  for (const auto& [name, value] : before.properties) {
    if (!vault_data::is_field_property(name)) continue;
    while (kept != after.properties.end() && kept->first < name) ++kept;
    if (kept == after.properties.end() || kept->first != name) return true;
  }
  return false;
}

}  // namespace

// Both are in byte order of their names, so one walk through both tells what
// was added, changed and removed.
MergeReport report_of(const EntryViews& before, const EntryViews& after,
                      std::vector<std::string_view> changed_locally,
                      std::vector<std::string_view> changed_remotely) {
  MergeReport report;
  auto old_entry = before.begin();
  auto new_entry = after.begin();
  while (old_entry != before.end() || new_entry != after.end()) {
    if (new_entry == after.end() ||
        (old_entry != before.end() && name_of(*old_entry) < name_of(*new_entry))) {
      report.removed.emplace_back(name_of(*old_entry));
      ++old_entry;
    } else if (old_entry == before.end() || name_of(*new_entry) < name_of(*old_entry)) {
      report.added.emplace_back(name_of(*new_entry));
      ++new_entry;
    } else {
      if (!same_content(entry_of(*old_entry), entry_of(*new_entry))) {
        report.changed.emplace_back(name_of(*new_entry));
        if (lost_a_field(entry_of(*old_entry), entry_of(*new_entry))) {
          report.fields_lost.emplace_back(name_of(*new_entry));
        }
      }
      ++old_entry;
      ++new_entry;
    }
  }
  sort_unique(changed_locally);
  sort_unique(changed_remotely);
  std::vector<std::string_view> both;
  std::set_intersection(changed_locally.begin(), changed_locally.end(), changed_remotely.begin(),
                        changed_remotely.end(), std::back_inserter(both));
  report.conflicts.assign(both.begin(), both.end());
  return report;
}

}  // namespace vault_sync
