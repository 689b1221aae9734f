// The document's text form each way, at 10, 1,000 and 10,000 entries.
#include <benchmark/benchmark.h>

#include <string>

#include "data/document.hpp"
#include "realistic_database.hpp"
#include "support/model/database.hpp"

namespace {

// A new generator seeded with 1 on each call, so equal entry counts give the same document here
// and in DocumentWrite.
std::string document_text(int entry_count) {
  const auto text = vault_data::database_to_text(vault_bench::RealisticDatabase(1).make(entry_count));
  return std::string(text.data(), text.size());
}

void DocumentParse(benchmark::State& state) {
  const std::string text = document_text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The parsed database is a temporary, so its destruction is timed along with the parse.
    benchmark::DoNotOptimize(vault_data::database_from_text(text, vault_data::system_clock()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["document_bytes"] = static_cast<double>(text.size());
}
// Arguments are entry counts; each entry brings five log records, so 10000 means 50000 records to
// parse.
BENCHMARK(DocumentParse)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void DocumentWrite(benchmark::State& state) {
  const vault_data::Database database =
      vault_bench::RealisticDatabase(1).make(static_cast<int>(state.range(0)));
  // Set inside the loop because the length is known only once text is written; every pass writes
  // the same database, so the last size holds for all.
  std::int64_t size = 0;
  for (auto _ : state) {
    const auto text = vault_data::database_to_text(database);
    size = static_cast<std::int64_t>(text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["document_bytes"] = static_cast<double>(size);
}
BENCHMARK(DocumentWrite)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
