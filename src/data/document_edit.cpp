/*
 * Keeps a loaded document as parsed elements and lays changes over it. Set entries hide loaded
 * ones of the same name, removed names hide loaded ones too, and new log records follow the loaded
 * ones. Each change checks the name first, then makes its record, then adjusts the overlay; the
 * loaded lists stay untouched after construction.
 */
#include "data/document_edit.hpp"

#include <algorithm>

#include "data/document.hpp"
#include "data/errors.hpp"

namespace vault_data {

using vault_json::Element;

// A missing "entries" or "log" member is taken as empty. The loaded entries must end up sorted
// with unique keys, because loaded_entry does a binary search on them and write merges them with
// the set entries.
DocumentEdit::DocumentEdit(Element root) {
  if (const auto entries = vault_json::member(root, "entries")) {
    vault_json::for_each_member(*entries, [this](std::string_view key, Element entry) {
      loaded_entries_.emplace_back(key, entry);
    });
    // The model keeps its entries by key, the last of duplicate keys.
    order_like_a_map(loaded_entries_);
  }
  name_ = vault_json::string_member(root, "name");
  edited_ = timestamp_from_text(vault_json::string_member(root, "edited"));
  if (const auto log = vault_json::member(root, "log")) {
    loaded_log_ = vault_json::elements(*log);
    for (const Element record : loaded_log_) {
      (void)log_action_from_json(record);
      // The greatest time is tracked rather than the last, as records need not be in time order.
      const Timestamp t = timestamp_from_text(vault_json::string_member(record, "t"));
      newest_record_ = std::max(newest_record_.value_or(t), t);
    }
  }
}

// Nothing is sorted or checked here: entries out of byte order would break both the lookup and the
// merge in write.
DocumentEdit::DocumentEdit(Element root, std::vector<LoadedEntry> entries, std::vector<Element> log,
                           std::optional<Timestamp> newest_record)
    : name_(vault_json::string_member(root, "name")),
      edited_(timestamp_from_text(vault_json::string_member(root, "edited"))),
      newest_record_(newest_record),
      loaded_entries_(std::move(entries)),
      loaded_log_(std::move(log)) {}

// Returns nullptr both for a name that was never loaded and for one a change has hidden, so
// callers must look in set_entries_ themselves.
const DocumentEdit::LoadedEntry* DocumentEdit::loaded_entry(std::string_view entry_name) const {
  if (set_entries_.count(entry_name) != 0 || removed_.count(entry_name) != 0) return nullptr;
  const auto found = std::lower_bound(
      loaded_entries_.begin(), loaded_entries_.end(), LoadedEntry(entry_name, Element()),
      [](const LoadedEntry& a, const LoadedEntry& b) { return a.first < b.first; });
  // The search stops at the first key not less than the name: looking for "b" among "a" and "c"
  // lands on "c", hence the equality test.
  return found != loaded_entries_.end() && found->first == entry_name ? &*found : nullptr;
}

bool DocumentEdit::has_entry(std::string_view entry_name) const {
  return set_entries_.count(entry_name) != 0 || loaded_entry(entry_name) != nullptr;
}

Entry DocumentEdit::get_entry(std::string_view entry_name) const {
  if (const auto set = set_entries_.find(entry_name); set != set_entries_.end()) return set->second;
  const LoadedEntry* loaded = loaded_entry(entry_name);
  if (loaded == nullptr) throw EntryDoesNotExist(entry_name, name_);
  return entry_from_json(loaded->second);
}

std::optional<Entry> DocumentEdit::logged_entry(std::string_view record_id,
                                                std::string_view entry_name) const {
  // The last record of the id counts, as in the model's log the last one found would.
  for (auto record = appended_log_.rbegin(); record != appended_log_.rend(); ++record) {
    if (record->id == record_id && record->entry_name == entry_name) return record->entry;
  }
  // Loaded records are older than appended ones, so they are searched second, also from the back.
  for (auto record = loaded_log_.rbegin(); record != loaded_log_.rend(); ++record) {
    if (vault_json::string_member(*record, "id") == record_id &&
        vault_json::string_member(*record, "entry_name") == entry_name) {
      return log_record_from_json(*record).entry;
    }
  }
  return std::nullopt;
}

// The id becomes the parent of the next record; the first record of an empty log gets an empty
// parent.
std::string DocumentEdit::last_log_id() const {
  if (!appended_log_.empty()) return appended_log_.back().id;
  if (loaded_log_.empty()) return std::string();
  return std::string(vault_json::string_member(loaded_log_.back(), "id"));
}

// Moves edited_ and newest_record_ as well as building the record, so call it only once the change
// is known to be allowed. The caller must append the result, or the next record would not have it
// as parent. With the newest record at 1000 and the clock stuck at 900, two changes are stamped
// 1010 and 1020.
LogRecord DocumentEdit::record_of(LogAction action, Plaintext entry_name, Entry entry,
                                  const Clock& clock) {
  LogRecord record = make_log_record(last_log_id(), action, std::move(entry_name), std::move(entry),
                                     clock, newest_record_);
  newest_record_ = record.t;
  // The document is edited no earlier than its newest change.
  edited_ = std::max(clock_now(clock), record.t);
  return record;
}

void DocumentEdit::add_entry(Entry entry, const Clock& clock) {
  if (has_entry(entry.name)) throw EntryAlreadyExists(entry.name, name_);
  appended_log_.push_back(record_of(LogAction::ADD, entry.name, entry, clock));
  // Once the name is set again it no longer counts as removed; otherwise a later look at removed_
  // would contradict set_entries_.
  if (const auto removed = removed_.find(entry.name); removed != removed_.end()) removed_.erase(removed);
  Plaintext key = entry.name;
  set_entries_.insert_or_assign(std::move(key), std::move(entry));
}

void DocumentEdit::update_entry(Entry entry, const Clock& clock) {
  if (!has_entry(entry.name)) throw EntryDoesNotExist(entry.name, name_);
  appended_log_.push_back(record_of(LogAction::UPDATE, entry.name, entry, clock));
  // Replaced whole: properties the old entry had and this one lacks are gone.
  Plaintext key = entry.name;
  // Inserts when the entry was only loaded so far, and assigns when an earlier change had already
  // set it.
  set_entries_.insert_or_assign(std::move(key), std::move(entry));
}

void DocumentEdit::remove_entry(std::string_view entry_name, const Clock& clock) {
  // Also serves as the existence check, by throwing, and must run before the overlay changes or
  // the last content would be out of reach.
  Entry last = get_entry(entry_name);
  appended_log_.push_back(record_of(LogAction::REMOVE, Plaintext(entry_name), std::move(last), clock));
  if (const auto set = set_entries_.find(entry_name); set != set_entries_.end()) set_entries_.erase(set);
  // The name is added even if it was never loaded; that hides nothing, since write tests only
  // loaded keys against removed_.
  removed_.emplace(entry_name.data(), entry_name.size());
}

}  // namespace vault_data
