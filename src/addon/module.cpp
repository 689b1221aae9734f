// Registration of the module "bridge": one function per row of the table.

#include <napi.h>

#include "addon/frame.hpp"
#include "addon/function_table.hpp"

namespace vault_addon {
namespace {

Napi::Object init(Napi::Env env, Napi::Object exports) {
  for (const FunctionRow& row : function_table()) {
    // No name of its own: the function's name property is "".
    exports.Set(row.export_name,
                Napi::Function::New(env, call_entry, nullptr, const_cast<FunctionRow*>(&row)));
  }
  return exports;
}

}  // namespace
}  // namespace vault_addon

static Napi::Object init_bridge(Napi::Env env, Napi::Object exports) {
  return vault_addon::init(env, exports);
}

NODE_API_MODULE(bridge, init_bridge)
