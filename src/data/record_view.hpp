#pragma once
// Entries and log records read from parsed text without copying: their
// strings are views into the parse and live no longer than it does. The
// model's entry_from_json and log_record_from_json are these, then copied;
// the document writer writes either form to the same bytes.

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "data/model.hpp"
#include "json/reader.hpp"

namespace vault_data {

struct EntryView {
  std::string_view name;
  Timestamp edited = 0;
  // As the model keeps them: ascending byte order of the keys, each once.
  std::vector<std::pair<std::string_view, std::string_view>> properties;
};

struct LogRecordView {
  std::string_view id;
  std::string_view parent_id;
  Timestamp t = 0;
  LogAction action = LogAction::ADD;
  std::string_view entry_name;
  EntryView entry;
};

// Pairs in text order to the order of a map that took them one by one with
// insert_or_assign: ascending byte order of their keys (first), the last of
// equal keys kept. Pairs already in that order stay as they are.
template <class Pair>
void order_like_a_map(std::vector<Pair>& pairs) {
  const auto key_before = [](const Pair& a, const Pair& b) { return a.first < b.first; };
  const auto out_of_order = [](const Pair& a, const Pair& b) { return !(a.first < b.first); };
  if (std::adjacent_find(pairs.begin(), pairs.end(), out_of_order) == pairs.end()) return;
  std::stable_sort(pairs.begin(), pairs.end(), key_before);
  auto kept = pairs.begin();
  for (auto at = pairs.begin(); at != pairs.end(); ++at) {
    const auto next = std::next(at);
    if (next != pairs.end() && next->first == at->first) continue;
    *kept++ = *at;
  }
  pairs.erase(kept, pairs.end());
}

// Reads element into view, reusing its memory. One pass over the fields;
// where a key repeats, the last one counts; missing or mistyped members read
// as empty.
void read_entry(vault_json::Element element, EntryView& view);
// The same for a record; throws DatabaseLoadError for an "action" that is not
// one of the three texts.
void read_log_record(vault_json::Element element, LogRecordView& view);

// The records of the document under root, in log order; throws
// DatabaseLoadError where database_from_json would: for an unknown action.
std::vector<LogRecordView> log_record_views(vault_json::Element root);

// The entries of the document under root as the model keeps them: in byte
// order of their keys, the last of repeated keys; each with its key.
std::vector<std::pair<std::string_view, EntryView>> entry_views(vault_json::Element root);

// Copies that own their strings.
Entry owned_entry(const EntryView& view);
LogRecord owned_log_record(const LogRecordView& view);

}  // namespace vault_data
