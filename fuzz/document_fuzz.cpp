// Document text -> model -> text on any input.
//
// Properties: loading refuses an input only with DatabaseLoadError; the text
// written from what loaded loads again without error, and writing is then a
// fixpoint: write(load(write(load(input)))) == write(load(input)). The entry
// calls' DocumentEdit over the same parse writes exactly what the model writes.

#include <optional>

#include "data/document.hpp"
#include "data/document_edit.hpp"
#include "data/errors.hpp"
#include "fixed_clock.hpp"
#include "harness.hpp"
#include "support/model/database.hpp"

using fuzz_support::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz_support::FixedClock clock;
  std::optional<vault_data::Database> loaded;
  try {
    loaded.emplace(vault_data::database_from_text(fuzz_support::text_of(data, size), clock));
  } catch (const vault_data::DatabaseLoadError&) {
    return 0;  // the one refusal there is; any other exception ends the run
  }
  const auto first = vault_data::database_to_text(*loaded);

  // Where the model loads, the edit does too; an exception here ends the run.
  const auto parsed = vault_json::ParsedText::parse(fuzz_support::text_of(data, size));
  vault_storage::SecretString edited;
  vault_data::DocumentEdit(parsed->root()).write(edited);
  require(edited == first, "the edit writes the model's text");

  // A text the module wrote itself must load; an exception here ends the run.
  const auto second = vault_data::database_to_text(
      vault_data::database_from_text({first.data(), first.size()}, clock));
  require(second == first, "writing what was loaded is a fixpoint");
  return 0;
}
