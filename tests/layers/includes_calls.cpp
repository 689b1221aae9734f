// Built as part of the layer beneath calls: must not compile (see CMakeLists.txt).
#include "calls/call_context.hpp"
