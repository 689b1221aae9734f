#include "calls/vault/vault.hpp"

#include <utility>

#include "calls/database_file.hpp"
#include "calls/remote_copy.hpp"
#include "calls/vault/vault_errors.hpp"
#include "data/document.hpp"
#include "data/document_view.hpp"
#include "data/errors.hpp"
#include "data/persistence.hpp"
#include "storage/base64.hpp"
#include "storage/sealing.hpp"
#include "data/record_view.hpp"
#include "sync/merged_document.hpp"

namespace vault_calls {
namespace {

using vault_data::Entry;
using vault_storage::DerivedKey;
using vault_storage::SealedFileBytes;

// A plaintext opened from one read of the file, with its parse.
struct OpenedDocument {
  vault_storage::SecretString plaintext;
  vault_json::ParsedText parsed;
};

// The document of bytes (a body long enough to be one, check_sealed_body)
// under the key of their salt; nullopt when the tag does not verify. A
// plaintext that is no JSON text throws DatabaseLoadError.
std::optional<OpenedDocument> open_document(const SealedFileBytes& bytes, const DerivedKey& key) {
  vault_storage::SecretString plaintext = vault_storage::open_sealed_body(bytes.body(), key);
  // A tag that does not verify opens to nothing; a document is never empty.
  if (plaintext.empty()) return std::nullopt;
  std::optional<vault_json::ParsedText> parsed = parse_plaintext(plaintext);
  if (!parsed) throw vault_data::DatabaseLoadError();
  return OpenedDocument{std::move(plaintext), std::move(*parsed)};
}

// Another salt means another passphrase, given elsewhere: the vault locks. A
// body that the key of the vault's own salt does not open was damaged, since
// every new passphrase comes with a new salt; the key still fits, so the
// vault stays open (a good copy put back in place opens again).
OpenedDocument open_file(const SealedFileBytes& bytes, const DerivedKey& key, VaultSession& session) {
  vault_storage::check_sealed_body(bytes.body());
  if (bytes.salt() != key.salt()) {
    session.lock();
    throw VaultLocked();
  }
  std::optional<OpenedDocument> opened = open_document(bytes, key);
  if (!opened) throw DatabaseDamaged();
  return std::move(*opened);
}

void apply(const std::optional<vault_data::Plaintext>& change, Entry& entry, const char* property) {
  if (change) entry.properties.insert_or_assign(vault_data::Plaintext(property), *change);
}

// Plaintexts are built from views, so that no ordinary string copy of a secret is made.
vault_data::Plaintext plaintext(std::string_view text) {
  return vault_data::Plaintext(text.data(), text.size());
}

}  // namespace

Entry make_entry(std::string_view name, std::string_view username, std::string_view password,
                 std::string_view notes) {
  return Entry(plaintext(name), {{plaintext("notes"), plaintext(notes)},
                                 {plaintext("password"), plaintext(password)},
                                 {plaintext("username"), plaintext(username)}});
}

Vault::Vault(CallContext context, std::string name, vault_storage::SealedFile file,
             const DerivedKey& key, std::string_view passphrase, VaultLifetimes lifetimes,
             std::chrono::nanoseconds derived_at)
    : context_(std::move(context)),
      name_(std::move(name)),
      file_(std::move(file)),
      session_(key, passphrase, lifetimes, *context_.uptime, derived_at) {
  // The keys of the call that opened the vault are that call's only.
  context_.remembered_keys = nullptr;
}

std::unique_ptr<Vault> Vault::open(CallContext context, std::string_view name,
                                   std::string_view passphrase, VaultLifetimes lifetimes) {
  vault_storage::SealedFile file = file_to_save(context, name);
  const SealedFileBytes bytes = file.read();
  vault_storage::check_sealed_body(bytes.body());
  const DerivedKey key = context.derive(passphrase, bytes.salt());
  const std::chrono::nanoseconds derived_at = context.uptime->now();
  const std::optional<OpenedDocument> opened = open_document(bytes, key);
  if (!opened) throw WrongPassphrase();
  (void)vault_data::DocumentView(opened->parsed.root());  // DatabaseLoadError for a bad log
  return std::unique_ptr<Vault>(new Vault(std::move(context), std::string(name), std::move(file),
                                          key, passphrase, lifetimes, derived_at));
}

std::unique_ptr<Vault> Vault::create(CallContext context, std::string_view name,
                                     std::string_view passphrase, VaultLifetimes lifetimes) {
  vault_storage::SealedFile file = file_to_save(context, name);
  if (context.files->status(file.path()).kind != vault_storage::FileKind::missing) {
    throw DatabaseAlreadyExists();
  }
  const DerivedKey key = context.derive_new(passphrase);
  const std::chrono::nanoseconds derived_at = context.uptime->now();
  {
    // A file that appeared while the key was derived is kept.
    vault_storage::LockedSealedFile locked = file.lock_for_change();
    if (locked.existed()) throw DatabaseAlreadyExists();
    vault_data::save_empty(locked, key);
  }
  return std::unique_ptr<Vault>(new Vault(std::move(context), std::string(name), std::move(file),
                                          key, passphrase, lifetimes, derived_at));
}


// ------------------------------------------------------------------ reading

template <class Read>
auto Vault::read_document(Read read) {
  const SessionKey held = session_.use();
  const OpenedDocument opened = open_file(file_.read(), held.key, session_);
  const vault_data::DocumentView view(opened.parsed.root());
  return read(view, opened.parsed.root());
}

std::vector<std::string> Vault::list() {
  return read_document([](const vault_data::DocumentView& view, vault_json::Element) {
    return view.entry_names();
  });
}

std::optional<Entry> Vault::get(const std::string& entry_name) {
  return read_document([&](const vault_data::DocumentView& view,
                           vault_json::Element) -> std::optional<Entry> {
    try {
      return view.get_entry(entry_name);
    } catch (const vault_data::EntryDoesNotExist&) {
      return std::nullopt;
    }
  });
}

std::vector<EntryVersion> Vault::history(const std::string& entry_name) {
  return read_document([&](const vault_data::DocumentView&, vault_json::Element root) {
    std::vector<EntryVersion> versions;
    const auto log = vault_json::member(root, "log");
    if (!log) return versions;
    for (const vault_json::Element element : vault_json::elements(*log)) {
      // Only the records of this name are built.
      if (vault_json::string_member(element, "entry_name") != entry_name) continue;
      vault_data::LogRecord record = vault_data::log_record_from_json(element);
      versions.push_back({std::move(record.id), record.t, record.action, std::move(record.entry)});
    }
    return versions;
  });
}

SyncTexts Vault::export_texts() {
  const SessionKey held = session_.use();
  const SealedFileBytes bytes = file_.read();
  vault_storage::check_sealed_body(bytes.body());
  if (bytes.salt() != held.key.salt()) {
    session_.lock();
    throw VaultLocked();
  }
  return {TransportText(vault_base_64::encode(bytes.salt())),
          TransportText(vault_base_64::encode(bytes.body()))};
}

// ----------------------------------------------------------------- changing

struct Vault::LockedDocument {
  vault_storage::LockedSealedFile lock;
  OpenedDocument opened;
};

Vault::LockedDocument Vault::lock_and_open(const DerivedKey& key) {
  vault_storage::LockedSealedFile locked = file_.lock_for_change();
  OpenedDocument opened = open_file(locked.read(), key, session_);
  return {std::move(locked), std::move(opened)};
}

template <class Change>
void Vault::edit_document(Change change) {
  const SessionKey held = session_.use();
  LockedDocument locked = lock_and_open(held.key);
  // The loaded entries and records stay in the parse; only what changes is built.
  vault_data::DocumentEdit document(locked.opened.parsed.root());
  // The edit throws before it changes anything, so a failure writes nothing.
  if (!change(document)) return;
  vault_data::save(document, locked.lock, held.key);
}

using vault_data::DocumentEdit;

void Vault::add(Entry entry) {
  edit_document([&](DocumentEdit& document) {
    document.add_entry(std::move(entry), *context_.clock);
    return true;
  });
}

void Vault::edit(const std::string& entry_name, const EntryChanges& changes) {
  edit_document([&](DocumentEdit& document) {
    Entry entry = document.get_entry(entry_name);
    if (!changes.username && !changes.password && !changes.notes) return false;
    apply(changes.username, entry, "username");
    apply(changes.password, entry, "password");
    apply(changes.notes, entry, "notes");
    document.update_entry(std::move(entry), *context_.clock);
    return true;
  });
}

void Vault::remove(const std::string& entry_name) {
  edit_document([&](DocumentEdit& document) {
    document.remove_entry(entry_name, *context_.clock);
    return true;
  });
}

void Vault::rename(const std::string& from, const std::string& to) {
  edit_document([&](DocumentEdit& document) {
    Entry entry = document.get_entry(from);
    if (document.has_entry(to)) throw vault_data::EntryAlreadyExists(to, document.name());
    document.remove_entry(from, *context_.clock);
    entry.name = to;
    document.add_entry(std::move(entry), *context_.clock);
    return true;
  });
}

void Vault::restore(const std::string& entry_name, const std::string& record_id) {
  edit_document([&](DocumentEdit& document) {
    std::optional<Entry> version = document.logged_entry(record_id, entry_name);
    if (!version) throw NoSuchVersion();
    version->name = entry_name;
    if (document.has_entry(entry_name)) {
      document.update_entry(std::move(*version), *context_.clock);
    } else {
      document.add_entry(std::move(*version), *context_.clock);
    }
    return true;
  });
}

AddManyReport Vault::add_many(std::vector<Entry> entries, ExistingEntries existing) {
  AddManyReport report;
  edit_document([&](DocumentEdit& document) {
    for (Entry& entry : entries) {
      if (document.has_entry(entry.name)) {
        if (existing == ExistingEntries::fail) {
          throw vault_data::EntryAlreadyExists(entry.name, document.name());
        }
        report.skipped.emplace_back(entry.name);
        continue;
      }
      report.added.emplace_back(entry.name);
      document.add_entry(std::move(entry), *context_.clock);
    }
    return !report.added.empty();
  });
  return report;
}

void Vault::change_passphrase(std::string_view new_passphrase, RememberedKeys* keys) {
  const SessionKey held = session_.use();
  // Derived before the lock is taken, so no other writer waits for it.
  const DerivedKey new_key = deriving(keys).derive_new(new_passphrase);
  {
    LockedDocument locked = lock_and_open(held.key);
    locked.lock.seal_and_write(locked.opened.plaintext.view(), new_key);
  }
  session_.replace(new_key, new_passphrase);
}

// -------------------------------------------------------------------- merge

MergeReport Vault::merge(TransportTextView salt_text, TransportTextView content_text,
                         std::optional<std::string_view> remote_passphrase,
                         RememberedKeys* keys) {
  const SessionKey held = session_.use();
  const std::string_view passphrase = remote_passphrase.value_or(held.passphrase.view());
  std::optional<DerivedKey> remote_key;
  // The remote records are views into the remote parse, which stays until
  // the merged text is saved.
  std::optional<vault_json::ParsedText> remote_text;
  vault_sync::MergeSide remote_records;
  {
    const RemoteCopy copy = decode_remote(salt_text, content_text);
    const bool same_key = copy.salt == held.key.salt() && passphrase == held.passphrase.view();
    remote_key.emplace(same_key ? held.key : deriving(keys).derive(passphrase, copy.salt));
    const vault_storage::SecretString plaintext =
        vault_storage::open_sealed_body(copy.body, *remote_key);
    MergeReport conflict;
    conflict.passphrase_conflict = true;
    if (plaintext.empty()) return conflict;
    remote_text = parse_plaintext(plaintext);
    if (!remote_text) throw RemoteLoadError();
    try {
      remote_records = vault_sync::merge_side(remote_text->root());
    } catch (const vault_data::DatabaseLoadError&) {
      throw RemoteLoadError();
    }
  }

  // Merged from both parses, as mergeDb merges, and saved under the remote
  // key and salt as mergeDb saves; the vault goes on with them.
  MergeReport report;
  {
    LockedDocument locked = lock_and_open(held.key);
    const vault_json::Element local = locked.opened.parsed.root();
    const vault_sync::MergedDocument merged(vault_sync::merge_side(local),
                                            std::move(remote_records));
    report.push_pending = merged.push_pending();
    report.entries = merged.report(vault_data::entry_views(local));
    locked.lock.seal_and_write(
        [&](vault_storage::SealingWriter& text) { merged.write(text); }, *remote_key);
  }
  session_.replace(*remote_key, passphrase);
  return report;
}

}  // namespace vault_calls
