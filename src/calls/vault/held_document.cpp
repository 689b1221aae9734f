#include "calls/vault/held_document.hpp"

#include <algorithm>
#include <utility>

namespace vault_calls {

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

HeldDocument::HeldDocument(FileMark mark, vault_json::ParsedText parsed, std::size_t text_size)
    : mark_(std::move(mark)),
      parsed_(std::move(parsed)),
      view_(parsed_.root()),
      text_size_(text_size) {}

const HeldDocument::Records* HeldDocument::indexed(std::string_view entry_name) const {
  std::call_once(indexed_, [this] {
    if (const auto log = vault_json::member(parsed_.root(), "log")) {
      for (const vault_json::Element record : vault_json::elements(*log)) {
        Records& of_name = records_[vault_json::string_member(record, "entry_name")];
        of_name.records.push_back(record);
        of_name.newest = std::max(
            of_name.newest, vault_data::timestamp_from_text(vault_json::string_member(record, "t")));
      }
    }
    index_built_ = true;
  });
  const auto found = records_.find(entry_name);
  return found == records_.end() ? nullptr : &found->second;
}

std::vector<vault_json::Element> HeldDocument::records_of(std::string_view entry_name) const {
  if (index_built_) {
    const Records* found = indexed(entry_name);
    return found ? found->records : std::vector<vault_json::Element>();
  }
  std::vector<vault_json::Element> records;
  if (const auto log = vault_json::member(parsed_.root(), "log")) {
    for (const vault_json::Element record : vault_json::elements(*log)) {
      if (vault_json::string_member(record, "entry_name") == entry_name) records.push_back(record);
    }
  }
  return records;
}

std::optional<vault_data::Timestamp> HeldDocument::newest_record_time(std::string_view entry_name) const {
  const Records* found = indexed(entry_name);
  if (!found || found->records.empty()) return std::nullopt;
  return found->newest;
}

}  // namespace vault_calls
