#pragma once
// A database unlocked once: the key is derived when the vault opens and kept
// in its session, so no method derives one again, and so is the document it
// last opened or saved (HeldDocument). Every method first reads the file's
// mark (its status and first 47 bytes) and opens the file again only when it
// no longer holds that document, so no answer comes from a document older
// than the file. The methods that change it take the file's lock, check the
// mark under it and save, exactly as the script functions do, so both
// interleave safely with each other and with other processes. A file replaced under another salt
// no longer opens with the key: the method locks the vault and fails with
// VaultLocked before it changes anything. A file under the vault's salt that
// its key does not open is damaged: DatabaseDamaged, and nothing changes.
// Every method is a call of the session's while it runs (VaultSession).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calls/call_context.hpp"
#include "calls/remembered_keys.hpp"
#include "calls/transport_text.hpp"
#include "calls/vault/held_document.hpp"
#include "calls/vault/password_ages.hpp"
#include "calls/vault/vault_session.hpp"
#include "data/document_edit.hpp"
#include "data/model.hpp"
#include "storage/sealed_file.hpp"
#include "sync/merge_report.hpp"

namespace vault_calls {

// What edit() changes; every property it does not name stays as it is (those
// of other clients too). Applied in this order: the properties whose names
// start with one of replaced_prefixes go (so that a list of custom fields
// given replaces the list), then the removed ones, then the set ones and the
// three of every entry that hold a value are set.
struct EntryChanges {
  EntryChanges() = default;
  // Changes of the three properties every entry has, those that hold a value.
  EntryChanges(std::optional<vault_data::Plaintext> new_username,
               std::optional<vault_data::Plaintext> new_password,
               std::optional<vault_data::Plaintext> new_notes)
      : username(std::move(new_username)), password(std::move(new_password)), notes(std::move(new_notes)) {}

  std::optional<vault_data::Plaintext> username;
  std::optional<vault_data::Plaintext> password;
  std::optional<vault_data::Plaintext> notes;
  vault_data::Properties set;
  std::vector<vault_data::Plaintext> removed;
  std::vector<std::string> replaced_prefixes;

  bool empty() const noexcept {
    return !username && !password && !notes && set.empty() && removed.empty() &&
           replaced_prefixes.empty();
  }
};

// One version of an entry as the log holds it.
struct EntryVersion {
  std::string id;
  vault_data::Timestamp time = 0;
  vault_data::LogAction action = vault_data::LogAction::ADD;
  vault_data::Entry entry;
};

// What a list of entries shows of one: nothing secret. changed is the time
// of the entry's newest log record, or its own edited time when the log
// holds none for it. urls and tags as the entry keeps them (one per line,
// "" for none); notes only when asked for (a search of notes). The texts are
// views into the held document, valid while the summary is visited.
struct EntrySummary {
  std::string_view name;
  std::string_view username;
  vault_data::Timestamp changed = 0;
  std::optional<std::string_view> notes;
  std::string_view urls;
  std::string_view tags;
  // How many summaries the whole list has, so that a receiver makes room once.
  std::size_t of = 0;
};

enum class SummaryNotes { left_out, included };

enum class ExistingEntries { skip, fail };

struct AddManyReport {
  std::vector<std::string> added;
  std::vector<std::string> skipped;
};

// The two sync texts, from one read of the file.
struct SyncTexts {
  TransportText salt;
  TransportText content;
};

struct MergeReport {
  bool push_pending = false;
  bool passphrase_conflict = false;
  // What the merge did to the vault's entries; empty for a passphrase conflict.
  vault_sync::MergeReport entries;
};

// The entry with the three properties every entry has, "" where not given.
vault_data::Entry make_entry(std::string_view name, std::string_view username,
                             std::string_view password, std::string_view notes);

class Vault {
 public:
  // One derivation each. open: ENOENT for a missing file, invalid_sealed_data
  // for a short one, WrongPassphrase, DatabaseLoadError. create: a new empty
  // database; DatabaseAlreadyExists when the name holds a file.
  static std::unique_ptr<Vault> open(CallContext context, std::string_view name, std::string_view passphrase,
                    VaultLifetimes lifetimes);
  static std::unique_ptr<Vault> create(CallContext context, std::string_view name, std::string_view passphrase,
                      VaultLifetimes lifetimes);

  VaultSession& session() noexcept { return session_; }
  // Locks the session (VaultSession::lock) once what the vault does after
  // its answers is done, so that the document goes now. Never throws.
  void lock() noexcept;
  const std::string& name() const noexcept { return name_; }

