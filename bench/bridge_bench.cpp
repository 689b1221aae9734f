// The floor of every call that needs a key: one Argon2id derivation.
#include <benchmark/benchmark.h>

#include <string>

#include "storage/sealing.hpp"

namespace {

void KeyDerivation(benchmark::State& state) {
  const std::string salt = vault_storage::random_salt();
  for (auto _ : state) benchmark::DoNotOptimize(vault_storage::derive_key("passphrase", salt));
}
BENCHMARK(KeyDerivation)->Unit(benchmark::kMillisecond);

}  // namespace
