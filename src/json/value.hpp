#pragma once
// A JSON value to be written: null, boolean, number, string, array or object.
// Objects keep their members in ascending byte order of their keys.

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vault_json {

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::map<std::string, Value>;

  Value() noexcept : content_(nullptr) {}
  Value(std::nullptr_t) noexcept : content_(nullptr) {}
  Value(bool flag) noexcept : content_(flag) {}
  Value(double number) noexcept : content_(number) {}
  Value(std::string text) : content_(std::move(text)) {}
  Value(const char* text) : content_(std::string(text)) {}
  Value(Array elements) : content_(std::move(elements)) {}
  Value(Object members) : content_(std::move(members)) {}

  using Content = std::variant<std::nullptr_t, bool, double, std::string, Array, Object>;
  const Content& content() const noexcept { return content_; }

 private:
  Content content_;
};

}  // namespace vault_json
