// The merge of two documents' parses, as mergeDb and the vault run it, timed
// from the parses to the merged text: of two logs of records_per_entry ×
// entries records that share their first half, and of logs whose records
// share one id.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>

#include "data/document.hpp"
#include "json/reader.hpp"
#include "realistic_database.hpp"
#include "sync/merged_document.hpp"
#include "support/model/database.hpp"

namespace {

// Both logs' records read from the parses, ordered, and the merged text
// written into one buffer.
void MergeParsedDocuments(benchmark::State& state) {
  const auto [local, remote] = vault_bench::diverged_pair(static_cast<int>(state.range(0)));
  const auto local_parse = vault_json::ParsedText::parse(vault_data::database_to_text(local).view());
  const auto remote_parse = vault_json::ParsedText::parse(vault_data::database_to_text(remote).view());
  std::size_t written = 0;
  for (auto _ : state) {
    const vault_sync::MergedDocument merged(vault_sync::merge_side(local_parse->root()),
                                            vault_sync::merge_side(remote_parse->root()));
    std::string text;
    merged.write(text);
    written = text.size();
  }
  state.counters["text_bytes"] = static_cast<double>(written);
}
BENCHMARK(MergeParsedDocuments)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A document of records with one id or each its own, as another client or a
// damaged copy could write it: every record a different password for its own
// entry, in time order.
std::string log_of(int records, bool one_id, int first) {
  std::string text = "{\"entries\": {}, \"log\": [";
  char record[256];
  for (int index = first; index < first + records; ++index) {
    if (index != first) text += ", ";
    std::snprintf(record, sizeof record,
                  "{\"action\": \"ADD\", \"entry\": {\"edited\": \"0\", \"name\": \"entry%d\", "
                  "\"properties\": {\"password\": \"secret%d\"}}, \"entry_name\": \"entry%d\", "
                  "\"id\": \"%032d\", \"parent_id\": \"\", \"t\": \"%d\"}",
                  index, index, index, one_id ? 7 : index, 1000 + index);
    text += record;
  }
  text += "]}";
  return text;
}

// range(0) records in all, half on each side and none shared; range(1) is 1
// when they all share one id. Linear either way: the two cost about the same.
void MergeRecordsSharingAnId(benchmark::State& state) {
  const int half = static_cast<int>(state.range(0) / 2);
  const bool one_id = state.range(1) != 0;
  const auto local_parse = vault_json::ParsedText::parse(log_of(half, one_id, 0));
  const auto remote_parse = vault_json::ParsedText::parse(log_of(half, one_id, half));
  for (auto _ : state) {
    const vault_sync::MergedDocument merged(vault_sync::merge_side(local_parse->root()),
                                            vault_sync::merge_side(remote_parse->root()));
    std::string text;
    merged.write(text);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(MergeRecordsSharingAnId)
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({80000, 0})
    ->Args({80000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
