// The three answers a control command gives: a failure with its message, a
// line of text, or a JSON document.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/Control.h"

namespace CommandReply {
inline TControlReply Fail(const std::string& message) {
  return {1, "", message};
}
inline TControlReply Ok(const std::string& message) {
  return {0, message, ""};
}
inline TControlReply Json(const nlohmann::ordered_json& j) {
  return {0, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), ""};
}
}  // namespace CommandReply
