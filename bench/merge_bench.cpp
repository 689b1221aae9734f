// The merge of two logs of records_per_entry × entries records that share
// their first half; the result is built and dropped in each iteration.
#include <benchmark/benchmark.h>

#include "realistic_database.hpp"
#include "sync/merge.hpp"

namespace {

void MergeDivergedLogs(benchmark::State& state) {
  const auto [local, remote] = vault_bench::diverged_pair(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vault_sync::merge_databases(local, remote, vault_data::system_clock()));
  state.counters["records_each"] = static_cast<double>(local.log.size());
}
BENCHMARK(MergeDivergedLogs)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
