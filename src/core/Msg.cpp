/*
 * Wraps a message's JSON payload in the two-member envelope and reads it back out. Received
 * envelopes go through an ordered factory list to the message classes. Text lists are joined and
 * split on marker strings.
 */
#include "core/Msg.h"

#include <nlohmann/json.hpp>

std::string TMsgBase::getMsg() {
  return MsgUtil::getMsg(getMsgType(), getMsgStr());
}

bool DispatchMsg(const std::vector<TMsgFactory*>& factories, const std::string& envelope) {
  auto json = JsonUtil::Parse(envelope);
  // A text that is not a JSON object returns false here, instead of reaching the factories with
  // empty fields.
  if (json.is_discarded() || !json.is_object()) return false;
  TMsgInfo info;
  JsonUtil::SetJsobStr(info, envelope);
  for (TMsgFactory* factory : factories) {
    factory->SetMsg(info.MsgType);
    if (!factory->CheckType()) continue;
    std::unique_ptr<TMsgBase> msg = factory->get();
    // The first factory that matches ends the search even when it makes no message, so a later
    // factory never gets this type.
    if (!msg) return false;
    msg->SetMsgStr(info.MsgStr);
    // Update runs only after the payload has been filled in.
    msg->Update();
    return true;
  }
  return false;
}

namespace MsgUtil {

namespace {
const char kSplit[] = "<Split>";
const char kSplitTwo[] = "<Split_Two>";

// Gives empty for a text that is not a JSON object, for a missing member, and for a member that is
// not a string.
std::string Member(const std::string& envelope, const char* name) {
  auto json = JsonUtil::Parse(envelope);
  if (json.is_discarded() || !json.is_object()) return "";
  auto it = json.find(name);
  if (it == json.end() || !it->is_string()) return "";
  return it->get<std::string>();
}
}  // namespace

std::string getMsg(const std::string& msgType, const std::string& msgStr) {
  TMsgInfo info;
  info.MsgType = msgType;
  info.MsgStr = msgStr;
  return JsonUtil::getJsonStr(info);
}

std::string getMsgType(const std::string& envelope) {
  return Member(envelope, "MsgType");
}
std::string getMsgStr(const std::string& envelope) {
  return Member(envelope, "MsgStr");
}

std::string AddMsg(const std::string& list, const std::string& msg) {
  // An empty list gives the message alone, so adding a and then b to an empty list gives
  // a<Split>b.
  return list.empty() ? msg : list + kSplit + msg;
}

std::vector<std::string> getMsgList(const std::string& list) {
  return MySplitStr::getList(list, kSplit);
}

std::string AddLevelTwoMsg(const std::string& list, const std::string& msg) {
  return list.empty() ? msg : list + kSplitTwo + msg;
}

std::vector<std::string> getLevelTwoMsgList(const std::string& list) {
  return MySplitStr::getList(list, kSplitTwo);
}

}  // namespace MsgUtil

namespace MySplitStr {
std::vector<std::string> getList(const std::string& text, const std::string& separator) {
  std::vector<std::string> result;
  if (separator.empty()) {
    if (!text.empty()) result.push_back(text);
    return result;
  }
  size_t pos = 0;
  // Example: a<Split><Split>b<Split> gives a and b. The empty pieces between and after the
  // separators are skipped.
  while (pos <= text.size()) {
    size_t next = text.find(separator, pos);
    size_t end = next == std::string::npos ? text.size() : next;
    if (end > pos) result.push_back(text.substr(pos, end - pos));
    if (next == std::string::npos) break;
    pos = next + separator.size();
  }
  return result;
}

std::vector<std::string> SplitAll(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    // An empty separator matches nowhere, so the whole text comes back as one piece.
    size_t next = separator.empty() ? std::string::npos : text.find(separator, pos);
    if (next == std::string::npos) {
      parts.push_back(text.substr(pos));
      return parts;
    }
    parts.push_back(text.substr(pos, next - pos));
    pos = next + separator.size();
  }
}
}  // namespace MySplitStr
