/*
 * Registers two commands. "receive-root" adds and removes receive folders. "receive" lists
 * received items and removes a single one. The listing walks roots, then owners, then each owner's
 * items. It combines the stored item fields with the live view status and with disk checks on each
 * root folder.
 */
#include "TransferCommands.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "CommandReply.h"
#include "core/AppData.h"
#include "core/Control.h"
#include "core/PathUtil.h"
#include "net/NetPcInfo.h"
#include "receive/ReceiveHandler.h"

namespace {

using CommandReply::Fail;
using CommandReply::Json;
using CommandReply::Ok;

// An absolute folder path without a trailing slash, or empty when unusable.
std::string FolderArgument(const std::string& text, std::string& error) {
  namespace fs = std::filesystem;
  // error is set only on failure; the empty return is what callers test.
  if (text.empty() || text[0] != '/') {
    error = "the receive folder must be an absolute path: " + text;
    return "";
  }
  fs::path p = fs::path(text).lexically_normal();
  std::string path = p.string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int Percentage(int64_t done, int64_t total) {
  if (total <= 0 || done <= 0) return 0;  // sizes come from peers: never negative or past 100
  // Computing in long double keeps done * 100 from overflowing int64, and the result is capped at
  // 100 and truncated. For example, 512 of 2048 gives 25, and 1 of 3 gives 33.
  return static_cast<int>(std::min<long double>(100, static_cast<long double>(done) * 100 / total));
}

nlohmann::ordered_json ReceiveList() {
  nlohmann::ordered_json roots = nlohmann::ordered_json::array();
  for (const auto& root : ReceiveRootInfoReadUtil::ReadPathList()) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& owner : ReceiveRootInfoReadUtil::ReadOwnerList(root)) {
      for (const auto& i : ReceiveRootInfoReadUtil::ReadOwnerPathList(root, owner)) {
        TReceiveItemView status = ReceiveView::Item(root, i.SourcePath, i.OwnerID);
        items.push_back({{"SourcePath", i.SourcePath},
                         {"OwnerID", i.OwnerID},
                         {"OwnerName", MyNetPcInfoReadUtil::ReadName(i.OwnerID)},
                         {"SavePath", i.SavePath},
                         {"IsFile", i.IsFile},
                         {"IsCompleted", i.IsCompleted},
                         {"IsCancel", i.IsCancel},
                         {"IsReceiving", i.IsReceiving},
                         {"FileCount", i.FileCount},
                         {"ItemSize", i.ItemSize},
                         {"CompletedSpace", i.CompletedSpace},
                         {"Percentage", Percentage(i.CompletedSpace, i.ItemSize)},
                         {"StatusText", status.ShownStatus()},
                         {"Error", status.Error},
                         {"Speed", status.Speed},
                         {"IsOnline", status.IsOnline}});
      }
    }
    // The writability check runs only when the folder exists.
    bool exists = std::filesystem::is_directory(root);
    roots.push_back({{"Path", root},
                     {"AvailableSpace", MyHardDisk::getHardDiskFreeSize(root)},
                     {"IsExist", exists},
                     {"IsWritable", exists && FolderIsWritable(root)},
                     {"Items", items}});
  }
  return {{"Roots", roots}};
}

}  // namespace

void RegisterTransferCommands() {
  ControlCommands::Register(
      "receive-root", "receive-root add|remove PATH",
      [](const std::vector<std::string>& a) {
        // Both verbs take exactly one PATH.
        if (a.size() != 2 || (a[0] != "add" && a[0] != "remove"))
          return Fail("usage: receive-root add|remove PATH");
        std::string error;
        std::string path = FolderArgument(a[1], error);
        if (path.empty()) return Fail(error);
        if (a[0] == "add") {
          // Only add validates the path's use; remove goes straight to RemoveItem, so a listed
          // folder can be removed even if it no longer passes these checks.
          std::string wrong =
              MyFilePath::LocalPathError(path, MyFilePath::TLocalPathUse::ReceiveFolder);
          if (!wrong.empty()) return Fail(wrong);
          if (!ReceiveRootItemUserApi::AddItem(path))
            return Fail("already a receive folder: " + path);
          return TControlReply{0, "added " + path, ""};
        }
        if (!ReceiveRootItemUserApi::RemoveItem(path)) return Fail("not a receive folder: " + path);
        return TControlReply{0, "removed " + path, ""};
      },
      false);
  ControlCommands::Register(
      "receive", "receive list | receive remove ROOT SOURCE OWNER",
      [](const std::vector<std::string>& a) {
        if (a.size() == 1 && a[0] == "list") return Json(ReceiveList());
        if (a.size() == 4 && a[0] == "remove") {
          // ROOT, SOURCE and OWNER are used verbatim, without normalisation, so they must match
          // the stored strings exactly.
          if (!ReceiveItemInfoReadUtil::ReadIsExist(a[1], a[2], a[3]))
            return Fail("no such received item: " + a[2] + " from " + a[3] + " in " + a[1]);
          ReceiveItemAppApi::RemoveItem(a[1], a[2], a[3]);
          return TControlReply{0, "removed", ""};
        }
        return Fail("usage: receive list | receive remove ROOT SOURCE OWNER");
      },
      false);
}
