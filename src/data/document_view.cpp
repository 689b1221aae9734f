#include "data/document_view.hpp"

#include <algorithm>
#include <optional>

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

}  // namespace vault_data
