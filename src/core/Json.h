// Objects with serialised properties and their JSON text form.
//
// The writer is ours because the wire needs one exact text: compact, members
// in declaration order from the root class down, every value a JSON string,
// Booleans "True"/"False", floats and date-times as FloatToStr, and a fixed
// escape table. Reading uses a library parser. Pure functions: any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/DateTime.h"

class TJsonObject;

class JsonProps {
 public:
  using Ref =
      std::variant<std::string*, int32_t*, int64_t*, bool*, double*, TDateTime*, TJsonObject*>;
  struct Prop {
    std::string Name;
    Ref Value;
  };
  void Add(const char* name, std::string& v) { list_.push_back({name, &v}); }
  void Add(const char* name, int32_t& v) { list_.push_back({name, &v}); }
  void Add(const char* name, int64_t& v) { list_.push_back({name, &v}); }
  void Add(const char* name, bool& v) { list_.push_back({name, &v}); }
  void Add(const char* name, double& v) { list_.push_back({name, &v}); }
  void Add(const char* name, TDateTime& v) { list_.push_back({name, &v}); }
  // A nested object; nullptr leaves the member out.
  void AddObject(const char* name, TJsonObject* v) { list_.push_back({name, v}); }
  const std::vector<Prop>& List() const { return list_; }

 private:
  std::vector<Prop> list_;
};

class TJsonObject {
 public:
  virtual ~TJsonObject() = default;
  // Lists the serialised properties in declaration order; an override calls
  // its base class's DescribeJson first.
  virtual void DescribeJson(JsonProps& props) {}
};

namespace JsonUtil {
std::string getJsonStr(TJsonObject& object);
// Fills the properties from a JSON text; a text that is not a JSON object
// leaves the object as it was.
void SetJsobStr(TJsonObject& object, const std::string& text);
// One JSON string literal, quotes included, by the wire's escape table.
std::string Quote(const std::string& text);
// Texts from peers are checked before the library parses them: a parse takes
// tens of bytes per input byte and recurses per nesting level.
inline constexpr size_t kMaxParseBytes = 12 << 20;
inline constexpr int kMaxParseDepth = 32;
bool WithinParseBounds(std::string_view text);
// The parsed value, or a discarded one when the text is out of bounds or not JSON.
nlohmann::json Parse(std::string_view text);
}  // namespace JsonUtil
