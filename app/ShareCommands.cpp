/*
 * Registers the "share" command. Its verbs add or remove a shared path as a network or local
 * share, list the stored shares, and dump the share tree view state. Paths must arrive absolute
 * and are normalised before any lookup. Add and Remove call MySharePathApi and return a code-0
 * reply directly, while List and Tree return JSON.
 */
#include "ShareCommands.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "CommandReply.h"
#include "core/Control.h"
#include "core/PathUtil.h"
#include "net/NetPcInfo.h"
#include "share/SharePathInfo.h"
#include "share/ShareShow.h"

namespace {

using CommandReply::Fail;
using CommandReply::Json;
using CommandReply::Ok;

// The client makes relative paths absolute against its own working folder.
std::string SharePathArgument(const std::string& text) {
  // An empty return marks an unusable argument, and callers turn it into a Fail reply. For
  // example, "/home/u/docs/" becomes "/home/u/docs".
  if (text.empty() || text[0] != '/') return "";
  std::string path = std::filesystem::path(text).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

TControlReply Add(const std::vector<std::string>& a) {
  // "--local" is accepted only as the third argument; any other third argument fails with the
  // usage reply.
  bool local = a.size() == 3 && a[2] == "--local";
  if (a.size() != 2 && !local) return Fail("usage: share add PATH [--local]");
  std::string path = SharePathArgument(a[1]);
  if (path.empty()) return Fail("the share path must be an absolute path: " + a[1]);
  std::string wrong =
      MyFilePath::LocalPathError(path, MyFilePath::TLocalPathUse::ShareFolderOrFile);
  if (!wrong.empty()) return Fail(wrong);
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path count as not a file instead of
  // throwing.
  bool isFile = std::filesystem::is_regular_file(path, ec);
  bool added = local ? MySharePathApi::AddLocalItem(path, isFile)
                     : MySharePathApi::AddNetworkItem(path, isFile);
  if (!added) return Fail("already shared: " + path);
  return {0, "shared " + path, ""};
}

TControlReply Remove(const std::vector<std::string>& a) {
  if (a.size() != 2) return Fail("usage: share remove PATH");
  std::string path = SharePathArgument(a[1]);
  if (path.empty()) return Fail("the share path must be an absolute path: " + a[1]);
  // A path is removed as a local share only if it is in the local list. Otherwise, or if that
  // local removal fails, network removal is tried.
  for (const auto& e : SharePathInfoReadUtil::ReadLocalShareInfoList())
    if (e.FullPath == path && MySharePathApi::RemoveLocalItem(path))
      return {0, "removed " + path, ""};
  if (MySharePathApi::RemoveNetworkItem(path)) return {0, "removed " + path, ""};
  return Fail("not shared: " + path);
}

nlohmann::ordered_json List() {
  nlohmann::ordered_json shares = nlohmann::ordered_json::array();
  auto add = [&](const std::vector<TSharePathEntry>& list, const char* kind) {
    for (const auto& e : list)
      shares.push_back({{"Path", e.FullPath}, {"Kind", kind}, {"IsFile", e.IsFile}});
  };
  // Network shares are listed before local ones.
  add(SharePathInfoReadUtil::ReadNetworkShareInfoList(), "Network");
  add(SharePathInfoReadUtil::ReadLocalShareInfoList(), "Local");
  return {{"Shares", shares}};
}

// Runs on the UI thread: the tree is view state.
nlohmann::ordered_json Tree() {
  // Only the direct children of each root are reported.
  const TShareViewState& v = ShareView();
  nlohmann::ordered_json roots = nlohmann::ordered_json::array();
  for (const auto& root : v.Roots) {
    nlohmann::ordered_json shares = nlohmann::ordered_json::array();
    for (const auto& c : root.Children)
      shares.push_back({{"Path", c.Data.ItemID},
                        {"IsFile", c.Data.IsFile},
                        {"IsNewShare", c.Data.IsNewShare},
                        {"NodeType", c.Data.NodeType},
                        {"Icon", c.Data.IconName}});
    // A local root always counts as online; any other root's online state is looked up by its
    // ItemID.
    bool isLocal = root.Data.NodeType == "LocalRoot";
    roots.push_back({{"ID", root.Data.ItemID},
                     {"Name", root.Data.ShowName},
                     {"NodeType", root.Data.NodeType},
                     {"IsLan", root.Data.MainIcon == kIconLanPc},
                     {"IsOnline", isLocal || MyNetPcInfoReadUtil::ReadIsOnline(root.Data.ItemID)},
                     {"Visible", root.Visible},
                     {"MainIcon", root.Data.MainIcon},
                     {"Shares", shares}});
  }
  return {{"Roots", roots},
          {"NoShareShowVisible", v.NoShareShowVisible},
          {"DownEnabled", v.DownEnabled}};
}

}  // namespace

void RegisterShareCommands() {
  ControlCommands::Register(
      "share", "share add PATH [--local] | share remove PATH | share list | share tree",
      [](const std::vector<std::string>& a) {
        if (!a.empty() && a[0] == "add") return Add(a);
        if (!a.empty() && a[0] == "remove") return Remove(a);
        if (a.size() == 1 && a[0] == "list") return Json(List());
        if (a.size() == 1 && a[0] == "tree") return Json(Tree());
        return Fail(
            "usage: share add PATH [--local] | share remove PATH | share list | share tree");
      });
}
