#pragma once
// The one way the calls open a database file: read once, the key derived from
// the file's own salt, the plaintext opened and parsed once. A call that
// changes the file reads it under the file's lock and holds the lock until
// its save has replaced the file, so concurrent changes apply one after the
// other. The key is always derived outside the lock.

#include <optional>
#include <string_view>

#include "calls/call_context.hpp"
#include "data/document_edit.hpp"
#include "data/document_view.hpp"
#include "data/model.hpp"
#include "json/reader.hpp"
#include "storage/sealed_file.hpp"
#include "storage/secret.hpp"

namespace vault_calls {

// The sealed file a call that writes saves to: file_of, and InvalidName also
// for a name that denotes the storage directory itself (the empty name, "/",
// "/."), which no save may turn into a file.
vault_storage::SealedFile file_to_save(const CallContext& context, std::string_view name);

// A file's bytes read under its lock, with the key for their salt.
struct LockedBytes {
  vault_storage::LockedSealedFile lock;
  vault_storage::SealedFileBytes bytes;
  vault_storage::DerivedKey key;
};

// Locks file and reads it. When another writer gave the file a new salt since
// key was derived, the lock is let go, the key derived again for the new salt
// and the file locked and read anew. Bytes too short to hold a sealed body
// come back as they are, with key unchanged. A file that is not there is
// read as none (FileError "open", ENOENT).
LockedBytes lock_and_read(const CallContext& context, const vault_storage::SealedFile& file,
                          std::string_view passphrase, vault_storage::DerivedKey key);

// The JSON text of a plaintext that open_sealed gave, parsed in place;
// nullopt when it is not one JSON text.
std::optional<vault_json::ParsedText> parse_plaintext(const vault_storage::SecretString& plaintext);

// A parser made ready for the plaintext of a sealed body of body_size bytes,
// to be prepared on a thread that waits anyway (beside a key derivation), so
// that the parse after the derivation takes no first-touch page faults. One
// parser serves one parse.
vault_json::PreparedParser parser_for_body(std::size_t body_size);

// The same for the sealed file at file as its size stands now; an
// unprepared parser when that cannot be told (the read reports why) or the
// file is too large to be read.
vault_json::PreparedParser parser_for_file(const CallContext& context,
                                           const vault_storage::SealedFile& file);

// parse_plaintext into a prepared parser. A plaintext that did not open
// leaves the parser unused.
std::optional<vault_json::ParsedText> parse_plaintext(const vault_storage::SecretString& plaintext,
                                                      vault_json::PreparedParser prepared);

// The same for a body opened where it was read: parsed there when the
// parser's padding can be read behind it, else from a padded copy.
std::optional<vault_json::ParsedText> parse_plaintext(const vault_storage::OpenedFileBytes& opened,
                                                      vault_json::PreparedParser prepared);

// The one way a sealed file's bytes become a document: the body opened with
// key where the read left it and parsed in place into parser, so that the
// plaintext needs no memory of its own. nullopt when the key does not open
// it (the tag does not verify); DatabaseLoadError when it opens to no JSON
// text. The bytes are wiped and go once parsed: the parse holds copies of
// the text's strings. InvalidSealedData for bytes too short for a body.
std::optional<vault_json::ParsedText> open_document(vault_storage::SealedFileBytes bytes,
                                                    const vault_storage::DerivedKey& key,
                                                    vault_json::PreparedParser parser);
// The same for bytes whose body was opened as they were read.
std::optional<vault_json::ParsedText> open_document(vault_storage::ReadOpenedBytes bytes,
                                                    const vault_storage::DerivedKey& key,
                                                    vault_json::PreparedParser parser);

enum class Access {
  read,    // no lock: the rename of every save keeps a read consistent
  change,  // read under the lock, which is held until the object goes
};

class OpenedDatabase {
 public:
  // Missing files and files too short for a sealed body open to nothing,
  // without a key being derived.
  static OpenedDatabase open(const CallContext& context, std::string_view name,
                             std::string_view passphrase, Access access);

  // Whether the passphrase opened the file to one JSON text.
  bool opens() const noexcept { return parsed_.has_value(); }

  // The document of a file that opens for reading only, without building the model; throws
  // DatabaseLoadError where load would.
  vault_data::DocumentView view() const;

  // The same document for the entry calls to change, read from the parse
  // where the change leaves it as it was; throws DatabaseLoadError where
  // view would. The parse must stay until the edit is saved.
  vault_data::DocumentEdit edit() const;

  // Seals the edited document under the file's own key and salt and
  // replaces the file, ending the lock. Only for Access::change.
  void save(const vault_data::DocumentEdit& edit);

 private:
  OpenedDatabase(const CallContext& context, vault_storage::SealedFile file)
      : context_(&context), file_(std::move(file)) {}

  const CallContext* context_;
  vault_storage::SealedFile file_;
  std::optional<vault_storage::LockedSealedFile> locked_;
  std::optional<vault_storage::DerivedKey> key_;
  std::optional<vault_json::ParsedText> parsed_;
};

}  // namespace vault_calls
