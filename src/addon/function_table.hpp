#pragma once
// The one table of the 14 script functions: export name, argument checks and
// the plain C++ call each one runs.

#include <vector>

#include "addon/frame.hpp"

namespace vault_addon {

// The 14 rows in registration order.
const std::vector<FunctionRow>& function_table();

// Sets one function per row on exports, each running entry with its row as
// data. No function gets a name of its own: each name property is "".
Napi::Object register_functions(Napi::Env env, Napi::Object exports, Body entry);

}  // namespace vault_addon
