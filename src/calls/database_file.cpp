#include "calls/database_file.hpp"

#include <cstdint>
#include <utility>

#include "data/document.hpp"
#include "data/errors.hpp"
#include "data/persistence.hpp"
#include "storage/side_by_side.hpp"

namespace vault_calls {

using vault_storage::SealedFileBytes;
using vault_storage::side_by_side;

static_assert(vault_json::ParsedText::padding <= vault_storage::plaintext_spare_capacity,
              "opened plaintexts are parsed in place");

std::optional<vault_json::ParsedText> parse_plaintext(const vault_storage::SecretString& plaintext) {
  // A plaintext that did not open is empty, without spare bytes behind it.
  if (plaintext.capacity() - plaintext.size() < vault_json::ParsedText::padding) {
    return vault_json::ParsedText::parse(plaintext.view());
  }
  return vault_json::ParsedText::parse_padded(plaintext.view());
}

std::optional<vault_json::ParsedText> parse_plaintext(const vault_storage::SecretString& plaintext,
                                                      vault_json::PreparedParser prepared) {
  if (plaintext.capacity() - plaintext.size() < vault_json::ParsedText::padding) {
    return vault_json::ParsedText::parse(plaintext.view());
  }
  return vault_json::ParsedText::parse_padded(plaintext.view(), std::move(prepared));
}

std::optional<vault_json::ParsedText> parse_plaintext(const vault_storage::OpenedFileBytes& opened,
                                                      vault_json::PreparedParser prepared) {
  if (opened.readable_behind() < vault_json::ParsedText::padding) {
    return vault_json::ParsedText::parse(opened.plaintext());
  }
  return vault_json::ParsedText::parse_padded(opened.plaintext(), std::move(prepared));
}

namespace {

std::optional<vault_json::ParsedText> parse_opened(const vault_storage::OpenedFileBytes& opened,
                                                   vault_json::PreparedParser parser) {
  // A tag that does not verify opens to nothing; a document is never empty.
  if (opened.plaintext().empty()) return std::nullopt;
  std::optional<vault_json::ParsedText> parsed = parse_plaintext(opened, std::move(parser));
  if (!parsed) throw vault_data::DatabaseLoadError();
  return parsed;
}

}  // namespace

std::optional<vault_json::ParsedText> open_document(SealedFileBytes bytes,
                                                    const vault_storage::DerivedKey& key,
                                                    vault_json::PreparedParser parser) {
  return parse_opened(vault_storage::OpenedFileBytes(std::move(bytes), key), std::move(parser));
}

std::optional<vault_json::ParsedText> open_document(vault_storage::ReadOpenedBytes bytes,
                                                    const vault_storage::DerivedKey& key,
                                                    vault_json::PreparedParser parser) {
  return parse_opened(std::move(bytes).open(key), std::move(parser));
}

vault_json::PreparedParser parser_for_body(std::size_t body_size) {
  return vault_json::PreparedParser(vault_storage::opened_size(body_size));
}

vault_json::PreparedParser parser_for_file(const CallContext& context,
                                           const vault_storage::SealedFile& file) {
  std::uint64_t body_size = 0;
  try {
    const vault_storage::FileStatus status = context.files->status(file.path());
    // Nothing is prepared for a file that the read will refuse.
    if (status.kind == vault_storage::FileKind::regular && status.size <= context.largest_file &&
        status.size > vault_storage::body_offset) {
      body_size = status.size - vault_storage::body_offset;
    }
  } catch (const vault_storage::FileError&) {
    // The read reports it; the preparation only gives the parse a head start.
  }
  return parser_for_body(static_cast<std::size_t>(body_size));
}

namespace {

// The name in a message: printable ASCII as it is, any other byte as \xNN.
std::string shown_name(std::string_view name) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string shown;
  for (const unsigned char c : name) {
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      shown += static_cast<char>(c);
    } else {
      shown += {'\\', 'x', digits[c >> 4], digits[c & 0xf]};
    }
  }
  return shown;
}

}  // namespace