  // Reading: the file's mark, and a read, open and parse only when it changed.
  std::vector<std::string> list();
  // The same names visited in order while the document is held, uncopied.
  void list(const std::function<void(std::string_view)>& visit);
  std::optional<vault_data::Entry> get(const std::string& entry_name);
  // get of each name, in order, from one look at the file.
  std::vector<std::optional<vault_data::Entry>> get_many(const std::vector<std::string_view>& entry_names);
  std::vector<EntryVersion> history(const std::string& entry_name);
  // Visits every entry's summary, in name order, while the document is held:
  // nothing of it is copied but what visit copies.
  void entries(SummaryNotes notes, const std::function<void(const EntrySummary&)>& visit);
  SyncTexts export_texts();
  // Every entry's password and when it was set, in name order, from one pass
  // over the log (for an audit).
  std::vector<PasswordAge> password_ages();

  // Changing: the mark under the lock (a read only when it changed), an edit
  // of the parse, one save, whose text is kept parsed.
  void add(vault_data::Entry entry);
  void edit(const std::string& entry_name, const EntryChanges& changes);
  void remove(const std::string& entry_name);
  void rename(const std::string& from, const std::string& to);
  void restore(const std::string& entry_name, const std::string& record_id);
  AddManyReport add_many(std::vector<vault_data::Entry> entries, ExistingEntries existing);

  // The two methods that derive a key take keys to keep it in across the
  // attempts of one call (a caller that retries when a lock is busy); none
  // kept when null.

  // One derivation under a fresh salt; the plaintext is sealed anew as it is.
  void change_passphrase(std::string_view new_passphrase, RememberedKeys* keys = nullptr);

  // mergeDb's merge. Without a remote passphrase the vault's own is used; when
  // it and the salt are the vault's, no key is derived. A copy that does not
  // open answers passphrase_conflict and changes nothing; one that opens but
  // does not load throws RemoteLoadError.
  MergeReport merge(TransportTextView salt_text, TransportTextView content_text,
                    std::optional<std::string_view> remote_passphrase,
                    RememberedKeys* keys = nullptr);

 private:
  Vault(CallContext context, std::string name, vault_storage::SealedFile file,
        const vault_storage::DerivedKey& key, std::string_view passphrase, VaultLifetimes lifetimes,
        std::chrono::nanoseconds derived_at);

  // The vault's context, deriving through keys.
  CallContext deriving(RememberedKeys* keys) const {
    CallContext context = context_;
    context.remembered_keys = keys;
    return context;
  }

  // The document the file holds now: the one held when the file's mark is
  // still its, else the file read and opened (and held); VaultLocked (and the
  // vault locked) when it is under another salt, DatabaseDamaged when the key
  // of its salt does not open it.
  std::shared_ptr<const HeldDocument> current(SessionKey& held);

  // read(document) over the document the file holds now.
  template <class Read>
  auto read_document(Read read);

  // The same under the file's lock, its mark read through the lock.
  struct LockedDocument;
  LockedDocument lock_and_open(SessionKey& held);

  // Lets document go, from the session and from held: its parser, when no
  // other method holds it still, for the next parse to reuse.
  std::optional<vault_json::PreparedParser> give_up(SessionKey& held,
                                                    std::shared_ptr<const HeldDocument> document);

  // Saves the text that write writes (a text of about size_hint bytes)
  // from the document replaced through lock under key, and answers it
  // parsed, as the document of the file it wrote (none when it does not
  // load). replaced is given up once the text is written.
  template <class Write>
  std::shared_ptr<const HeldDocument> save_and_keep(vault_storage::LockedSealedFile& lock,
                                                    const vault_storage::DerivedKey& key,
                                                    std::size_t size_hint, Write write, SessionKey& held,
                                                    std::shared_ptr<const HeldDocument> replaced);

  // Runs change on an edit of the document under the file's lock and saves
  // it, unless change answers false (nothing changed).
  template <class Change>
  void edit_document(Change change);

  // What the vault does once a method answered: its saves let their locks
  // go there (the lock's descriptor is the replaced file's last, and closing
  // it frees that file), and a saved document's log is grouped there. First
  // in, so that it ends last, once nothing can hand it more.
  vault_storage::DeferredRelease releases_;
  CallContext context_;
  std::string name_;
  vault_storage::SealedFile file_;
  VaultSession session_;
};

}  // namespace vault_calls
