#include "calls/vault/vault.hpp"

#include <utility>

#include "calls/database_file.hpp"
#include "calls/remote_copy.hpp"
#include "calls/vault/vault_errors.hpp"
#include "data/document.hpp"
#include "data/entry_fields.hpp"
#include "data/errors.hpp"
#include "data/persistence.hpp"
#include "storage/base64.hpp"
#include "storage/sealing.hpp"
#include "storage/side_by_side.hpp"
#include "data/record_view.hpp"
#include "data/timestamp.hpp"
#include "sync/merged_document.hpp"

namespace vault_calls {
namespace {

using vault_data::Entry;
using vault_storage::DerivedKey;
using vault_storage::SealedFileBytes;

using Held = std::shared_ptr<const HeldDocument>;

// Another salt means another passphrase, given elsewhere: the vault locks. A
// body that the key of the vault's own salt does not open was damaged, since
// every new passphrase comes with a new salt; the key still fits, so the
// vault stays open (a good copy put back in place opens again).
template <class Bytes>
void check_own_salt(const Bytes& bytes, const DerivedKey& key, VaultSession& session) {
  vault_storage::check_sealed_body_size(bytes.body_size());
  if (bytes.salt() != key.salt()) {
    session.lock();
    throw VaultLocked();
  }
}

// The document of bytes read from a file of status under the key of their
// salt (SealedFileBytes, or ReadOpenedBytes opened under it as they were
// read); DatabaseDamaged when it does not open them.
template <class Bytes>
Held held_document(Bytes bytes, vault_storage::FileStatus status, const DerivedKey& key,
                   vault_json::PreparedParser parser, LogGroups groups = LogGroups::now) {
  // The mark pairs the status taken before the read with the header of the
  // bytes read: a file replaced in between marks a state no file has, and
  // the next call opens the file again.
  FileMark mark{status, std::string(vault_storage::file_magic)};
  mark.header.append(bytes.salt());
  mark.header.append(bytes.nonce());
  const std::size_t body_size = bytes.body_size();
  std::optional<vault_json::ParsedText> parsed = open_document(std::move(bytes), key, std::move(parser));
  if (!parsed) throw DatabaseDamaged();
  return HeldDocument::make(std::move(mark), std::move(*parsed), vault_storage::opened_size(body_size),
                            groups);
}

// context, whose saves let their locks go through releases.
const CallContext& with_releases(CallContext& context, vault_storage::DeferredRelease& releases) {
  context.releases = &releases;
  return context;
}

// Room for what a change adds to the text, beyond the text it was made from.
constexpr std::size_t kept_text_room = 64 * 1024;

// A parser for a text of text_size bytes with that room, so that the
// parses of the texts that changes make from it reuse it (parser_of_last).
vault_json::PreparedParser parser_with_room(std::size_t text_size) {
  return vault_json::PreparedParser(text_size + kept_text_room);
}

// The plaintext size of the body that status promises; 0 for a file the
// read will refuse.
std::size_t promised_text_size(const CallContext& context, const vault_storage::FileStatus& status) {
  const bool readable = status.size > vault_storage::body_offset && status.size <= context.largest_file;
  return readable ? vault_storage::opened_size(status.size - vault_storage::body_offset) : 0;
}

// A file's bytes, read by read, and the parser for them, made ready beside
// the read: the parser of the stale document that give_up lets go when it
// is large enough, else a new one prepared (as the calls prepare one beside
// a derivation). Either way the parse takes no first-touch page faults.
template <class Bytes>
struct ReadBytes {
  Bytes bytes;
  vault_json::PreparedParser parser;
};

template <class GiveUp, class Read>
auto read_for_parser(const CallContext& context, const vault_storage::FileStatus& status,
                     GiveUp give_up, Read read) -> ReadBytes<decltype(read())> {
  std::optional<vault_json::PreparedParser> parser;
  auto bytes = vault_storage::side_by_side(read, [&] {
    const std::size_t text_size = promised_text_size(context, status);
    parser = give_up();
    if (!parser || parser->capacity() < text_size) parser.emplace(parser_with_room(text_size));
  });
  return {std::move(bytes), std::move(*parser)};
}

// The same for bytes that may be under another salt than the session's.
template <class Bytes>
Held open_held(ReadBytes<Bytes> read, vault_storage::FileStatus status, const DerivedKey& key,
               VaultSession& session, LogGroups groups = LogGroups::now) {
  check_own_salt(read.bytes, key, session);
  return held_document(std::move(read.bytes), status, key, std::move(read.parser), groups);
}

// The state of a file whose save wrote header: the file's status now, and
// that header. A file replaced since marks a state no file has (its header differs).
FileMark saved_mark(const vault_storage::SealedFile& file, std::string header) {
  return {file.status(), std::move(header)};
}

// No value leaves the property as it is, while an empty text is a value and overwrites it with "".
// A property the entry lacks is added.
void apply(const std::optional<vault_data::Plaintext>& change, Entry& entry, const char* property) {
  if (change) entry.properties.insert_or_assign(vault_data::Plaintext(property), *change);
}

void apply(const EntryChanges& changes, Entry& entry) {
  vault_data::Properties& properties = entry.properties;
  for (const std::string& prefix : changes.replaced_prefixes) {
    // The names that start with prefix follow it in byte order.
    auto replaced = properties.lower_bound(std::string_view(prefix));
    while (replaced != properties.end() &&
           std::string_view(replaced->first).substr(0, prefix.size()) == prefix) {
      replaced = properties.erase(replaced);
    }
  }
  for (const vault_data::Plaintext& name : changes.removed) {
    const auto found = properties.find(std::string_view(name));
    if (found != properties.end()) properties.erase(found);
  }
  for (const auto& [name, value] : changes.set) properties.insert_or_assign(name, value);
  apply(changes.username, entry, "username");
  apply(changes.password, entry, "password");
  apply(changes.notes, entry, "notes");
}

// Plaintexts are built from views, so that no ordinary string copy of a secret is made.
vault_data::Plaintext plaintext(std::string_view text) {
  // The length goes along because a view need not end in a NUL byte.
  return vault_data::Plaintext(text.data(), text.size());
}

}  // namespace

Entry make_entry(std::string_view name, std::string_view username, std::string_view password,
                 std::string_view notes) {
  // edit passes these same three keys to apply; another spelling there would add a property beside
  // the old one.
  return Entry(plaintext(name), {{plaintext("notes"), plaintext(notes)},
                                 {plaintext("password"), plaintext(password)},
                                 {plaintext("username"), plaintext(username)}});
}

Vault::Vault(CallContext context, std::string name, vault_storage::SealedFile file,
             const DerivedKey& key, std::string_view passphrase, VaultLifetimes lifetimes,
             std::chrono::nanoseconds derived_at)
    : context_(std::move(context)),
      name_(std::move(name)),
      file_(file.path(), with_releases(context_, releases_).save_rules()),
      session_(key, passphrase, lifetimes, *context_.uptime, derived_at) {
  // The keys of the call that opened the vault are that call's only.
  context_.remembered_keys = nullptr;
}

std::unique_ptr<Vault> Vault::open(CallContext context, std::string_view name,
                                   std::string_view passphrase, VaultLifetimes lifetimes) {
  vault_storage::SealedFile file = file_to_save(context, name);
  const vault_storage::FileStatus status = file.status();
  SealedFileBytes bytes = file.read();
  vault_storage::check_sealed_body(bytes.body());
  const DerivedKey key = context.derive(passphrase, bytes.salt());
  const std::chrono::nanoseconds derived_at = context.uptime->now();
  Held document;
  try {
    const std::size_t body_size = bytes.body().size();
    document = held_document(std::move(bytes), status, key,
                             parser_with_room(vault_storage::opened_size(body_size)));
  } catch (const DatabaseDamaged&) {
    throw WrongPassphrase();
  }
  // The document opened here is the first one held.
  std::unique_ptr<Vault> vault(new Vault(std::move(context), std::string(name), std::move(file),
                                         key, passphrase, lifetimes, derived_at));
  vault->session_.hold(std::move(document));
  return vault;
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

std::optional<vault_json::PreparedParser> Vault::give_up(SessionKey& held, Held document) {
  session_.let_go(document.get());
  if (held.document == document) held.document.reset();
  return HeldDocument::parser_of_last(std::move(document));
}

Held Vault::current(SessionKey& held) {
  const FileMark now = mark_of(file_);
  if (held.document && held.document->mark().same_as(now)) return held.document;
  // The document held is stale: it goes, and its parser serves the parse.
  auto read = read_for_parser(context_, now.status, [&] { return give_up(held, held.document); },
                              [&] { return file_.read(held.key); });
  // A read answers as soon as the entries are indexed and every log record
  // checked; the log's groups wait for the first call that needs them.
  Held opened = open_held(std::move(read), now.status, held.key, session_, LogGroups::on_first_use);
  session_.hold(opened);
  return opened;
}

template <class Read>
auto Vault::read_document(Read read) {
  SessionKey held = session_.use();
  const Held document = current(held);
  return read(*document);
}

std::vector<std::string> Vault::list() {
  return read_document([](const HeldDocument& document) {
    std::vector<std::string> names;
    names.reserve(document.entries().size());
    for (const auto& [name, entry] : document.entries()) names.emplace_back(name);
    return names;
  });
}

void Vault::list(const std::function<void(std::string_view)>& visit) {
  read_document([&](const HeldDocument& document) {
    for (const auto& [name, entry] : document.entries()) visit(name);
    return true;
  });
}

std::optional<Entry> Vault::get(const std::string& entry_name) {
  return read_document([&](const HeldDocument& document) -> std::optional<Entry> {
    const std::optional<vault_json::Element> stored = document.entry(entry_name);
    if (!stored) return std::nullopt;
    return vault_data::entry_from_json(*stored);
  });
}

std::vector<std::optional<Entry>> Vault::get_many(const std::vector<std::string_view>& entry_names) {
  return read_document([&](const HeldDocument& document) {
    std::vector<std::optional<Entry>> found;
    found.reserve(entry_names.size());
    for (const std::string_view name : entry_names) {
      const std::optional<vault_json::Element> stored = document.entry(name);
      if (stored) {
        found.emplace_back(vault_data::entry_from_json(*stored));
      } else {
        found.emplace_back();
      }
    }
    return found;
  });
}

std::vector<EntryVersion> Vault::history(const std::string& entry_name) {
  return read_document([&](const HeldDocument& document) {
    std::vector<EntryVersion> versions;
    // Only the records of this name are built.
    for (const vault_json::Element element : document.records_of(entry_name)) {
      vault_data::LogRecord record = vault_data::log_record_from_json(element);
      versions.push_back({std::move(record.id), record.t, record.action, std::move(record.entry)});
    }
    return versions;
  });
}

void Vault::entries(SummaryNotes notes, const std::function<void(const EntrySummary&)>& visit) {
  read_document([&](const HeldDocument& document) {
    const auto property_of = [](const vault_data::EntryView& entry, std::string_view key) {
      for (const auto& [name, value] : entry.properties) {
        if (name == key) return value;
      }
      return std::string_view();
    };
    // Each entry read into one view in turn rather than a view each.
    vault_data::EntryView entry;
    EntrySummary summary;
    summary.of = document.entries().size();
    for (std::size_t at = 0; at < document.entries().size(); ++at) {
      const auto& [name, element] = document.entries()[at];
      vault_data::read_entry(element, entry);
      summary.name = name;
      summary.username = property_of(entry, "username");
      summary.changed = document.newest_of_entry(at).value_or(entry.edited);
      summary.urls = property_of(entry, vault_data::urls_property);
      summary.tags = property_of(entry, vault_data::tags_property);
      if (notes == SummaryNotes::included) summary.notes = property_of(entry, "notes");
      visit(summary);
    }
    return true;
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

std::vector<PasswordAge> Vault::password_ages() {
  return read_document([](const HeldDocument& document) { return vault_calls::password_ages(document.root()); });
}

// ----------------------------------------------------------------- changing

struct Vault::LockedDocument {
  vault_storage::LockedSealedFile lock;
  Held document;
  // Whether it was held before the lock was taken, not opened under it.
  bool was_held = false;
};

Vault::LockedDocument Vault::lock_and_open(SessionKey& held) {
  vault_storage::LockedSealedFile locked = file_.lock_for_change();
  const FileMark now = mark_of(file_, locked);
  if (held.document && held.document->mark().same_as(now)) {
    return {std::move(locked), held.document, true};
  }
  auto read = read_for_parser(context_, now.status, [&] { return give_up(held, held.document); },
                              [&] { return locked.read(); });
  Held opened = open_held(std::move(read), now.status, held.key, session_);
  return {std::move(locked), std::move(opened), false};
}

template <class Change>
void Vault::edit_document(Change change) {
  SessionKey held = session_.use();
  LockedDocument locked = lock_and_open(held);
  // The loaded entries and records stay in the parse; only what changes is
  // built. The held document's indexes stand for a pass over them.
  vault_data::DocumentEdit document(locked.document->root(), locked.document->entries(),
                                    locked.document->log(), locked.document->newest_record());
  // The edit throws before it changes anything, so a failure writes nothing.
  if (!change(document)) {
    if (!locked.was_held) session_.hold(locked.document);
    return;
  }
  const std::size_t size_hint = locked.document->text_size();
  Held kept = save_and_keep(locked.lock, held.key, size_hint,
                            [&](auto& text) { document.write(text); }, held,
                            std::move(locked.document));
  session_.hold(std::move(kept));
}

template <class Write>
Held Vault::save_and_keep(vault_storage::LockedSealedFile& lock, const DerivedKey& key,
                          std::size_t size_hint, Write write, SessionKey& held, Held replaced) {
  // The text is written once, into wiped memory, and sealed and saved on
  // another thread as it is written; once it is whole it is parsed on this
  // one beside the rest of the save: the vault holds what it saved without
  // reading the file back.
  vault_storage::TextPipe text(size_hint + kept_text_room);
  std::unique_ptr<HeldDocument> indexed;
  const auto parse_and_index = [&] {
    // The text holds all the edit read of the document it was made from,
    // which goes now: its parser, its memory touched already, parses the
    // text and indexes it.
    std::optional<vault_json::PreparedParser> parser = give_up(held, std::move(replaced));
    const vault_storage::SecretString& whole = text.text();
    if (!parser || parser->capacity() < whole.size()) parser.emplace(parser_with_room(whole.size()));
    std::optional<vault_json::ParsedText> parsed = parse_plaintext(whole, std::move(*parser));
    // What a vault saves parses and loads; one that did not is only not
    // kept, and the next call opens the file.
    if (!parsed) return;
    try {
      indexed = HeldDocument::index(std::move(*parsed), whole.size(), LogGroups::on_first_use);
    } catch (const vault_data::DatabaseLoadError&) {
    }
  };
  std::string header = lock.seal_and_write(
      text, [&](vault_storage::TextPipe& out) { write(out); }, parse_and_index, key);
  FileMark mark = saved_mark(file_, std::move(header));
  if (!indexed) return nullptr;
  Held saved = HeldDocument::marked(std::move(indexed), std::move(mark));
  // The log's grouping (15 to 25 ms at 10,000 entries) need not hold the
  // answer up; a call that needs it first waits for it.
  releases_.run_later([saved] { saved->group_log_records(); });
  return saved;
}

void Vault::lock() noexcept {
  // Whatever the vault's thread still holds of the document goes first, so
  // that the session's hold is the last and the document goes here.
  releases_.settle();
  session_.lock();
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
    if (changes.empty()) return false;
    apply(changes, entry);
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

// A removal and an addition in one save. history matches names exactly, so versions logged under
// the old name are not found under the new one.
void Vault::rename(const std::string& from, const std::string& to) {
  edit_document([&](DocumentEdit& document) {
    Entry entry = document.get_entry(from);
    // Must come before the removal: renaming "a" to "a" is refused here, but would pass once "a"
    // was gone.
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
    // The version goes back under the name asked for, whatever name the logged copy carries.
    version->name = entry_name;
    // An entry that still exists is updated; one that was removed is added again.
    if (document.has_entry(entry_name)) {
      document.update_entry(std::move(*version), *context_.clock);
    } else {
      document.add_entry(std::move(*version), *context_.clock);
    }
    return true;
  });
}

// All entries go into one save. With fail, the first clash throws and the entries added before it
// are not saved either. With skip, adding a, b, a to a database that holds b reports a as added,
// then b and the second a as skipped.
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
      // The name is noted before the entry is moved away.
      report.added.emplace_back(entry.name);
      document.add_entry(std::move(entry), *context_.clock);
    }
    // When every entry was skipped, the file is not written.
    return !report.added.empty();
  });
  return report;
}

void Vault::change_passphrase(std::string_view new_passphrase, RememberedKeys* keys) {
  const SessionKey held = session_.use();
  // Derived before the lock is taken, so no other writer waits for it.
  const DerivedKey new_key = deriving(keys).derive_new(new_passphrase);
  vault_storage::LockedSealedFile locked = file_.lock_for_change();
  SealedFileBytes bytes = locked.read();
  check_own_salt(bytes, held.key, session_);
  const std::size_t body_size = bytes.body().size();
  // The plaintext is sealed anew as it is, and its parse held afterwards.
  const vault_storage::OpenedFileBytes opened(std::move(bytes), held.key);
  if (opened.plaintext().empty()) throw DatabaseDamaged();
  std::optional<vault_json::ParsedText> parsed = parse_plaintext(opened, parser_for_body(body_size));
  if (!parsed) throw vault_data::DatabaseLoadError();
  std::string header = locked.seal_and_write(opened.plaintext(), new_key);
  FileMark mark = saved_mark(file_, std::move(header));
  session_.replace(new_key, new_passphrase);
  try {
    session_.hold(HeldDocument::make(std::move(mark), std::move(*parsed), opened.plaintext().size()));
  } catch (const vault_data::DatabaseLoadError&) {
    // A log the vault cannot read is not held; the next call reports it.
  }
}

// -------------------------------------------------------------------- merge

MergeReport Vault::merge(TransportTextView salt_text, TransportTextView content_text,
                         std::optional<std::string_view> remote_passphrase,
                         RememberedKeys* keys) {
  SessionKey held = session_.use();
  const std::string_view passphrase = remote_passphrase.value_or(held.passphrase.view());
  std::optional<DerivedKey> remote_key;
  // The remote records are views into the remote parse, which stays until
  // the merged text is saved.
  std::optional<vault_json::ParsedText> remote_text;
  vault_sync::MergeSide remote_records;
  {
    RemoteCopy copy = decode_remote(salt_text, content_text);
    const bool same_key = copy.salt == held.key.salt() && passphrase == held.passphrase.view();
    remote_key.emplace(same_key ? held.key : deriving(keys).derive(passphrase, copy.salt));
    const std::size_t body_size = copy.body.size();
    try {
      remote_text = open_document(file_bytes_of(std::move(copy)), *remote_key,
                                  parser_for_body(body_size));
    } catch (const vault_data::DatabaseLoadError&) {
      throw RemoteLoadError();
    }
    MergeReport conflict;
    conflict.passphrase_conflict = true;
    if (!remote_text) return conflict;
    try {
      remote_records = vault_sync::merge_side(remote_text->root());
    } catch (const vault_data::DatabaseLoadError&) {
      throw RemoteLoadError();
    }
  }

  // Merged from both parses, as mergeDb merges, and saved under the remote
  // key and salt as mergeDb saves; the vault goes on with them.
  MergeReport report;
  Held saved;
  {
    LockedDocument locked = lock_and_open(held);
    const vault_json::Element local = locked.document->root();
    const vault_sync::MergedDocument merged(vault_sync::merge_side(local),
                                            std::move(remote_records));
    report.push_pending = merged.push_pending();
    report.entries = merged.report(vault_data::entry_views(local));
    const std::size_t size_hint = locked.document->text_size();
    saved = save_and_keep(locked.lock, *remote_key, size_hint,
                          [&](auto& text) { merged.write(text); }, held,
                          std::move(locked.document));
  }
  session_.replace(*remote_key, passphrase);
  session_.hold(std::move(saved));
  return report;
}

}  // namespace vault_calls
