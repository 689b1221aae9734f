#pragma once
// Entry summaries go to the script as one compact JSON text, which one
// JSON.parse makes into objects in the host's own code (no cold script loop
// over thousands of entries). A search filters here, on the pool thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <napi.h>

#include "calls/vault/vault.hpp"
#include "storage/secret.hpp"

namespace vault_addon {

class SummaryAnswer {
 public:
  // Without a query every summary is answered. A query comes lowered as
  // String.prototype.toLowerCase lowers, and it is matched here only against
  // ASCII fields, which that lowering maps byte for byte. An entry it does not
  // match in ASCII but that has text beyond ASCII is answered as undecided
  // (with its notes, when they were asked for), for the script to decide.
  explicit SummaryAnswer(std::optional<std::string> lowered_query);

  void add(const vault_calls::EntrySummary& summary);
  // [the JSON text of an array of summaries, a Uint32Array of the positions in
  // it of the undecided ones]. Once only: it closes the text.
  Napi::Value to_script(Napi::Env env);

 private:
  enum class Match { yes, no, undecided };
  Match match_text(std::string_view text);
  Match match_list(std::string_view list);
  Match match(const vault_calls::EntrySummary& summary);
  void write(const vault_calls::EntrySummary& summary, bool with_notes);

  std::optional<std::string> query_;
  vault_storage::SecretString text_;
  vault_storage::SecretString lowered_;
  std::vector<std::uint32_t> undecided_;
  std::uint32_t written_ = 0;
};
Napi::Value to_script(Napi::Env env, SummaryAnswer&& answer);

}  // namespace vault_addon
