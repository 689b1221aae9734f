#pragma once
// How a vault's answers become script values.

#include <optional>
#include <string>
#include <vector>

#include <napi.h>

#include "calls/vault/vault.hpp"

namespace vault_addon {

// A method that answers nothing resolves to undefined.
struct Done {};

Napi::Value to_script(Napi::Env env, Done);
Napi::Value to_script(Napi::Env env, const std::vector<std::string>& names);
Napi::Value to_script(Napi::Env env, const std::vector<vault_data::Plaintext>& names);
Napi::Value to_script(Napi::Env env, const vault_data::Entry& entry);
Napi::Value to_script(Napi::Env env, const std::optional<vault_data::Entry>& entry);
Napi::Value to_script(Napi::Env env, const std::vector<vault_calls::EntryVersion>& versions);
Napi::Value to_script(Napi::Env env, const vault_calls::AddManyReport& report);
// Flat: name, username, changed (ISO 8601), and notes where they were asked for, per entry.
Napi::Value to_script(Napi::Env env, const std::vector<vault_calls::EntrySummary>& summaries);
Napi::Value to_script(Napi::Env env, vault_calls::SyncTexts&& texts);
Napi::Value to_script(Napi::Env env, const vault_calls::MergeReport& report);

// A string argument's UTF-8 bytes.
std::string utf8_argument(const Napi::Value& value);

}  // namespace vault_addon
