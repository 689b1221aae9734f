#pragma once
// How a vault's answers become script values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <napi.h>

#include "calls/vault/vault.hpp"
#include "storage/secret.hpp"

namespace vault_addon {

// A method that answers nothing resolves to undefined.
struct Done {};

Napi::Value to_script(Napi::Env env, Done);
Napi::Value to_script(Napi::Env env, const std::vector<std::string>& names);
Napi::Value to_script(Napi::Env env, const std::vector<vault_data::Plaintext>& names);
// An entry as one array: its name, then each property's name and value, in
// byte order of the names (every property, those of other clients too).
Napi::Value to_script(Napi::Env env, const vault_data::Entry& entry);
Napi::Value to_script(Napi::Env env, const std::optional<vault_data::Entry>& entry);
Napi::Value to_script(Napi::Env env, const std::vector<vault_calls::EntryVersion>& versions);
Napi::Value to_script(Napi::Env env, const vault_calls::AddManyReport& report);
// Lists of texts go to the script packed: one string of them all and a
// Uint32Array of their lengths in UTF-16 units, which lib/vault.js cuts
// apart, so that a list of 10,000 names makes two script values, not 10,000.
// The string is built in wiped memory, on any thread.
class PackedTexts {
 public:
  void add(std::string_view piece);
  // A length no text has, which the script reads as "no text here".
  void add_mark(std::uint32_t mark) { lengths_.push_back(mark); }
  Napi::Value to_script(Napi::Env env) const;

 private:
  // Of well-formed UTF-8, as the parser checked it: one unit per character,
  // two for a character beyond the Basic Multilingual Plane (a four-byte lead).
  static std::uint32_t utf16_length(std::string_view utf8) noexcept;

  vault_storage::SecretString text_;
  std::vector<std::uint32_t> lengths_;
  bool ascii_ = true;
};
Napi::Value to_script(Napi::Env env, PackedTexts&& packed);
// Packed per name asked for: the entry's name, one length slot holding the
// number of its properties (no text), then each property's name and value; or
// for a name with no entry one length of absent_entry and no text.
struct ManyEntries {
  std::vector<std::optional<vault_data::Entry>> entries;
};
constexpr std::uint32_t absent_entry = 0xFFFFFFFF;
Napi::Value to_script(Napi::Env env, const ManyEntries& many);
Napi::Value to_script(Napi::Env env, vault_calls::SyncTexts&& texts);
// Packed per entry: name, password, and the time the password was set (ISO 8601).
Napi::Value to_script(Napi::Env env, const std::vector<vault_calls::PasswordAge>& ages);
Napi::Value to_script(Napi::Env env, const vault_calls::MergeReport& report);

// A string argument's UTF-8 bytes.
std::string utf8_argument(const Napi::Value& value);

}  // namespace vault_addon
