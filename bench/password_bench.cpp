// random_password at the sizes a person asks for and at a million characters.
#include <benchmark/benchmark.h>

#include "storage/password_generator.hpp"

namespace {

void GeneratePassword(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(vault_storage::random_password(
        size, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_!"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GeneratePassword)->Arg(32)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace
