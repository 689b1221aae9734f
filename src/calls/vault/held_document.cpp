#include "calls/vault/held_document.hpp"

#include <algorithm>
#include <utility>

#include "data/errors.hpp"
#include "data/record_view.hpp"

namespace vault_calls {

using vault_json::Element;


bool FileMark::same_as(const FileMark& other) const noexcept {
  const vault_storage::FileStatus& a = status;
  const vault_storage::FileStatus& b = other.status;
  return a.kind == b.kind && a.size == b.size && a.device == b.device && a.file == b.file &&
         a.written == b.written && header == other.header;
}

FileMark mark_of(const vault_storage::SealedFile& file) {
  vault_storage::FileStatus status = file.status();
  return {status, file.read_sealed_header()};
}

FileMark mark_of(const vault_storage::SealedFile& file, const vault_storage::LockedSealedFile& locked) {
  vault_storage::FileStatus status = file.status();
  return {status, locked.read_sealed_header()};
}

HeldDocument::HeldDocument(vault_json::ParsedText parsed, std::size_t text_size)
    : parsed_(std::move(parsed)), text_size_(text_size) {
  const Element root = parsed_.root();
  if (const auto stored = vault_json::member(root, "entries")) {
    vault_json::for_each_member(*stored, [this](std::string_view key, Element entry) {
      entries_.emplace_back(key, entry);
    });
    vault_data::order_like_a_map(entries_);
  }
  // The entries' names come first, so that an entry's group is found by its
  // place and the lookups of the log pass compare with names just read.
  group_by_name_.reserve(entries_.size());
  groups_.resize(entries_.size());
  for (std::uint32_t at = 0; at < entries_.size(); ++at) group_by_name_.emplace(entries_[at].first, at);
  const auto log = vault_json::member(root, "log");
  if (!log) return;
  log_ = vault_json::elements(*log);
  // One pass reads each record's action (an unknown one is refused, as the
  // model refuses it), entry name and time; a second puts each record in
  // its name's group.
  std::vector<std::uint32_t> group_of(log_.size());
  for (std::size_t at = 0; at < log_.size(); ++at) {
    std::string_view action;
    std::string_view entry_name;
    std::string_view time;
    vault_json::for_each_member(log_[at], [&](std::string_view key, Element value) {
      if (key == "action") {
        action = vault_json::as_string(value);
      } else if (key == "entry_name") {
        entry_name = vault_json::as_string(value);
      } else if (key == "t") {
        time = vault_json::as_string(value);
      }
    });
    if (!vault_data::action_from_text(action)) throw vault_data::DatabaseLoadError();
    const vault_data::Timestamp t = vault_data::timestamp_from_text(time);
    newest_record_ = std::max(newest_record_.value_or(t), t);
    const auto [found, added] =
        group_by_name_.try_emplace(entry_name, static_cast<std::uint32_t>(groups_.size()));
    if (added) groups_.emplace_back();
    NameRecords& group = groups_[found->second];
    group.newest = group.count == 0 ? t : std::max(group.newest, t);
    ++group.count;
    group_of[at] = found->second;
  }
  std::uint32_t first = 0;
  for (NameRecords& group : groups_) {
    group.first = first;
    first += group.count;
    group.count = 0;  // counted again as the records are placed
  }
  record_order_.resize(log_.size());
  for (std::size_t at = 0; at < log_.size(); ++at) {
    NameRecords& group = groups_[group_of[at]];
    record_order_[group.first + group.count++] = static_cast<std::uint32_t>(at);
  }
}

std::optional<vault_data::Timestamp> HeldDocument::newest_of_entry(std::size_t place) const noexcept {
  const NameRecords& group = groups_[place];
  if (group.count == 0) return std::nullopt;
  return group.newest;
}

std::unique_ptr<HeldDocument> HeldDocument::index(vault_json::ParsedText parsed, std::size_t text_size) {
  return std::unique_ptr<HeldDocument>(new HeldDocument(std::move(parsed), text_size));
}

std::shared_ptr<const HeldDocument> HeldDocument::marked(std::unique_ptr<HeldDocument> document,
                                                         FileMark mark) {
  document->mark_ = std::move(mark);
  // Held as const, but not a const object: parser_of_last may change it.
  return std::shared_ptr<const HeldDocument>(std::move(document));
}

std::shared_ptr<const HeldDocument> HeldDocument::make(FileMark mark, vault_json::ParsedText parsed,
                                                       std::size_t text_size) {
  return marked(index(std::move(parsed), text_size), std::move(mark));
}

std::optional<vault_json::PreparedParser> HeldDocument::parser_of_last(
    std::shared_ptr<const HeldDocument> last) noexcept {
  // With the only holder's copy here, no other thread can take one.
  if (!last || last.use_count() != 1) return std::nullopt;
  auto& owned = const_cast<HeldDocument&>(*last);
  return std::move(owned.parsed_).give_up_parser();
}

std::optional<Element> HeldDocument::entry(std::string_view entry_name) const {
  const auto found = std::lower_bound(
      entries_.begin(), entries_.end(), entry_name,
      [](const KeyedEntry& entry, std::string_view name) { return entry.first < name; });
  if (found == entries_.end() || found->first != entry_name) return std::nullopt;
  return found->second;
}

std::vector<Element> HeldDocument::records_of(std::string_view entry_name) const {
  std::vector<Element> records;
  const auto found = group_by_name_.find(entry_name);
  if (found == group_by_name_.end()) return records;
  const NameRecords& group = groups_[found->second];
  records.reserve(group.count);
  for (std::uint32_t at = group.first; at < group.first + group.count; ++at) {
    records.push_back(log_[record_order_[at]]);
  }
  return records;
}

}  // namespace vault_calls
