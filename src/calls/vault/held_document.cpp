#include "calls/vault/held_document.hpp"

#include <algorithm>
#include <utility>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "data/record_view.hpp"
#include "storage/side_by_side.hpp"

namespace vault_calls {

using vault_json::Element;

namespace {

// From how many log records the first pass of the index takes two threads:
// below, starting one costs more than it saves.
constexpr std::size_t records_read_on_two_threads = 16 * 1024;

}  // namespace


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

HeldDocument::HeldDocument(vault_json::ParsedText parsed, std::size_t text_size, LogGroups groups)
    : parsed_(std::move(parsed)), text_size_(text_size) {
  const Element root = parsed_.root();
  if (const auto stored = vault_json::member(root, "entries")) {
    vault_json::for_each_member(*stored, [this](std::string_view key, Element entry) {
      entries_.emplace_back(key, entry);
    });
    vault_data::order_like_a_map(entries_);
  }
  if (const auto log = vault_json::member(root, "log")) log_ = vault_json::elements(*log);
  if (groups == LogGroups::now) {
    // No other thread has the document yet.
    group_log();
    grouped_.store(true, std::memory_order_release);
  } else {
    // The groups' pass checks each action; without it, only the actions are read.
    for (const Element record : log_) vault_data::log_action_from_json(record);
  }
}

const HeldDocument::NameGroups& HeldDocument::groups() const {
  if (!grouped_.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> hold(grouping_);
    if (!grouped_.load(std::memory_order_relaxed)) {
      group_log();
      grouped_.store(true, std::memory_order_release);
    }
  }
  return *names_;
}

void HeldDocument::group_log() const {
  NameGroups& names = names_.emplace(entries_);
  // One pass reads each record's action, entry name and time, a second puts
  // each record in its name's group. A long log's first pass goes on two
  // threads, as it waits on memory more than it computes.
  std::vector<std::uint32_t> group_of(log_.size());
  const std::size_t half = log_.size() >= records_read_on_two_threads ? log_.size() / 2 : log_.size();
  if (half < log_.size()) {
    NameGroups later(entries_);
    vault_storage::side_by_side(
        [&] { later.read(log_, half, log_.size(), group_of.data() + half); },
        [&] { names.read(log_, 0, half, group_of.data()); });
    names.take(later, group_of.data() + half, log_.size() - half);
  } else {
    names.read(log_, 0, log_.size(), group_of.data());
  }
  std::uint32_t first = 0;
  for (NameRecords& group : names.groups) {
    group.first = first;
    first += group.count;
    group.count = 0;  // counted again as the records are placed
  }
  record_order_.resize(log_.size());
  for (std::size_t at = 0; at < log_.size(); ++at) {
    NameRecords& group = names.groups[group_of[at]];
    record_order_[group.first + group.count++] = static_cast<std::uint32_t>(at);
  }
}

HeldDocument::NameGroups::NameGroups(const std::vector<KeyedEntry>& entries) {
  // The entries' names come first, so that an entry's group is found by its
  // place and the log's lookups compare with names read once.
  by_name.reserve(entries.size());
  groups.resize(entries.size());
  for (std::uint32_t at = 0; at < entries.size(); ++at) by_name.emplace(entries[at].first, at);
}

void HeldDocument::NameGroups::read(const std::vector<Element>& log, std::size_t begin, std::size_t end,
                                    std::uint32_t* group_of) {
  for (std::size_t at = begin; at < end; ++at) {
    std::string_view action;
    std::string_view entry_name;
    std::string_view time;
    vault_json::for_each_member(log[at], [&](std::string_view key, Element value) {
      if (key == "action") {
        action = vault_json::as_string(value);
      } else if (key == "entry_name") {
        entry_name = vault_json::as_string(value);
      } else if (key == "t") {
        time = vault_json::as_string(value);
      }
    });
    // A record of an unknown action is refused, as the model refuses it.
    if (!vault_data::action_from_text(action)) throw vault_data::DatabaseLoadError();
    const vault_data::Timestamp t = vault_data::timestamp_from_text(time);
    newest = std::max(newest.value_or(t), t);
    const auto [found, added] = by_name.try_emplace(entry_name, static_cast<std::uint32_t>(groups.size()));
    if (added) groups.emplace_back();
    NameRecords& group = groups[found->second];
    group.newest = group.count == 0 ? t : std::max(group.newest, t);
    ++group.count;
    group_of[at - begin] = found->second;
  }
}

void HeldDocument::NameGroups::take(const NameGroups& later, std::uint32_t* group_of, std::size_t count) {
  std::vector<std::uint32_t> mine(later.groups.size());
  for (const auto& [name, theirs] : later.by_name) {
    const auto [found, added] = by_name.try_emplace(name, static_cast<std::uint32_t>(groups.size()));
    if (added) groups.emplace_back();
    mine[theirs] = found->second;
  }
  for (std::size_t at = 0; at < later.groups.size(); ++at) {
    const NameRecords& theirs = later.groups[at];
    if (theirs.count == 0) continue;
    NameRecords& group = groups[mine[at]];
    group.newest = group.count == 0 ? theirs.newest : std::max(group.newest, theirs.newest);
    group.count += theirs.count;
  }
  if (later.newest) newest = std::max(newest.value_or(*later.newest), *later.newest);
  for (std::size_t at = 0; at < count; ++at) group_of[at] = mine[group_of[at]];
}

std::optional<vault_data::Timestamp> HeldDocument::newest_of_entry(std::size_t place) const {
  const NameRecords& group = groups().groups[place];
  if (group.count == 0) return std::nullopt;
  return group.newest;
}

std::unique_ptr<HeldDocument> HeldDocument::index(vault_json::ParsedText parsed, std::size_t text_size,
                                                  LogGroups groups) {
  return std::unique_ptr<HeldDocument>(new HeldDocument(std::move(parsed), text_size, groups));
}

std::shared_ptr<const HeldDocument> HeldDocument::marked(std::unique_ptr<HeldDocument> document,
                                                         FileMark mark) {
  document->mark_ = std::move(mark);
  // Held as const, but not a const object: parser_of_last may change it.
  return std::shared_ptr<const HeldDocument>(std::move(document));
}

std::shared_ptr<const HeldDocument> HeldDocument::make(FileMark mark, vault_json::ParsedText parsed,
                                                       std::size_t text_size, LogGroups groups) {
  return marked(index(std::move(parsed), text_size, groups), std::move(mark));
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
  const NameGroups& names = groups();
  const auto found = names.by_name.find(entry_name);
  if (found == names.by_name.end()) return records;
  const NameRecords& group = names.groups[found->second];
  records.reserve(group.count);
  for (std::uint32_t at = group.first; at < group.first + group.count; ++at) {
    records.push_back(log_[record_order_[at]]);
  }
  return records;
}

}  // namespace vault_calls
