// Costs of the pieces every call pays for: the key derivation, base64, the
// document's text form, the merge and the password generator.
#include <benchmark/benchmark.h>

#include <string>

#include "data/document.hpp"
#include "data/model.hpp"
#include "storage/base64.hpp"
#include "storage/password_generator.hpp"
#include "storage/sealing.hpp"
#include "sync/merge.hpp"

namespace {

// The benchmarks stamp their documents with the wall clock, as the calls do.
const vault_data::Clock& clock() { return vault_data::system_clock(); }

// A database whose log holds count additions and as many updates.
vault_data::Database database_with(int count, const std::string& prefix) {
  vault_data::Database database(clock());
  for (int i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    database.add_entry(vault_data::Entry(name, {{"notes", "n"}, {"password", "p"}, {"username", "u"}}),
                       clock());
    database.update_entry(vault_data::Entry(name, {{"password", "changed"}}), clock());
  }
  return database;
}

void KeyDerivation(benchmark::State& state) {
  const std::string salt = vault_storage::random_salt();
  for (auto _ : state) benchmark::DoNotOptimize(vault_storage::derive_key("passphrase", salt));
}
BENCHMARK(KeyDerivation)->Unit(benchmark::kMillisecond);

void Base64RoundTrip(benchmark::State& state) {
  const std::string bytes(static_cast<std::size_t>(state.range(0)), '\x5a');
  for (auto _ : state) benchmark::DoNotOptimize(vault_base_64::decode(vault_base_64::encode(bytes)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Base64RoundTrip)->Arg(1 << 20);

void DocumentRoundTrip(benchmark::State& state) {
  const auto text = vault_data::database_to_text(database_with(static_cast<int>(state.range(0)), "entry"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vault_data::database_to_text(vault_data::database_from_text(text.view(), clock())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(DocumentRoundTrip)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

void MergeDivergedLogs(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  vault_data::Database local = database_with(count, "shared");
  vault_data::Database remote = local;
  for (int i = 0; i < count; ++i) {
    local.add_entry(vault_data::Entry("local" + std::to_string(i), {}), clock());
    remote.add_entry(vault_data::Entry("remote" + std::to_string(i), {}), clock());
  }
  for (auto _ : state) benchmark::DoNotOptimize(vault_sync::merge_databases(local, remote, clock()));
}
BENCHMARK(MergeDivergedLogs)->Arg(1000)->Unit(benchmark::kMillisecond);

void GeneratePassword(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(vault_storage::random_password(static_cast<std::uint32_t>(state.range(0)),
                                                            "abcdefghijklmnopqrstuvwxyz0123456789"));
  }
}
BENCHMARK(GeneratePassword)->Arg(32)->Arg(1000000);

}  // namespace
