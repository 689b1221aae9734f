// Built as part of the layer beneath sync: must not compile (see CMakeLists.txt).
#include "sync/merge.hpp"
