#pragma once
// Glue between script values and the plain C++ calls: each parameter type of
// a call says how its argument is converted, and each result type how it goes
// back, so that one template serves as the body of every function.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <napi.h>

#include "addon/async_call.hpp"
#include "addon/frame.hpp"
#include "addon/results.hpp"
#include "calls/call_context.hpp"
#include "calls/script_error.hpp"
#include "calls/transport_text.hpp"
#include "storage/secret.hpp"

namespace vault_addon {

// A string argument's UTF-8 bytes; passphrases among them, so wiped at the end.
class StringArgument {
 public:
  explicit StringArgument(std::string bytes) : bytes_(std::move(bytes)) {}
  StringArgument(StringArgument&&) = default;
  StringArgument(const StringArgument&) = delete;
  ~StringArgument() { vault_storage::wipe(bytes_); }
  operator std::string_view() const noexcept { return bytes_; }

 private:
  std::string bytes_;
};

template <class Parameter>
struct Converter;

// The call context is no script argument: it is made anew for every call.
template <>
struct Converter<const vault_calls::CallContext&> {
  static vault_calls::CallContext convert(const Napi::CallbackInfo&, std::size_t&) {
    return vault_calls::CallContext::for_current_user();
  }
};

// Refuses a string that is not well-formed UTF-16: its lone surrogates would
// each become U+FFFD in UTF-8, so different names, passphrases or texts
// would reach the call as the same bytes. The host's own check
// (String.prototype.isWellFormed) answers at once for one-byte strings.
inline void require_well_formed(Napi::Env env, const Napi::Value& value) {
  const Napi::Value prototype = env.Global().Get("String").As<Napi::Object>().Get("prototype");
  const Napi::Value check =
      prototype.IsObject() ? prototype.As<Napi::Object>().Get("isWellFormed") : Napi::Value();
  if (!check.IsFunction()) throw vault_calls::InvalidText("the host cannot check a string");
  if (!check.As<Napi::Function>().Call(value, {}).ToBoolean()) {
    throw vault_calls::InvalidText("a string argument holds a lone surrogate");
  }
}

// Values of other types go on to the host's own conversion error.
template <>
struct Converter<std::string_view> {
  static StringArgument convert(const Napi::CallbackInfo& info, std::size_t& index) {
    const Napi::Value value = info[index++];
    if (value.IsString()) require_well_formed(info.Env(), value);
    return StringArgument(value.As<Napi::String>().Utf8Value());
  }
};

// A transport text owned for the length of the call. Not secret: never wiped.
class TransportArgument {
 public:
  explicit TransportArgument(std::string bytes) : bytes_(std::move(bytes)) {}
  operator vault_calls::TransportTextView() const noexcept { return std::string_view(bytes_); }

 private:
  std::string bytes_;
};

// A valid transport text is ASCII, where one byte per character is exact and
// much cheaper than UTF-8; anything else keeps its UTF-8 bytes, so that the
// decoder reports the same fault either way.
template <>
struct Converter<vault_calls::TransportTextView> {
  static TransportArgument convert(const Napi::CallbackInfo& info, std::size_t& index) {
    const Napi::Value value = info[index++];
    napi_env env = info.Env();
    std::size_t characters = 0;
    std::size_t utf8_bytes = 0;
    NAPI_THROW_IF_FAILED(env, napi_get_value_string_utf16(env, value, nullptr, 0, &characters),
                         TransportArgument(""));
    NAPI_THROW_IF_FAILED(env, napi_get_value_string_utf8(env, value, nullptr, 0, &utf8_bytes),
                         TransportArgument(""));
    if (characters != utf8_bytes) return TransportArgument(value.As<Napi::String>().Utf8Value());
    std::string bytes(characters + 1, '\0');
    std::size_t copied = 0;
    NAPI_THROW_IF_FAILED(
        env, napi_get_value_string_latin1(env, value, bytes.data(), bytes.size(), &copied),
        TransportArgument(""));
    bytes.resize(copied);
    return TransportArgument(std::move(bytes));
  }
};

template <>
struct Converter<std::uint32_t> {
  static std::uint32_t convert(const Napi::CallbackInfo& info, std::size_t& index) {
    return info[index++].As<Napi::Number>().Uint32Value();
  }
};

template <auto Function>
struct Bind;

template <class Result, class... Parameters, Result (*Function)(Parameters...)>
struct Bind<Function> {
  // Every parameter but the call context is a script argument.
  static constexpr std::size_t arity =
      sizeof...(Parameters) - (std::is_same_v<Parameters, const vault_calls::CallContext&> + ... + 0);

  static Napi::Value body(const Napi::CallbackInfo& info) {
    std::size_t index = 0;
    // Braced initialisation converts the arguments strictly in order.
    std::tuple<decltype(Converter<Parameters>::convert(info, index))...> arguments{
        Converter<Parameters>::convert(info, index)...};
    return to_script(info.Env(), std::apply(Function, std::move(arguments)));
  }

  // The same conversions as body, in a tuple that the asynchronous call keeps.
  using Arguments = std::tuple<decltype(Converter<Parameters>::convert(
      std::declval<const Napi::CallbackInfo&>(), std::declval<std::size_t&>()))...>;

  static Arguments convert(const Napi::CallbackInfo& info) {
    std::size_t index = 0;
    return Arguments{Converter<Parameters>::convert(info, index)...};
  }

  static Result run(Arguments& arguments) { return std::apply(Function, arguments); }

  static void start(const Napi::CallbackInfo& info, Napi::Promise::Deferred deferred) {
    const auto& row = *static_cast<const FunctionRow*>(info.Data());
    start_call<Result, Arguments, &Bind::run>(info, row.export_name, row.freed, deferred,
                                               &Bind::convert);
  }
};

// The bodies of a script function that runs the plain C++ call Function.
template <auto Function>
constexpr Binding bind = {&Bind<Function>::body, &Bind<Function>::start, Bind<Function>::arity};

}  // namespace vault_addon