vault_storage::SealedFile file_to_save(const CallContext& context, std::string_view name) {
  vault_storage::SealedFile file = context.file_of(name);
  const auto as_directory = [](const std::filesystem::path& path) {
    return (path / "").lexically_normal();
  };
  if (as_directory(file.path()) == as_directory(context.storage.base())) {
    throw InvalidName("the name \"" + shown_name(name) + "\" denotes the storage directory itself");
  }
  return file;
}

LockedBytes lock_and_read(const CallContext& context, const vault_storage::SealedFile& file,
                          std::string_view passphrase, vault_storage::DerivedKey key) {
  for (;;) {
    vault_storage::LockedSealedFile locked = file.lock_for_change();
    SealedFileBytes bytes = locked.read();
    if (!bytes.holds_sealed_body() || bytes.salt() == key.salt()) {
      return {std::move(locked), std::move(bytes), std::move(key)};
    }
    // Replaced under a new salt meanwhile: derive again without blocking others.
    const std::string salt(bytes.salt());
    locked.release();
    key = context.derive(passphrase, salt);
  }
}

OpenedDatabase OpenedDatabase::open(const CallContext& context, std::string_view name,
                                    std::string_view passphrase, Access access) {
  OpenedDatabase opened(context, access == Access::change ? file_to_save(context, name)
                                                         : context.file_of(name));
  const vault_storage::SealedFile& file = opened.file_;
  if (!file.holds_sealed_body()) return opened;

  // The parser is made ready beside the derivation, for the length of the
  // plaintext to come, so that the parse after it finds its memory touched.
  std::optional<SealedFileBytes> bytes;
  std::optional<vault_json::PreparedParser> parser;
  if (access == Access::change) {
    // The file is read under its lock only after the derivation; its size is
    // known before.
    const std::string salt(file.read_header().salt());
    if (salt.size() < vault_storage::salt_size) return opened;
    vault_storage::DerivedKey key =
        side_by_side([&] { return context.derive(passphrase, salt); },
                     [&] { parser.emplace(parser_for_file(context, file)); });
    LockedBytes locked = lock_and_read(context, file, passphrase, std::move(key));
    opened.locked_.emplace(std::move(locked.lock));
    opened.key_.emplace(std::move(locked.key));
    bytes.emplace(std::move(locked.bytes));
    if (!bytes->holds_sealed_body()) return opened;
  } else {
    // The key is derived from the header's salt while the whole file is
    // read beside it; a file replaced under a new salt meanwhile gets its own.
    const std::string salt(file.read_header().salt());
    if (salt.size() < vault_storage::salt_size) return opened;
    vault_storage::DerivedKey key = side_by_side(
        [&] { return context.derive(passphrase, salt); },
        [&] {
          bytes.emplace(file.read());
          if (bytes->holds_sealed_body()) parser.emplace(parser_for_body(bytes->body().size()));
        });
    if (!bytes->holds_sealed_body()) return opened;
    if (bytes->salt() != key.salt()) key = context.derive(passphrase, bytes->salt());
    opened.key_.emplace(std::move(key));
  }
  try {
    opened.parsed_ = open_document(std::move(*bytes), *opened.key_, std::move(*parser));
  } catch (const vault_data::DatabaseLoadError&) {
    // Opens to no JSON text: the calls answer it as a key that does not open it.
  }
  return opened;
}

vault_data::DocumentView OpenedDatabase::view() const {
  return vault_data::DocumentView(parsed_->root());
}

vault_data::DocumentEdit OpenedDatabase::edit() const {
  return vault_data::DocumentEdit(parsed_->root());
}

void OpenedDatabase::save(const vault_data::DocumentEdit& edit) {
  vault_data::save(edit, *locked_, *key_);
}

}  // namespace vault_calls
