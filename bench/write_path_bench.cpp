// The pieces of a call that changes a 10,000-entry vault, each timed alone:
// opening the sealed body, the parse, the model built and freed, the text
// written and sealed (in one buffer each, or streamed chunk by chunk), and
// the crash-safe write. Each run starts from fresh buffers, as a call does.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "data/document.hpp"
#include "data/document_edit.hpp"
#include "data/document_writer.hpp"
#include "json/reader.hpp"
#include "realistic_database.hpp"
#include "storage/atomic_write.hpp"
#include "storage/posix_file_system.hpp"
#include "storage/sealing.hpp"
#include "storage/sealing_writer.hpp"
#include "support/model/database.hpp"

namespace {

constexpr int vault_entries = 10000;

struct Vault {
  vault_storage::DerivedKey key = vault_storage::derive_key("passphrase", vault_storage::random_salt());
  vault_data::Database database = vault_bench::RealisticDatabase(1).make(vault_entries);
  vault_storage::SecretString text = vault_data::database_to_text(database);
  std::string body = vault_storage::seal_into(std::string(), text.view(), key);
};

const Vault& vault() {
  static const Vault made;
  return made;
}

vault_storage::SecretString opened() {
  return vault_storage::open_sealed_body(vault().body, vault().key);
}

void OpenSealedBody(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(opened().data());
}
BENCHMARK(OpenSealedBody)->Unit(benchmark::kMillisecond);

void ParsePlaintext(benchmark::State& state) {
  const vault_storage::SecretString plaintext = opened();
  for (auto _ : state) {
    auto parsed = vault_json::ParsedText::parse_padded(plaintext.view());
    benchmark::DoNotOptimize(parsed->root());
    state.PauseTiming();
    parsed.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(ParsePlaintext)->Unit(benchmark::kMillisecond);

void BuildModel(benchmark::State& state) {
  const vault_storage::SecretString plaintext = opened();
  const auto parsed = vault_json::ParsedText::parse_padded(plaintext.view());
  for (auto _ : state) {
    auto database = std::make_unique<vault_data::Database>(
        vault_data::database_from_json(parsed->root(), vault_data::system_clock()));
    state.PauseTiming();
    database.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BuildModel)->Unit(benchmark::kMillisecond);

// What the entry calls build instead of the model: the loaded entries and
// records stay in the parse.
void BuildEdit(benchmark::State& state) {
  const vault_storage::SecretString plaintext = opened();
  const auto parsed = vault_json::ParsedText::parse_padded(plaintext.view());
  for (auto _ : state) {
    auto edit = std::make_unique<vault_data::DocumentEdit>(parsed->root());
    benchmark::DoNotOptimize(edit.get());
  }
}
BENCHMARK(BuildEdit)->Unit(benchmark::kMillisecond);

void FreeModel(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto database = std::make_unique<vault_data::Database>(vault().database);
    state.ResumeTiming();
    database.reset();
  }
}
BENCHMARK(FreeModel)->Unit(benchmark::kMillisecond);

void WriteText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vault_data::database_to_text(vault().database).data());
}
BENCHMARK(WriteText)->Unit(benchmark::kMillisecond);

void SealText(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vault_storage::seal_into(std::string(), vault().text.view(), vault().key));
  }
}
BENCHMARK(SealText)->Unit(benchmark::kMillisecond);

// Text written and sealed chunk by chunk; the sink only looks at each piece.
void WriteAndSealStreamed(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t sealed = 0;
    vault_storage::SealingWriter writer(vault().key, [&](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      sealed += piece.size();
    });
    vault_data::write_database(vault().database, writer);
    writer.finish();
    benchmark::DoNotOptimize(sealed);
  }
}
BENCHMARK(WriteAndSealStreamed)->Unit(benchmark::kMillisecond);

// The edited document's text, its records read again from the parse, sealed
// chunk by chunk.
void WriteAndSealEditStreamed(benchmark::State& state) {
  const vault_storage::SecretString plaintext = opened();
  const auto parsed = vault_json::ParsedText::parse_padded(plaintext.view());
  vault_data::DocumentEdit edit(parsed->root());
  edit.add_entry(vault_data::Entry("a new entry", {{"password", "p"}}), vault_data::system_clock());
  for (auto _ : state) {
    std::size_t sealed = 0;
    vault_storage::SealingWriter writer(vault().key, [&](std::string_view piece) {
      benchmark::DoNotOptimize(piece.data());
      sealed += piece.size();
    });
    edit.write(writer);
    writer.finish();
    benchmark::DoNotOptimize(sealed);
  }
}
BENCHMARK(WriteAndSealEditStreamed)->Unit(benchmark::kMillisecond);

// Temporary file written, synced, renamed and its directory synced.
void WriteFileAtomically(benchmark::State& state) {
  const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           "/bridge-bench-write";
  for (auto _ : state) {
    vault_storage::write_file_atomically(path, vault().body, vault_storage::posix_file_system());
  }
  std::remove(path.c_str());
}
BENCHMARK(WriteFileAtomically)->Unit(benchmark::kMillisecond);

}  // namespace
