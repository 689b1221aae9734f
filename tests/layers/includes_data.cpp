// Built as part of the layer beneath data: must not compile (see CMakeLists.txt).
#include "data/model.hpp"
