#pragma once
// The opened document a vault keeps while it is unlocked, with the mark of
// the file it came from: a call reads only the file's status and its first
// 47 bytes to learn whether the file still holds it (FileMark), and opens
// the file again only when it does not. The parse wipes its strings when the
// last holder lets it go.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/document_view.hpp"
#include "data/timestamp.hpp"
#include "json/reader.hpp"
#include "storage/sealed_file.hpp"

namespace vault_calls {

// One state of a sealed file: which file it is, its size and last write,
// and its header (magic, salt, nonce). Every save writes a fresh nonce, so
// two states with equal marks hold the same bytes.
struct FileMark {
  vault_storage::FileStatus status;
  std::string header;

  bool same_as(const FileMark& other) const noexcept;
};

// The mark of the file as it is now: its status, then its header.
FileMark mark_of(const vault_storage::SealedFile& file);
// The same for a file whose lock is held, its header read through the lock.
FileMark mark_of(const vault_storage::SealedFile& file, const vault_storage::LockedSealedFile& locked);

class HeldDocument {
 public:
  // A parse of the text of text_size bytes that the file of mark holds.
  // Throws DatabaseLoadError for a log record of an unknown action.
  HeldDocument(FileMark mark, vault_json::ParsedText parsed, std::size_t text_size);
  HeldDocument(const HeldDocument&) = delete;
  HeldDocument& operator=(const HeldDocument&) = delete;

  const FileMark& mark() const noexcept { return mark_; }
  vault_json::Element root() const noexcept { return parsed_.root(); }
  const vault_data::DocumentView& view() const noexcept { return view_; }
  std::size_t text_size() const noexcept { return text_size_; }

  // The log records of entry_name in log order: from the index once one was
  // built, else from one pass over the log (cheaper than building it).
  std::vector<vault_json::Element> records_of(std::string_view entry_name) const;
  // The time of the newest of them; nullopt when there is none. From an
  // index of every entry's records, built on the first call that needs it.
  std::optional<vault_data::Timestamp> newest_record_time(std::string_view entry_name) const;

 private:
  FileMark mark_;
  vault_json::ParsedText parsed_;
  vault_data::DocumentView view_;
  std::size_t text_size_;
  struct Records {
    std::vector<vault_json::Element> records;
    vault_data::Timestamp newest = 0;
  };
  const Records* indexed(std::string_view entry_name) const;

  mutable std::once_flag indexed_;
  mutable std::atomic<bool> index_built_{false};
  // Keys are views into the parse.
  mutable std::unordered_map<std::string_view, Records> records_;
};

}  // namespace vault_calls
