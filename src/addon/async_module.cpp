// Registration of the module "bridge_async": the functions of the same table
// as "bridge", each returning a Promise and running off the calling thread.

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/function_table.hpp"

namespace vault_addon {
namespace {

Napi::Object init(Napi::Env env, Napi::Object exports) {
  for (const FunctionRow& row : function_table()) {
    exports.Set(row.export_name, Napi::Function::New(env, call_entry_async, nullptr,
                                                     const_cast<FunctionRow*>(&row)));
  }
  return exports;
}

}  // namespace
}  // namespace vault_addon

static Napi::Object init_bridge_async(Napi::Env env, Napi::Object exports) {
  return vault_addon::init(env, exports);
}

NODE_API_MODULE(bridge_async, init_bridge_async)
