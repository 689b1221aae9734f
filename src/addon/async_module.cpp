// Registration of the module "bridge_async": the functions of the same table
// as "bridge", each returning a Promise and running off the calling thread,
// none once its environment closes (script_environment.hpp).

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/function_table.hpp"
#include "addon/script_environment.hpp"

static Napi::Object init_bridge_async(Napi::Env env, Napi::Object exports) {
  vault_addon::attach_environment(env);
  return vault_addon::register_functions(env, exports, vault_addon::call_entry_async);
}

NODE_API_MODULE(bridge_async, init_bridge_async)
