#pragma once
// A document changed by the entry calls without building the whole model:
// the entries and log records it was loaded with stay in the parsed text and
// are only read again when the document is written; entries set by a change
// and the records it appends are held as the model holds them. It writes the
// same text as the Database that database_from_json would build, after the
// same changes.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/document_writer.hpp"
#include "data/model.hpp"
#include "data/record_view.hpp"
#include "json/reader.hpp"

namespace vault_data {

class DocumentEdit {
 public:
  using LoadedEntry = std::pair<std::string_view, vault_json::Element>;

  // Throws DatabaseLoadError wherever database_from_json would: for a log
  // record whose action is unknown. root must outlive the edit.
  explicit DocumentEdit(vault_json::Element root);
  // The same from what a reader of root already took from it, without a
  // pass of its own: its entries as the model keeps them (by key, the last
  // of repeated keys), its log records, all of known actions, and the
  // greatest time among them.
  DocumentEdit(vault_json::Element root, std::vector<LoadedEntry> entries,
               std::vector<vault_json::Element> log, std::optional<Timestamp> newest_record);

  // Database::add_entry: throws EntryAlreadyExists; appends ADD.
  void add_entry(Entry entry, const Clock& clock);
  // Database::update_entry: throws EntryDoesNotExist; appends UPDATE.
  void update_entry(Entry entry, const Clock& clock);
  // Database::remove_entry: throws EntryDoesNotExist; appends REMOVE with the
  // entry's last content.
  void remove_entry(std::string_view entry_name, const Clock& clock);
  // Database::get_entry: throws EntryDoesNotExist.
  Entry get_entry(std::string_view entry_name) const;
  bool has_entry(std::string_view entry_name) const;
  // The document's name, as errors name it.
  std::string_view name() const noexcept { return name_; }

  // The entry of the log record with this id and entry name, or nullopt.
  std::optional<Entry> logged_entry(std::string_view record_id, std::string_view entry_name) const;

  // The document's text, as write_database writes the model's.
  template <class Out>
  void write(Out& out) const;

 private:
  std::string last_log_id() const;
  // The record of a change, stamped after the newest record of the document.
  LogRecord record_of(LogAction action, Plaintext entry_name, Entry entry, const Clock& clock);
  // The loaded entry of the name, unless a change removed or set it.
  const LoadedEntry* loaded_entry(std::string_view entry_name) const;

  std::string_view name_;
  Timestamp edited_ = 0;
  std::optional<Timestamp> newest_record_;  // the greatest t of the log
  std::vector<LoadedEntry> loaded_entries_;  // by key, each once: the last in the text
  Entries set_entries_;  // set by a change, over the loaded ones
  std::set<Plaintext, TextOrder> removed_;  // loaded names a change removed (and did not set again)
  std::vector<vault_json::Element> loaded_log_;
  std::vector<LogRecord> appended_log_;
};

template <class Out>
void DocumentEdit::write(Out& out) const {
  const auto for_each_entry = [this](auto visit) {
    // The loaded keys and the set ones, merged in byte order; a set entry
    // stands for a loaded one of its key.
    EntryView view;
    auto set = set_entries_.begin();
    for (const auto& [key, element] : loaded_entries_) {
      for (; set != set_entries_.end() && std::string_view(set->first) < key; ++set) {
        visit(set->first, set->second);
      }
      if (set != set_entries_.end() && set->first == key) {
        visit(set->first, set->second);
        ++set;
        continue;
      }
      if (removed_.count(key) != 0) continue;
      read_entry(element, view);
      visit(key, view);
    }
    for (; set != set_entries_.end(); ++set) visit(set->first, set->second);
  };
  const auto for_each_record = [this](auto visit) {
    LogRecordView view;
    for (const vault_json::Element record : loaded_log_) {
      read_log_record(record, view);
      visit(view);
    }
    for (const LogRecord& record : appended_log_) visit(record);
  };
  write_document(edited_, for_each_entry, for_each_record, name_, out);
}

}  // namespace vault_data
