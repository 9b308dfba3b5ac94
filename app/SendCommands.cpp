/*
 * Registers the "send" control command: it parses a verb and its arguments, checks them against
 * the send roots and items it reads, then calls the user APIs that add, start, stop, remove, limit
 * or schedule sends. Replies come from the CommandReply helpers: Fail for bad input, Ok for a text
 * line and Json for listings. A destination is either a network identifier or an absolute local
 * folder. DesArgument and Normal turn arguments into the forms the stored lists hold, so lookups
 * match exactly. Roots and items are always walked with the local list first, then the network
 * list.
 */
#include "SendCommands.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "CommandReply.h"
#include "core/AppData.h"
#include "core/Control.h"
#include "core/PathUtil.h"
#include "core/SizeUtil.h"
#include "core/TimeUtil.h"
#include "net/NetPcInfo.h"
#include "send/SendControl.h"
#include "send/SendInfo.h"
#include "send/SendRoots.h"
#include "send/SendStatus.h"

namespace {

using CommandReply::Fail;
using CommandReply::Json;
using CommandReply::Ok;

namespace fs = std::filesystem;

// Works purely on the text and never touches the disk, so symlinks are not resolved and relative
// paths stay relative. Trailing slashes are stripped but a lone "/" is kept. For example,
// "/data/./backup//" normalises to "/data/backup/" and then becomes "/data/backup".
std::string Normal(const std::string& path) {
  std::string p = fs::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Rereads the whole list on every call and needs an exact string match.
bool IsNetworkDes(const std::string& id) {
  auto list = SendRootItemInfoReadUtil::ReadNetworkDesList();
  return std::find(list.begin(), list.end(), id) != list.end();
}
// Same exact-match scan as IsNetworkDes, over the local destination list.
bool IsLocalDes(const std::string& id) {
  auto list = SendRootItemInfoReadUtil::ReadLocaDesList();
  return std::find(list.begin(), list.end(), id) != list.end();
}
// A destination as the user names it: a network identifier, or a local folder.
std::string DesArgument(const std::string& text) {
  // Network identifiers are tested first and returned untouched, so they are never reshaped as
  // paths. Text that is neither a network identifier nor absolute comes back as is, and the
  // callers reject it.
  if (IsNetworkDes(text)) return text;
  if (!text.empty() && text[0] == '/') return Normal(text);
  return text;
}

// Builds one entry per destination. A local entry reports its folder and the free space of that
// folder. A network entry splits the identifier into PcID and RootPath and adds the stored online
// state, space and status text. "Items" lists the source paths kept under that destination.
nlohmann::ordered_json SendRoots() {
  nlohmann::ordered_json roots = nlohmann::ordered_json::array();
  auto add = [&](const std::string& id, bool local) {
    nlohmann::ordered_json entry;
    entry["ID"] = id;
    entry["Kind"] = local ? "Local" : "Network";
    if (local) {
      entry["Folder"] = id;
      entry["AvailableSpace"] = MyHardDisk::getHardDiskFreeSize(id);
    } else {
      auto split = SplitNetworkRootId(id);
      TSendRootStatus status = SendRootStatus::Read(id);
      entry["PcID"] = split.PcID;
      entry["PcName"] = MyNetPcInfoReadUtil::ReadName(split.PcID);
      entry["Folder"] = split.RootPath;
      entry["IsOnline"] = status.IsOnline;
      entry["AvailableSpace"] = status.AvailableSpace;
      entry["StatusText"] = SendRootStatusText(id);
    }
    entry["Items"] = SendRootItemInfoReadUtil::ReadBackupList(id);
    roots.push_back(entry);
  };
  for (const auto& id : SendRootItemInfoReadUtil::ReadLocaDesList()) add(id, true);
  for (const auto& id : SendRootItemInfoReadUtil::ReadNetworkDesList()) add(id, false);
  return {{"Roots", roots}};
}

// Returns a JSON null when the item cannot be read, and every caller tests is_null. The two
// dynamic_casts add the network-only and local-only fields according to the item's runtime type.
// The completed and incompleted logs are included only when logs is true, and only their file
// paths are kept.
nlohmann::ordered_json ItemJson(const std::string& root, const std::string& source, bool logs) {
  auto item = SendItemInfoReadUtil::ReadItem(root, source);
  if (!item) return nullptr;
  TSendItemView view = SendView::Item(root, source);
  nlohmann::ordered_json j;
  j["Destination"] = root;
  j["SourcePath"] = source;
  j["IsFile"] = item->IsFile;
  j["StatusText"] = SendView::ItemStatusText(root, source);
  j["StatusCode"] = SendView::ItemStatusCode(root, source);
  j["Status"] = view.Status;
  j["Percentage"] = MyPercentage::getPercent(item->ItemSize, item->CompletedSize);
  j["Speed"] = view.Speed;
  j["FileCount"] = item->FileCount;
  j["ItemSize"] = item->ItemSize;
  j["CompletedSize"] = item->CompletedSize;
  j["IsCompleted"] = item->IsCompleted;
  j["IsSending"] = item->IsSending;
  j["IsLostConn"] = item->IsLostConn;
  j["IsExist"] = view.IsExist;
  if (auto* n = dynamic_cast<TNetworkSendItemInfo*>(item.get())) {
    j["IsDesBusy"] = n->IsDesBusy;
    j["IsReceiveCancel"] = n->IsReceiveCancel;
    j["IsAddToReceive"] = n->IsAddToReceive;
    j["IsRemoveToReceive"] = n->IsRemoveToReceive;
  }
  if (auto* l = dynamic_cast<TLocalSendItemInfo*>(item.get())) j["SavePath"] = l->SavePath;
  // The next-send cell shows only while the item is completed and idle.
  j["NextSendText"] =
      item->IsCompleted && !item->IsSending
          ? NextSendText(item->ScheduleType, item->ScheduleValue1, item->ScheduleValue2,
                         item->LastSendTime, DateTimeUtil::Now())
          : "";
  j["ScheduleType"] = item->ScheduleType;
  j["ScheduleValue1"] = item->ScheduleValue1;
  j["ScheduleValue2"] = item->ScheduleValue2;
  // A count of the stored resume records, not their contents.
  j["ResumeRecords"] = item->SendContinusList.size();
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  for (const auto& e : view.Errors)
    errors.push_back({{"Kind", e.Kind},
                      {"FilePath", e.FilePath},
                      {"CompletedSize", e.CompletedSize},
                      {"FileSize", e.FileSize},
                      {"Reason", e.Reason}});
  j["Errors"] = errors;
  if (logs) {
    nlohmann::ordered_json done = nlohmann::ordered_json::array();
    for (const auto& l : item->SendCompletedLogList) done.push_back(l.FilePath);
    nlohmann::ordered_json undone = nlohmann::ordered_json::array();
    for (const auto& l : item->SendIncompletedLogList) undone.push_back(l.FilePath);
    j["CompletedLog"] = done;
    j["IncompletedLog"] = undone;
  }
  return j;
}

// The run state and the three speed-limit settings are read separately for each field, so the
// reply reflects the values at the moment each one is read.
nlohmann::ordered_json List(bool logs) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  auto add = [&](const std::string& root) {
    for (const auto& source : SendRootItemInfoReadUtil::ReadBackupList(root)) {
      auto j = ItemJson(root, source, logs);
      // An item whose removal waits for its receiver is no longer shown.
      if (!j.is_null() && !j.value("IsRemoveToReceive", false)) items.push_back(j);
    }
  };
  for (const auto& root : SendRootItemInfoReadUtil::ReadLocaDesList()) add(root);
  for (const auto& root : SendRootItemInfoReadUtil::ReadNetworkDesList()) add(root);
  return {{"Items", items},
          {"IsSending", SendItemUserApi::ReadRunState().IsSending},
          {"IsPaused", SendItemUserApi::ReadRunState().IsPaused},
          {"SpeedCaption", SpeedLimitCaption({SendSpeedInfoReadUtil::getIsLimit(),
                                              SendSpeedInfoReadUtil::getLimitValue(),
                                              SendSpeedInfoReadUtil::getLimitType()})},
          {"SpeedHint", SpeedLimitHint({SendSpeedInfoReadUtil::getIsLimit(),
                                        SendSpeedInfoReadUtil::getLimitValue(),
                                        SendSpeedInfoReadUtil::getLimitType()})},
          {"Notices", SendView::Notices()}};
}

// "Smallthan:1024", "Mask:*.tmp", ...
bool ParseFilter(const std::string& text, TFileFilterInfo& f) {
  // The type is the text before the first colon and the value is everything after it, so
  // "Path:/a:b" gives Path and "/a:b". Text with no colon becomes a type with an empty value, e.g.
  // "HiddenFile". The match is case-sensitive against these exact spellings. f is filled even when
  // the function returns false.
  static const char* const kTypes[] = {"Smallthan",  "LargerThan", "SystemFile",
                                       "HiddenFile", "Mask",       "Path"};
  auto colon = text.find(':');
  f.FilterType = text.substr(0, colon);
  f.FilterStr = colon == std::string::npos ? "" : text.substr(colon + 1);
  return std::find(std::begin(kTypes), std::end(kTypes), f.FilterType) != std::end(kTypes);
}

// a[0] is "add" and a[1] is DEST; the remaining arguments are sources mixed with filter flags.
// Every source is validated before anything is stored, so a bad argument changes nothing. The
// include and exclude lists apply to every source in the command, wherever the flags appear.
TControlReply Add(const std::vector<std::string>& a) {
  if (a.size() < 3)
    return Fail(
        "usage: send add DEST SOURCE... [--include TYPE:VALUE]... [--exclude TYPE:VALUE]...");
  std::string des = DesArgument(a[1]);
  bool network = IsNetworkDes(des);
  if (!network) {
    if (des.empty() || des[0] != '/') return Fail("unknown destination: " + a[1]);
    std::string wrong = MyFilePath::LocalPathError(des, MyFilePath::TLocalPathUse::SendDestination);
    if (!wrong.empty()) return Fail(wrong);
  }
  std::vector<std::string> sources;
  TFileFilterList include, exclude;
  for (size_t i = 2; i < a.size(); ++i) {
    if (a[i] == "--include" || a[i] == "--exclude") {
      TFileFilterInfo f;
      if (i + 1 >= a.size() || !ParseFilter(a[i + 1], f)) return Fail("bad filter after " + a[i]);
      (a[i] == "--include" ? include : exclude).push_back(f);
      // Skips the filter value just consumed, so it is not read as a source.
      ++i;
      continue;
    }
    std::string source = Normal(a[i]);
    if (source.empty() || source[0] != '/') return Fail("no such source: " + a[i]);
    std::string wrong = MyFilePath::LocalPathError(source, MyFilePath::TLocalPathUse::SendSource);
    if (!wrong.empty()) return Fail(wrong);
    // A folder copied into itself would hold its own copy at every send.
    if (!network && MyFilePath::IsSameOrBelow(des, source))
      return Fail("a folder cannot be sent into itself: " + source + " -> " + des);
    sources.push_back(source);
  }
  if (sources.empty()) return Fail("no source given");
  // The local root is registered before its items and the call's result is not checked. For a
  // duplicate source, the loop below stops at it with a Fail reply, and the sources handled before
  // it stay added.
  if (!network) SendRootItemUserApi::AddLocalItem(des);
  std::string out;
  for (const auto& source : sources) {
    bool added = network ? SendItemUserApi::AddNetworkItem(des, source)
                         : SendItemUserApi::AddLocalItem(des, source);
    if (!added) return Fail("already in " + des + ": " + source);
    if (!include.empty()) SendItemUserApi::SetIncludeFilterList(des, source, include);
    if (!exclude.empty()) SendItemUserApi::SetExcludeFilterList(des, source, exclude);
    // A network item starts once its receiver has taken it; a local one at once.
    if (!network) SendItemUserApi::SendSelectLocalItem(des, source);
    out += "added " + source + "\n";
  }
  return Ok(out);
}

// With only DEST, every item of that destination is started and the count is reported, so an empty
// destination replies "started 0". With a SOURCE, that item must already exist.
TControlReply Start(const std::vector<std::string>& a) {
  if (a.size() < 2 || a.size() > 3) return Fail("usage: send start DEST [SOURCE]");
  std::string des = DesArgument(a[1]);
  if (!SendRootItemInfoReadUtil::ReadIsExist(des)) return Fail("unknown destination: " + a[1]);
  std::vector<std::string> sources;
  if (a.size() == 3) {
    std::string source = Normal(a[2]);
    if (!SendItemInfoReadUtil::ReadItem(des, source)) return Fail("no such item: " + a[2]);
    sources.push_back(source);
  } else {
    sources = SendRootItemInfoReadUtil::ReadBackupList(des);
  }
  for (const auto& s : sources) SendItemUserApi::SendSelectItem(des, s);
  return Ok("started " + std::to_string(sources.size()));
}

// Two arguments remove the whole destination through the root API. Three arguments remove one
// item: a local item is removed directly, while a network item goes through StopNetworkItem.
TControlReply Remove(const std::vector<std::string>& a) {
  if (a.size() < 2 || a.size() > 3) return Fail("usage: send remove DEST [SOURCE]");
  std::string des = DesArgument(a[1]);
  if (!SendRootItemInfoReadUtil::ReadIsExist(des)) return Fail("unknown destination: " + a[1]);
  bool local = IsLocalDes(des);
  if (a.size() == 2) {
    if (local) {
      SendRootItemUserApi::RemoveLocalItem(des);
    } else {
      SendRootItemUserApi::RemoveNetworkItem(des);
    }
    return Ok("removed " + des);
  }
  std::string source = Normal(a[2]);
  if (!SendItemInfoReadUtil::ReadItem(des, source)) return Fail("no such item: " + a[2]);
  if (local) {
    SendItemUserApi::RemoveLocalItem(des, source);
  } else {
    SendItemUserApi::StopNetworkItem(des, source);
  }
  return Ok("removed " + source);
}

// "off" keeps the stored type and value and only clears the flag. MB is stored as type 1 and KB as
// type 0.
TControlReply Limit(const std::vector<std::string>& a) {
  if (a.size() == 2 && a[1] == "off") {
    SendFileSpeedApi::SetLimit(false, SendSpeedInfoReadUtil::getLimitType(),
                               SendSpeedInfoReadUtil::getLimitValue());
    return Ok("unlimited");
  }
  if (a.size() == 3 && (a[2] == "KB" || a[2] == "MB")) {
    int value = std::atoi(a[1].c_str());
    // The round trip through to_string rejects anything that is not a plain positive decimal, such
    // as "010", "+5", "5k" or "0".
    if (value <= 0 || std::to_string(value) != a[1]) return Fail("bad limit: " + a[1]);
    SendFileSpeedApi::SetLimit(true, a[2] == "MB" ? 1 : 0, value);
    return Ok("limited to " + a[1] + " " + a[2] + "/s");
  }
  return Fail("usage: send limit off|N KB|N MB");
}

// KIND, V1 and V2 fill v[0], v[1] and v[2], and values not given stay 0. Each value must be a
// plain decimal between 0 and its kMax bound. For example, "2 15 8" is accepted, while "3 31"
// fails because 31 exceeds 30 and "07" fails the round trip. The item's existence is checked
// before the network test, so an unknown item reports "no such item" first.
TControlReply Schedule(const std::vector<std::string>& a) {
  if (a.size() < 4 || a.size() > 6) return Fail("usage: send schedule DEST SOURCE KIND [V1 [V2]]");
  std::string des = DesArgument(a[1]);
  std::string source = Normal(a[2]);
  if (!SendItemInfoReadUtil::ReadItem(des, source)) return Fail("no such item: " + a[2]);
  // Only sends to other computers run on a schedule; a local item's would
  // never fire and is not kept.
  if (!IsNetworkDes(des))
    return Fail("schedules apply to items sent to another computer, not to " + des);
  int v[3] = {0, 0, 0};
  static const int kMax[3] = {5, 30, 23};
  for (size_t i = 3; i < a.size(); ++i) {
    v[i - 3] = std::atoi(a[i].c_str());
    if (std::to_string(v[i - 3]) != a[i] || v[i - 3] < 0 || v[i - 3] > kMax[i - 3])
      return Fail("bad schedule value: " + a[i]);
  }
  SendItemUserApi::SetSchedule(des, source, v[0], v[1], v[2]);
  return Ok("scheduled");
}

}  // namespace

