#include "calls/sync_calls.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calls/database_file.hpp"
#include "calls/remote_copy.hpp"
#include "data/document.hpp"
#include "data/errors.hpp"
#include "data/record_view.hpp"
#include "json/writer.hpp"
#include "storage/base64.hpp"
#include "storage/sealed_file.hpp"
#include "storage/side_by_side.hpp"
#include "sync/merged_document.hpp"

namespace vault_calls {

using vault_storage::side_by_side;

namespace {

std::string merge_result(bool passphrase_conflict, bool push_pending) {
  return vault_json::to_text(vault_json::Value::Object{
      {"passphrase_conflict", passphrase_conflict},
      {"push_pending", push_pending},
      {"status", passphrase_conflict ? "error" : "success"}});
}

// The remote copy's text, or nothing when it does not open with key to one.
std::optional<vault_json::ParsedText> parse_remote(RemoteCopy copy,
                                                   const vault_storage::DerivedKey& key,
                                                   vault_json::PreparedParser parser) {
  try {
    return open_document(file_bytes_of(std::move(copy)), key, std::move(parser));
  } catch (const vault_data::DatabaseLoadError&) {
    return std::nullopt;
  }
}

// The local file's salt, read without its lock, so that its key can be
// derived beside the remote copy's. A missing file, or one too short for a
// sealed body, has none: the failure is kept to be thrown only once the
// remote copy is known to open, since that is reported first.
struct LocalSalt {
  std::string salt;
  std::exception_ptr failure;
};

LocalSalt read_local_salt(const CallContext& context, const vault_storage::SealedFile& file) {
  try {
    std::string salt(file.read_header().salt());
    // A short file is refused before any key is derived for it.
    const vault_storage::FileStatus status = context.files->status(file.path());
    if (status.size < vault_storage::body_offset + vault_storage::nonce_size) {
      vault_storage::check_sealed_body({});
    }
    return {std::move(salt), nullptr};
  } catch (...) {
    return {std::string(), std::current_exception()};
  }
}

// The local database's text, read whole under its lock with the key derived
// for the salt it had (derived again if another writer gave it a new one
// meanwhile), opened and parsed: DatabaseLoadError for a passphrase that does
// not open it. The lock stays with the returned value.
struct LockedLocal {
  vault_storage::LockedSealedFile lock;
  vault_json::ParsedText parsed;
};

LockedLocal parse_local(const CallContext& context, const vault_storage::SealedFile& file,
                        std::string_view passphrase, vault_storage::DerivedKey key,
                        vault_json::PreparedParser parser) {
  LockedBytes locked = lock_and_read(context, file, passphrase, std::move(key));
  std::optional<vault_json::ParsedText> parsed =
      open_document(std::move(locked.bytes), locked.key, std::move(parser));
  if (!parsed) throw vault_data::DatabaseLoadError();
  return {std::move(locked.lock), std::move(*parsed)};
}

// A document's log records as views into its parse, or why they cannot be read.
struct RecordsOf {
  vault_sync::MergeSide records;
  std::exception_ptr failure;
};

RecordsOf records_of(vault_json::Element root) {
  try {
    return {vault_sync::merge_side(root), nullptr};
  } catch (...) {
    return {{}, std::current_exception()};
  }
}

struct RemoteSide {
  std::optional<vault_json::ParsedText> text;
  RecordsOf records;
};

bool is_load_failure(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const vault_data::DatabaseLoadError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The remote copy opened, parsed and its records read; no text when it does
// not open with key to a document that loads (not JSON, or a log record of
// an unknown action), which is answered alike: nothing can be merged from it.
RemoteSide read_remote(RemoteCopy copy, const vault_storage::DerivedKey& key,
                       vault_json::PreparedParser parser) {
  RemoteSide side{parse_remote(std::move(copy), key, std::move(parser)), {}};
  if (!side.text) return side;
  side.records = records_of(side.text->root());
  if (is_load_failure(side.records.failure)) return RemoteSide();
  return side;
}

}  // namespace

TransportText fetch_encrypted(const CallContext& context, std::string_view name) {
  const vault_storage::SealedFileBytes bytes = context.file_of(name).read();
  vault_storage::check_sealed_body(bytes.body());
  return TransportText(vault_base_64::encode(bytes.body()));
}

bool create_db_from_remote(const CallContext& context, std::string_view name,
                           TransportTextView salt_text, TransportTextView content_text) {
  const vault_storage::SealedFile file = file_to_save(context, name);
  const RemoteCopy remote = decode_remote(salt_text, content_text);
  file.lock_for_change().write_sealed(remote.salt, remote.body);
  return true;
}

std::string merge_db(const CallContext& context, std::string_view name,
                     std::string_view passphrase, std::string_view remote_passphrase,
                     TransportTextView salt_text, TransportTextView content_text) {
  // The name is checked before anything is decoded, derived or read.
  const vault_storage::SealedFile file = file_to_save(context, name);
  RemoteCopy remote_copy = decode_remote(salt_text, content_text);
  LocalSalt local_salt = read_local_salt(context, file);
  std::optional<vault_storage::DerivedKey> remote_key;
  std::optional<vault_storage::DerivedKey> local_key;
  // Both documents' parsers are made ready while the keys are derived.
  std::optional<vault_json::PreparedParser> remote_parser;
  std::optional<vault_json::PreparedParser> local_parser;
  side_by_side(
      [&] {
        if (local_salt.failure) {
          remote_key.emplace(context.derive(remote_passphrase, remote_copy.salt));
          return;
        }
        // A copy made from this database has its salt: with the same
        // passphrase, one derivation serves both.
        auto keys =
            context.derive_both(remote_passphrase, remote_copy.salt, passphrase, local_salt.salt);
        remote_key.emplace(std::move(keys.first));
        local_key.emplace(std::move(keys.second));
      },
      [&] {
        remote_parser.emplace(parser_for_body(remote_copy.body.size()));
        if (!local_salt.failure) local_parser.emplace(parser_for_file(context, file));
      });

  // The remote copy is opened, parsed and its records read on a thread of
  // its own while the local file is locked, read, opened, parsed and its
  // records read here. What went wrong is reported in the order of the
  // checks: whether the remote copy opens to a document that loads, then the
  // local file, then the records of each.
  std::optional<LockedLocal> local;
  std::exception_ptr local_failure = local_salt.failure;
  RecordsOf local_records;
  RemoteSide remote = side_by_side(
      [&] { return read_remote(std::move(remote_copy), *remote_key, std::move(*remote_parser)); },
      [&] {
        if (local_failure) return;
        try {
          local.emplace(parse_local(context, file, passphrase, std::move(*local_key),
                                    std::move(*local_parser)));
        } catch (...) {
          local_failure = std::current_exception();
          return;
        }
        local_records = records_of(local->parsed.root());
      });
  if (!remote.text) return merge_result(true, false);
  if (local_failure) std::rethrow_exception(local_failure);
  if (remote.records.failure) std::rethrow_exception(remote.records.failure);
  if (local_records.failure) std::rethrow_exception(local_records.failure);

  // The merged text is written from views into both parses, which stay
  // until it is saved.
  std::optional<vault_sync::MergedDocument> merged;
  merged.emplace(std::move(local_records.records), std::move(remote.records.records));
  local->lock.seal_and_write(
      [&](vault_storage::SealingWriter& text) { merged->write(text); }, *remote_key);
  const bool push_pending = merged->push_pending();
  // Both parses hold every password of their documents: they are wiped and
  // freed side by side.
  side_by_side(
      [&] {
        merged.reset();
        remote = RemoteSide();
      },
      [&] { local.reset(); });
  return merge_result(false, push_pending);
}

}  // namespace vault_calls
