#pragma once
// The opened document a vault keeps while it is unlocked, with the mark of
// the file it came from: a call reads only the file's status and its first
// 47 bytes to learn whether the file still holds it (FileMark), and opens
// the file again only when it does not. Its indexes (entries by name, log
// records by entry name) go with it; the parse wipes its strings when the
// last holder lets it go.

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// When a held document groups its log records by entry name: as it is
// indexed, or when a call first asks for a name's records or times. Either
// way every record's action is checked as it is indexed, so that a document
// that does not load is refused before any call answers from it.
enum class LogGroups { now, on_first_use };

class HeldDocument {
 public:
  using KeyedEntry = std::pair<std::string_view, vault_json::Element>;

  // A parse of a text of text_size bytes, indexed in one pass over its
  // entries and one over its log, on any thread, before the mark of the
  // file that holds it is known. Throws DatabaseLoadError for a log record
  // of an unknown action.
  static std::unique_ptr<HeldDocument> index(vault_json::ParsedText parsed, std::size_t text_size,
                                             LogGroups groups = LogGroups::now);
  // That document as the one the file of mark holds, to be held.
  static std::shared_ptr<const HeldDocument> marked(std::unique_ptr<HeldDocument> document, FileMark mark);
  // Both at once.
  static std::shared_ptr<const HeldDocument> make(FileMark mark, vault_json::ParsedText parsed,
                                                  std::size_t text_size, LogGroups groups = LogGroups::now);

  HeldDocument(const HeldDocument&) = delete;
  HeldDocument& operator=(const HeldDocument&) = delete;

  const FileMark& mark() const noexcept { return mark_; }
  vault_json::Element root() const noexcept { return parsed_.root(); }
  std::size_t text_size() const noexcept { return text_size_; }

  // The entries as the model keeps them: in byte order of their keys, the
  // last of repeated keys.
  const std::vector<KeyedEntry>& entries() const noexcept { return entries_; }
  // The time of the newest log record of the entry at that place of
  // entries(); nullopt when the log holds none for it.
  std::optional<vault_data::Timestamp> newest_of_entry(std::size_t place) const;
  // The entry of that key, found by halving.
  std::optional<vault_json::Element> entry(std::string_view entry_name) const;

  // The log's records in log order, and the greatest time among them.
  const std::vector<vault_json::Element>& log() const noexcept { return log_; }
  std::optional<vault_data::Timestamp> newest_record() const { return groups().newest; }

  // The log records of entry_name in log order.
  std::vector<vault_json::Element> records_of(std::string_view entry_name) const;
  // Groups the log's records by entry name unless that is done already: a
  // document indexed with LogGroups::on_first_use, grouped before a call
  // needs it.
  void group_log_records() const { groups(); }

  // The parser of last, its strings wiped, when last is its only holder:
  // the document goes and the next parse reuses the parser's memory, which
  // the kernel backs already. nullopt when someone else holds it too.
  static std::optional<vault_json::PreparedParser> parser_of_last(
      std::shared_ptr<const HeldDocument> last) noexcept;

 private:
  HeldDocument(vault_json::ParsedText parsed, std::size_t text_size, LogGroups groups);

  // An entry name's records: places first .. first + count in record_order_.
  struct NameRecords {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    vault_data::Timestamp newest = 0;
  };

  FileMark mark_;
  vault_json::ParsedText parsed_;
  std::size_t text_size_;
  std::vector<KeyedEntry> entries_;
  std::vector<vault_json::Element> log_;
  // Each name's group: an entry's at its place in entries_, then those of
  // names only the log holds. Keys are views into the parse.
  struct NameGroups {
    std::unordered_map<std::string_view, std::uint32_t> by_name;
    std::vector<NameRecords> groups;
    std::optional<vault_data::Timestamp> newest;  // of every record read

    explicit NameGroups(const std::vector<KeyedEntry>& entries);
    // Reads log[begin, end): checks each action, counts each record in its
    // name's group and answers the group in group_of[at - begin].
    void read(const std::vector<vault_json::Element>& log, std::size_t begin, std::size_t end,
              std::uint32_t* group_of);
    // Takes in the groups of later, read from the records after these, and
    // turns the count groups of later's records into these.
    void take(const NameGroups& later, std::uint32_t* group_of, std::size_t count);
  };
  // Built once, by the constructor or by the first call that needs them,
  // under grouping_. Not by std::call_once: with MinGW's threads an
  // exception out of it leaves every later call waiting.
  mutable std::mutex grouping_;
  mutable std::atomic<bool> grouped_{false};
  mutable std::optional<NameGroups> names_;
  // Places in log_, grouped by entry name, in log order within a name.
  mutable std::vector<std::uint32_t> record_order_;

  // Reads the log into names_ and record_order_.
  void group_log() const;
  const NameGroups& groups() const;
};

}  // namespace vault_calls