// Verbs delegated to a helper check their own argument counts. Roots, stop, resume and clear
// require exactly one argument and otherwise fall through to the usage reply.
void RegisterSendCommands() {
  static const char* const kUsage =
      "send roots | send add DEST SOURCE... [--include TYPE:VALUE]... [--exclude TYPE:VALUE]... | "
      "send start DEST [SOURCE] | send stop | send resume | send remove DEST [SOURCE] | "
      "send clear | send list [--logs] | send item DEST SOURCE | send limit off|N KB|N MB | "
      "send schedule DEST SOURCE KIND [V1 [V2]] | send wait DEST SOURCE [--timeout S]";
  ControlCommands::Register(
      "send", kUsage,
      [](const std::vector<std::string>& a) {
        // An empty argument list gives an empty verb, which matches nothing and ends in the usage
        // reply.
        std::string verb = a.empty() ? "" : a[0];
        if (verb == "roots" && a.size() == 1) return Json(SendRoots());
        if (verb == "add") return Add(a);
        if (verb == "start") return Start(a);
        if (verb == "stop" && a.size() == 1) {
          SendItemUserApi::StopAll();
          return Ok("sending stopped");
        }
        if (verb == "resume" && a.size() == 1) {
          SendItemUserApi::StartAll();
          return Ok("sending resumed");
        }
        if (verb == "remove") return Remove(a);
        if (verb == "clear" && a.size() == 1) {
          SendItemUserApi::ClearCompleted();
          return Ok("cleared");
        }
        if (verb == "list" && (a.size() == 1 || (a.size() == 2 && a[1] == "--logs")))
          return Json(List(a.size() == 2));
        if (verb == "item" && a.size() == 3) {
          // Arguments are shaped the same way as in Add, so the stored keys match.
          auto j = ItemJson(DesArgument(a[1]), Normal(a[2]), false);
          if (j.is_null()) return Fail("no such item: " + a[2] + " in " + a[1]);
          return Json(j);
        }
        if (verb == "limit") return Limit(a);
        if (verb == "schedule") return Schedule(a);
        return Fail(std::string("usage: ") + kUsage);
      },
      false);
}
