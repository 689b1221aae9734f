#include "data/document_view.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "data/document.hpp"
#include "data/errors.hpp"

namespace vault_data {

using vault_json::Element;

DocumentView::DocumentView(Element root) : root_(root) {
  if (const auto log = vault_json::member(root_, "log")) {
    for (const Element record : vault_json::elements(*log)) (void)log_action_from_json(record);
  }
}

std::vector<std::string> DocumentView::entry_names() const {
  std::vector<std::string> names;
  if (const auto entries = vault_json::member(root_, "entries")) {
    vault_json::for_each_member(*entries, [&names](std::string_view key, Element) {
      names.emplace_back(key);
    });
  }
  // The model keys its entries by name: ascending byte order, each key once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Entry DocumentView::get_entry(std::string_view entry_name) const {
  std::optional<Element> stored;
  if (const auto entries = vault_json::member(root_, "entries")) {
    // The last of duplicate keys is the one the model keeps.
    vault_json::for_each_member(*entries, [&](std::string_view key, Element entry) {
      if (key == entry_name) stored = entry;
    });
  }
  if (!stored) {
    throw EntryDoesNotExist(entry_name, vault_json::string_member(root_, "name"));
  }
  return entry_from_json(*stored);
}

std::vector<std::optional<Entry>> DocumentView::get_entries(
    const std::vector<std::string_view>& entry_names) const {
  // Keys are views into the parse: the index copies no entry text.
  std::unordered_map<std::string_view, Element> stored;
  if (const auto entries = vault_json::member(root_, "entries")) {
    // The last of duplicate keys is the one the model keeps.
    vault_json::for_each_member(*entries, [&](std::string_view key, Element entry) {
      stored.insert_or_assign(key, entry);
    });
  }
  std::vector<std::optional<Entry>> found;
  found.reserve(entry_names.size());
  for (const std::string_view name : entry_names) {
    const auto at = stored.find(name);
    if (at == stored.end()) {
      found.emplace_back();
    } else {
      found.emplace_back(entry_from_json(at->second));
    }
  }
  return found;
}

}  // namespace vault_data
