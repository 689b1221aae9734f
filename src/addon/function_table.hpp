#pragma once
// The one table of the 14 script functions: export name, argument checks and
// the plain C++ call each one runs.

#include <vector>

#include "addon/frame.hpp"

namespace vault_addon {

// The 14 rows in registration order.
const std::vector<FunctionRow>& function_table();

}  // namespace vault_addon
