/*
 * Turns parsed elements into views of entries and log records, and views into owning model
 * objects. The readers walk an element's members once, set nested elements aside, and read those
 * after the walk. Properties and entries then pass through order_like_a_map, which gives them the
 * order and uniqueness the model's maps have. The owning copies rely on that order and are what to
 * keep once the parse is gone.
 */
#include "data/record_view.hpp"

#include <optional>

#include "data/errors.hpp"

namespace vault_data {

using vault_json::Element;

namespace {

// Clearing the vector keeps its capacity, so a view that is read into again need not allocate for
// as many properties.
void clear(EntryView& view) {
  view.name = {};
  view.edited = 0;
  view.properties.clear();
}

}  // namespace

void read_entry(Element element, EntryView& view) {
  clear(view);
  std::optional<Element> properties;
  vault_json::for_each_member(element, [&](std::string_view key, Element value) {
    if (key == "name") {
      view.name = vault_json::as_string(value);
    } else if (key == "edited") {
      view.edited = timestamp_from_text(vault_json::as_string(value));
    } else if (key == "properties") {
      // Only remembered here: if "properties" repeats, the last object replaces the earlier one
      // instead of being merged with it.
      properties = value;
    }
  });
  if (properties) {
    vault_json::for_each_member(*properties, [&view](std::string_view property, Element value) {
      view.properties.emplace_back(property, vault_json::as_string(value));
    });
    // Keys read as b=1, a=2, b=3 end as a=2, b=3: the stable sort keeps the two b in text order
    // and the later one stays.
    order_like_a_map(view.properties);
  }
}

void read_log_record(Element element, LogRecordView& view) {
  // Stays empty when the record has no "action", which matches none of the known texts and so is
  // refused below.
  std::string_view action;
  std::optional<Element> entry;
  view.id = view.parent_id = view.entry_name = {};
  view.t = 0;
  vault_json::for_each_member(element, [&](std::string_view key, Element value) {
    if (key == "action") {
      action = vault_json::as_string(value);
    } else if (key == "entry") {
      entry = value;
    } else if (key == "entry_name") {
      view.entry_name = vault_json::as_string(value);
    } else if (key == "id") {
      view.id = vault_json::as_string(value);
    } else if (key == "parent_id") {
      view.parent_id = vault_json::as_string(value);
    } else if (key == "t") {
      view.t = timestamp_from_text(vault_json::as_string(value));
    }
  });
  // A record of an unknown kind is refused rather than kept, so that nothing
  // but the three known actions is ever written back.
  const std::optional<LogAction> known = action_from_text(action);
  if (!known) throw DatabaseLoadError();
  view.action = *known;
  if (entry) {
    read_entry(*entry, view.entry);
  } else {
    // A reused view would otherwise still show the entry of the record read before.
    clear(view.entry);
  }
}

std::vector<LogRecordView> log_record_views(Element root) {
  const std::optional<Element> log = vault_json::member(root, "log");
  if (!log) return {};
  const std::vector<Element> records = vault_json::elements(*log);
  std::vector<LogRecordView> views(records.size());
  for (std::size_t index = 0; index < records.size(); ++index) {
    read_log_record(records[index], views[index]);
  }
  return views;
}

std::vector<std::pair<std::string_view, EntryView>> entry_views(Element root) {
  const std::optional<Element> entries = vault_json::member(root, "entries");
  if (!entries) return {};
  std::vector<std::pair<std::string_view, Element>> keyed;
  vault_json::for_each_member(*entries, [&keyed](std::string_view key, Element entry) {
    keyed.emplace_back(key, entry);
  });
  // Ordered before the entries are read, so one dropped for a repeated key is never read. The key
  // kept beside each view is the member's key, not the entry's "name".
  order_like_a_map(keyed);
  std::vector<std::pair<std::string_view, EntryView>> views(keyed.size());
  for (std::size_t index = 0; index < keyed.size(); ++index) {
    views[index].first = keyed[index].first;
    read_entry(keyed[index].second, views[index].second);
  }
  return views;
}

Entry owned_entry(const EntryView& view) {
  Entry entry;
  entry.name = view.name;
  entry.edited = view.edited;
  for (const auto& [property, value] : view.properties) {
    // The properties ascend, so each belongs at the end and the hint spares a search of the map.
    entry.properties.emplace_hint(entry.properties.end(), Plaintext(property), Plaintext(value));
  }
  return entry;
}

LogRecord owned_log_record(const LogRecordView& view) {
  LogRecord record;
  record.id = std::string(view.id);
  record.parent_id = std::string(view.parent_id);
  record.t = view.t;
  record.action = view.action;
  record.entry_name = view.entry_name;
  record.entry = owned_entry(view.entry);
  return record;
}

}  // namespace vault_data
