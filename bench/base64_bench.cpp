// base64 each way over random bytes, the shape of sealed bodies and salts.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>

#include "storage/base64.hpp"
#include "storage/sealing.hpp"

namespace {

std::string random_bytes(std::int64_t size) {
  vault_storage::require_sodium();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

void Base64Encode(benchmark::State& state) {
  const std::string bytes = random_bytes(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(vault_base_64::encode(bytes));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Base64Encode)->Arg(16)->Arg(1 << 20)->Arg(32 << 20);

// Bytes processed are the encoded text's, the input of the decoder.
void Base64Decode(benchmark::State& state) {
  const std::string text = vault_base_64::encode(random_bytes(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vault_base_64::decode(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(Base64Decode)->Arg(16)->Arg(1 << 20)->Arg(32 << 20);

}  // namespace
