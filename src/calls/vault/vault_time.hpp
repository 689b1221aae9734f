#pragma once
// Times as a vault's history shows them.

#include <string>
#include <string_view>

#include "data/timestamp.hpp"

namespace vault_calls {

// ISO 8601 in UTC with whole microseconds, as documents keep them:
// "2026-12-24T03:40:35.123456Z".
std::string iso_8601(vault_data::Timestamp ticks);

// The same written into text, for a caller that formats many: a view of it.
using IsoText = char[48];
std::string_view iso_8601(vault_data::Timestamp ticks, IsoText& text);

}  // namespace vault_calls
