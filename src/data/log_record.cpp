/*
 * Makes the log records that document changes append, and maps their actions to and from text.
 * Each record gets a fresh random id, the id of its predecessor as given by the caller, and a time
 * placed after the newest known record.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <sodium.h>

#include "data/model.hpp"
#include "storage/sealing.hpp"

namespace vault_data {

namespace {

// These texts are stored in documents: changing one would make log_action_from_json refuse records
// already written with it.
constexpr std::string_view add_text = "ADD";
constexpr std::string_view remove_text = "REMOVE";
constexpr std::string_view update_text = "UPDATE";

}  // namespace

std::string_view action_to_text(LogAction action) {
  switch (action) {
    case LogAction::ADD: return add_text;
    case LogAction::REMOVE: return remove_text;
    case LogAction::UPDATE: return update_text;
  }
  return add_text;  // not reached: every action is named above
}

std::optional<LogAction> action_from_text(std::string_view text) {
  if (text == add_text) return LogAction::ADD;
  if (text == remove_text) return LogAction::REMOVE;
  if (text == update_text) return LogAction::UPDATE;
  return std::nullopt;
}

std::string new_log_id() {
  vault_storage::require_sodium();
  std::string id;
  id.reserve(32);
  for (int group = 0; group < 4; ++group) {
    // Eight zero-padded digits and the terminator, so 42 becomes "0000002a" and four groups fill
    // exactly 32 characters.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(randombytes_random()));
    id.append(hex, 8);
  }
  return id;
}

Timestamp next_record_time(Timestamp now, std::optional<Timestamp> newest) {
  constexpr Timestamp microsecond = 10;  // ticks
  if (!newest) return now;
  // A step of one tick would vanish in the text, which stores ticks / 10. With newest 5000, a now
  // of 1000 gives 5010 and a now of 7000 stays 7000. Near INT64_MAX the sum is capped instead of
  // overflowing.
  const Timestamp after = *newest > INT64_MAX - microsecond ? INT64_MAX : *newest + microsecond;
  return std::max(now, after);
}

LogRecord make_log_record(std::string parent_id, LogAction action, Plaintext entry_name,
                          Entry entry, const Clock& clock, std::optional<Timestamp> newest) {
  LogRecord record;
  record.t = next_record_time(clock_now(clock), newest);
  record.id = new_log_id();
  record.parent_id = std::move(parent_id);
  record.action = action;
  record.entry_name = std::move(entry_name);
  record.entry = std::move(entry);
  return record;
}

}  // namespace vault_data
