// Registration of the module "bridge": one function per row of the table.

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/function_table.hpp"

static Napi::Object init_bridge(Napi::Env env, Napi::Object exports) {
  return vault_addon::register_functions(env, exports, vault_addon::call_entry);
}

NODE_API_MODULE(bridge, init_bridge)
