// Built as part of the layer beneath json: must not compile (see CMakeLists.txt).
#include "json/reader.hpp"
