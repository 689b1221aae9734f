#include "addon/summary_answer.hpp"

#include <algorithm>
#include <cstring>

#include "calls/vault/vault_time.hpp"
#include "json/writer.hpp"

namespace vault_addon {

namespace {

bool is_ascii(std::string_view text) noexcept {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & 0x8080808080808080u) != 0) return false;
  }
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                     [](char byte) { return (static_cast<unsigned char>(byte) & 0x80) == 0; });
}

void append(vault_storage::SecretString& out, std::string_view text) { out.append(text.data(), text.size()); }

// A list property's items, one a line; lines left empty by another client are none.
void write_list(std::string_view list, vault_storage::SecretString& out) {
  out.push_back('[');
  bool first = true;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find('\n'), list.size());
    if (end > 0) {
      if (!first) out.push_back(',');
      vault_json::write_string(list.substr(0, end), out);
      first = false;
    }
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  out.push_back(']');
}

}  // namespace

SummaryAnswer::SummaryAnswer(std::optional<std::string> lowered_query) : query_(std::move(lowered_query)) {
  text_.push_back('[');
}

SummaryAnswer::Match SummaryAnswer::match_text(std::string_view text) {
  if (!is_ascii(text)) return Match::undecided;
  lowered_.assign(text.data(), text.size());
  for (char& byte : lowered_) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return lowered_.view().find(*query_) != std::string_view::npos ? Match::yes : Match::no;
}

// No item holds a line break, so in ASCII an occurrence of a query without one
// in the list's text is within one item.
SummaryAnswer::Match SummaryAnswer::match_list(std::string_view list) {
  if (query_->find('\n') != std::string::npos) return is_ascii(list) ? Match::no : Match::undecided;
  return match_text(list);
}

SummaryAnswer::Match SummaryAnswer::match(const vault_calls::EntrySummary& summary) {
  if (query_->empty()) return Match::yes;
  bool undecided = false;
  const auto decide = [&undecided](Match match) {
    if (match == Match::undecided) undecided = true;
    return match == Match::yes;
  };
  if (decide(match_text(summary.name)) || decide(match_text(summary.username)) ||
      decide(match_list(summary.urls)) || decide(match_list(summary.tags)) ||
      (summary.notes && decide(match_text(*summary.notes)))) {
    return Match::yes;
  }
  return undecided ? Match::undecided : Match::no;
}

void SummaryAnswer::add(const vault_calls::EntrySummary& summary) {
  const Match found = query_ ? match(summary) : Match::yes;
  if (found == Match::no) return;
  if (found == Match::undecided) undecided_.push_back(written_);
  write(summary, found == Match::undecided && summary.notes);
  // Every summary goes out without a query: room for all of them, the size of
  // the first times their number and a quarter, made once rather than by
  // doubling (each step a copy, a wipe of the old block and fresh pages).
  if (!query_ && written_ == 1) text_.reserve(text_.size() * summary.of / 4 * 5 + 256);
}

void SummaryAnswer::write(const vault_calls::EntrySummary& summary, bool with_notes) {
  if (written_++ > 0) text_.push_back(',');
  append(text_, "{\"name\":");
  vault_json::write_string(summary.name, text_);
  append(text_, ",\"username\":");
  vault_json::write_string(summary.username, text_);
  vault_calls::IsoText time;
  append(text_, ",\"changed\":");
  vault_json::write_string(vault_calls::iso_8601(summary.changed, time), text_);
  append(text_, ",\"urls\":");
  write_list(summary.urls, text_);
  append(text_, ",\"tags\":");
  write_list(summary.tags, text_);
  if (with_notes) {
    append(text_, ",\"notes\":");
    vault_json::write_string(*summary.notes, text_);
  }
  text_.push_back('}');
}

Napi::Value SummaryAnswer::to_script(Napi::Env env) {
  vault_storage::SecretString& closed = text_;
  closed.push_back(']');
  napi_value text = nullptr;
  // ASCII is Latin-1 too, which the host copies as it is, without decoding.
  if (is_ascii(closed.view())) {
    NAPI_THROW_IF_FAILED(env, napi_create_string_latin1(env, closed.data(), closed.size(), &text), Napi::Value());
  } else {
    NAPI_THROW_IF_FAILED(env, napi_create_string_utf8(env, closed.data(), closed.size(), &text), Napi::Value());
  }
  Napi::Uint32Array undecided = Napi::Uint32Array::New(env, undecided_.size());
  std::copy(undecided_.begin(), undecided_.end(), undecided.Data());
  Napi::Array answer = Napi::Array::New(env, 2);
  answer.Set(0u, Napi::Value(env, text));
  answer.Set(1u, undecided);
  return answer;
}

Napi::Value to_script(Napi::Env env, SummaryAnswer&& answer) { return answer.to_script(env); }

}  // namespace vault_addon
