// Built as part of the layer beneath addon: must not compile (see CMakeLists.txt).
#include "addon/frame.hpp"
