#include "addon/vault_values.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "addon/conversions.hpp"
#include "addon/results.hpp"
#include "calls/vault/vault_time.hpp"

namespace vault_addon {

namespace {

// The length is passed explicitly because a view need not end in a zero byte.
Napi::String text(Napi::Env env, std::string_view bytes) {
  return Napi::String::New(env, bytes.data(), bytes.size());
}

napi_value latin1_string(Napi::Env env, std::string_view bytes) {
  napi_value value = nullptr;
  NAPI_THROW_IF_FAILED(env, napi_create_string_latin1(env, bytes.data(), bytes.size(), &value), nullptr);
  return value;
}

}  // namespace

void PackedTexts::add(std::string_view piece) {
  text_.append(piece.data(), piece.size());
  const std::uint32_t units = utf16_length(piece);
  // ASCII is one unit a byte; a text of two-byte and three-byte characters
  // never has as many units as bytes, nor one with a four-byte lead (two
  // units for four bytes).
  if (units != piece.size()) ascii_ = false;
  lengths_.push_back(units);
}

Napi::Value PackedTexts::to_script(Napi::Env env) const {
  Napi::Uint32Array lengths = Napi::Uint32Array::New(env, lengths_.size());
  std::copy(lengths_.begin(), lengths_.end(), lengths.Data());
  Napi::Array packed = Napi::Array::New(env, 2);
  // ASCII is Latin-1 too, which the host copies as it is, without decoding.
  if (ascii_) {
    packed.Set(0u, Napi::Value(env, latin1_string(env, text_.view())));
  } else {
    packed.Set(0u, text(env, text_.view()));
  }
  packed.Set(1u, lengths);
  return packed;
}

std::uint32_t PackedTexts::utf16_length(std::string_view utf8) noexcept {
  // ASCII, the usual text, counts one unit a byte: eight bytes are looked at at once.
  std::size_t ascii = 0;
  for (; ascii + 8 <= utf8.size(); ascii += 8) {
    std::uint64_t word;
    std::memcpy(&word, utf8.data() + ascii, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  auto units = static_cast<std::uint32_t>(ascii);
  for (const char byte : utf8.substr(ascii)) {
    const auto value = static_cast<unsigned char>(byte);
    if ((value & 0xC0) != 0x80) ++units;
    if (value >= 0xF0) ++units;
  }
  return units;
}

Napi::Value to_script(Napi::Env env, PackedTexts&& packed) { return packed.to_script(env); }

Napi::Value to_script(Napi::Env env, const ManyEntries& many) {
  PackedTexts packed;
  for (const std::optional<vault_data::Entry>& entry : many.entries) {
    if (!entry) {
      packed.add_mark(absent_entry);
      continue;
    }
    packed.add(entry->name.view());
    packed.add_mark(static_cast<std::uint32_t>(entry->properties.size()));
    for (const auto& [name, value] : entry->properties) {
      packed.add(name.view());
      packed.add(value.view());
    }
  }
  return packed.to_script(env);
}

Napi::Value to_script(Napi::Env env, Done) { return env.Undefined(); }

Napi::Value to_script(Napi::Env env, const std::vector<std::string>& names) {
  Napi::Array array = Napi::Array::New(env, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) array.Set(i, Napi::String::New(env, names[i]));
  return array;
}

Napi::Value to_script(Napi::Env env, const std::vector<vault_data::Plaintext>& names) {
  Napi::Array array = Napi::Array::New(env, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    array.Set(i, Napi::String::New(env, names[i].data(), names[i].size()));
  }
  return array;
}

// An array, not an object: a property name is any text ("__proto__" too).
Napi::Value to_script(Napi::Env env, const vault_data::Entry& entry) {
  Napi::Array array = Napi::Array::New(env, 1 + 2 * entry.properties.size());
  uint32_t at = 0;
  array.Set(at++, text(env, entry.name));
  for (const auto& [name, value] : entry.properties) {
    array.Set(at++, text(env, name));
    array.Set(at++, text(env, value));
  }
  return array;
}

Napi::Value to_script(Napi::Env env, const std::optional<vault_data::Entry>& entry) {
  // *entry is a plain Entry, so the call picks the overload above and does not recurse.
  return entry ? to_script(env, *entry) : env.Null();
}

Napi::Value to_script(Napi::Env env, const std::vector<vault_calls::EntryVersion>& versions) {
  Napi::Array array = Napi::Array::New(env, versions.size());
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const vault_calls::EntryVersion& version = versions[i];
    Napi::Object object = Napi::Object::New(env);
    object.Set("id", version.id);
    object.Set("time", vault_calls::iso_8601(version.time));
    object.Set("action", std::string(vault_data::action_to_text(version.action)));
    object.Set("entry", to_script(env, version.entry));
    array.Set(i, object);
  }
  return array;
}

Napi::Value to_script(Napi::Env env, const std::vector<vault_calls::PasswordAge>& ages) {
  PackedTexts packed;
  for (const vault_calls::PasswordAge& age : ages) {
    packed.add(age.name);
    packed.add(age.password);
    packed.add(vault_calls::iso_8601(age.set));
  }
  return packed.to_script(env);
}

Napi::Value to_script(Napi::Env env, const vault_calls::AddManyReport& report) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("added", to_script(env, report.added));
  object.Set("skipped", to_script(env, report.skipped));
  return object;
}

Napi::Value to_script(Napi::Env env, vault_calls::SyncTexts&& texts) {
  Napi::Object object = Napi::Object::New(env);
  // Moving selects the rvalue overloads of results.hpp, which hold each text to result_limit. If
  // content is refused after salt was made, the exception discards the whole object.
  object.Set("salt", to_script(env, std::move(texts.salt)));
  object.Set("content", to_script(env, std::move(texts.content)));
  return object;
}

Napi::Value to_script(Napi::Env env, const vault_calls::MergeReport& report) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("push_pending", report.push_pending);
  object.Set("passphrase_conflict", report.passphrase_conflict);
  object.Set("added", to_script(env, report.entries.added));
  object.Set("changed", to_script(env, report.entries.changed));
  object.Set("removed", to_script(env, report.entries.removed));
  object.Set("conflicts", to_script(env, report.entries.conflicts));
  object.Set("fieldsLost", to_script(env, report.entries.fields_lost));
  return object;
}

std::string utf8_argument(const Napi::Value& value) {
  // UTF-8 cannot carry a lone surrogate; the conversion would replace it with U+FFFD, making
  // different strings equal. Anything but a string skips this check and fails in Utf8Value.
  if (value.IsString()) require_well_formed(value.Env(), value);
  return value.As<Napi::String>().Utf8Value();
}

}  // namespace vault_addon
