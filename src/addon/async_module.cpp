// Registration of the module "bridge_async": the functions of the same table
// as "bridge", each returning a Promise and running off the calling thread.

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/function_table.hpp"

static Napi::Object init_bridge_async(Napi::Env env, Napi::Object exports) {
  return vault_addon::register_functions(env, exports, vault_addon::call_entry_async);
}

NODE_API_MODULE(bridge_async, init_bridge_async)
