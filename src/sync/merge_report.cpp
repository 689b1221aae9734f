#include "sync/merge_report.hpp"

#include <algorithm>
#include <iterator>

#include "sync/merge.hpp"

namespace vault_sync {

namespace {

void sort_unique(std::vector<std::string_view>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

MergeReport report_of(const vault_data::Entries& before, const vault_data::Entries& after,
                      std::vector<std::string_view> changed_locally,
                      std::vector<std::string_view> changed_remotely) {
  MergeReport report;
  // Both maps are in byte order of their names: one walk through both.
  auto old_entry = before.begin();
  auto new_entry = after.begin();
  while (old_entry != before.end() || new_entry != after.end()) {
    if (new_entry == after.end() ||
        (old_entry != before.end() && old_entry->first.view() < new_entry->first.view())) {
      report.removed.push_back(old_entry->first);
      ++old_entry;
    } else if (old_entry == before.end() || new_entry->first.view() < old_entry->first.view()) {
      report.added.push_back(new_entry->first);
      ++new_entry;
    } else {
      if (!same_content(old_entry->second, new_entry->second)) {
        report.changed.push_back(new_entry->first);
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
