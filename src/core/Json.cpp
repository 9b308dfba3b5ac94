/*
 * Turns a TJsonObject into JSON text and fills one back from JSON text. Both directions use the
 * property list that DescribeJson puts into a JsonProps, each entry a name and a pointer to a
 * string, integer, bool, double, TDateTime or nested object. Writing gives every scalar as a
 * quoted string, with booleans as "True"/"False"; reading takes strings, booleans and numbers
 * alike. Parse refuses texts over the size or nesting limits before nlohmann parses them without
 * exceptions.
 */
#include "core/Json.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace JsonUtil {

std::string Quote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      // '/' is escaped as "\/", which JSON allows.
      case '/':
        out += "\\/";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {

std::string ObjectText(TJsonObject& object) {
  JsonProps props;
  object.DescribeJson(props);
  std::string out = "{";
  bool first = true;
  for (const auto& p : props.List()) {
    std::string value;
    if (auto* o = std::get_if<TJsonObject*>(&p.Value)) {
      // A null nested object is left out entirely, name included.
      if (!*o) continue;
      value = ObjectText(**o);
    } else if (auto* s = std::get_if<std::string*>(&p.Value)) {
      value = Quote(**s);
    } else if (auto* i = std::get_if<int32_t*>(&p.Value)) {
      // Numbers are written as strings, so an int32 of 42 gives "42" in quotes.
      value = Quote(std::to_string(**i));
    } else if (auto* l = std::get_if<int64_t*>(&p.Value)) {
      value = Quote(std::to_string(**l));
    } else if (auto* b = std::get_if<bool*>(&p.Value)) {
      value = Quote(**b ? "True" : "False");
    } else if (auto* d = std::get_if<double*>(&p.Value)) {
      value = Quote(FloatToStr(**d));
    } else if (auto* t = std::get_if<TDateTime*>(&p.Value)) {
      value = Quote(FloatToStr((*t)->Value));
    }
    if (!first) out += ',';
    first = false;
    out += Quote(p.Name);
    out += ':';
    out += value;
  }
  out += '}';
  return out;
}

std::string MemberText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  // A number comes back as nlohmann writes it, so 42 gives "42"; null, arrays and objects give "".
  if (v.is_number()) return v.dump();
  return "";
}

template <class Int>
bool ParseInt(const std::string& text, Int& value) {
  const char* b = text.data();
  const char* e = b + text.size();
  // One leading '+' is accepted, which from_chars alone would refuse; "+" by itself fails since
  // nothing is left.
  if (b != e && *b == '+') ++b;
  Int v{};
  auto [ptr, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || ptr != e || b == e) return false;
  value = v;
  return true;
}

void ReadObject(TJsonObject& object, const nlohmann::json& json) {
  JsonProps props;
  object.DescribeJson(props);
  for (const auto& p : props.List()) {
    try {
      auto it = json.find(p.Name);
      if (auto* o = std::get_if<TJsonObject*>(&p.Value)) {
        // A nested object is filled only from a member that is itself an object; otherwise it
        // keeps its values.
        if (*o && it != json.end() && it->is_object()) ReadObject(**o, *it);
        continue;
      }
      std::string text = it == json.end() ? std::string() : MemberText(*it);
      bool numeric =
          std::holds_alternative<int32_t*>(p.Value) || std::holds_alternative<int64_t*>(p.Value) ||
          std::holds_alternative<double*>(p.Value) || std::holds_alternative<TDateTime*>(p.Value);
      // A missing or empty numeric member thus reads as 0. A missing string member becomes "", and
      // a missing bool keeps its value.
      if (numeric && text.empty()) text.assign(1, '0');  // not = "0": GCC 12 warns wrongly at -O2
      if (auto* s = std::get_if<std::string*>(&p.Value)) {
        **s = text;
      } else if (auto* i = std::get_if<int32_t*>(&p.Value)) {
        ParseInt(text, **i);  // not a number: the property keeps its value
      } else if (auto* l = std::get_if<int64_t*>(&p.Value)) {
        ParseInt(text, **l);
      } else if (auto* b = std::get_if<bool*>(&p.Value)) {
        // Only these two exact words change a bool; "true" or 1 leave it.
        if (text == "True") **b = true;
        if (text == "False") **b = false;
      } else {
        double v = 0;
        if (!TryStrToFloat(text, v)) v = DateTimeUtil::Now().Value + 1.0;
        if (auto* d = std::get_if<double*>(&p.Value)) **d = v;
        if (auto* t = std::get_if<TDateTime*>(&p.Value)) (*t)->Value = v;
      }
    } catch (const std::exception&) {
      // A member a peer sent in another shape: the property keeps its value.
    }
  }
}

}  // namespace

std::string getJsonStr(TJsonObject& object) {
  try {
    return ObjectText(object);
  } catch (const std::exception&) {  // a text that is not UTF-8
    return "";
  }
}

void SetJsobStr(TJsonObject& object, const std::string& text) {
  auto json = Parse(text);
  // A text that fails the bounds, fails to parse or is not an object leaves the object unchanged.
  if (json.is_discarded() || !json.is_object()) return;
  ReadObject(object, json);
}

bool WithinParseBounds(std::string_view text) {
  if (text.size() > kMaxParseBytes) return false;
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Only brackets outside strings are counted; a backslash skips the next character, so \" stays
    // inside the string.
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxParseDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

nlohmann::json Parse(std::string_view text) {
  if (!WithinParseBounds(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  // With exceptions off, a syntax error gives a discarded value instead of throwing, the same
  // result as failing the bounds above.
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace JsonUtil
