/*
 * Implements the control commands for reading other computers' shares and for share downloads:
 * browsing and searching shares, file previews, and the download list with its start, stop, retry,
 * remove, clear and speed-limit actions. An owner given as a name or PC ID passes through
 * ResolveOwner first. Browse, search and preview start their work and answer at once with a
 * session or preview number; the client then polls share-read results or preview-result until
 * done, and the final read closes the session. Download replies are built by ItemJson from the
 * stored item together with its row view.
 */
#include "DownloadCommands.h"

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "CommandReply.h"
#include "core/Control.h"
#include "core/DateTime.h"
#include "core/PathUtil.h"
#include "core/SizeUtil.h"
#include "core/TimeUtil.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "platform/File.h"
#include "share/SharePathInfo.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "sharedown/ShareDownJobs.h"
#include "sharedown/ShareDownRun.h"
#include "sharedown/ShareExplorer.h"
#include "sharedown/SharePreviewJob.h"

namespace {

using CommandReply::Fail;
using CommandReply::Json;
using CommandReply::Ok;
namespace fs = std::filesystem;

// A computer name or PC ID; "My Computer" (or this computer's own ID) is the
// local owner. Empty with a message when unknown or ambiguous.
std::string ResolveOwner(const std::string& text, std::string& error) {
  // The local owner is accepted by its name or by this computer's own ID and returned as
  // kLocalOwner.
  if (text == kLocalOwner || text == PcInfoSnapshot().PcID) return kLocalOwner;
  std::string found;
  int matches = 0;
  for (const auto& pc : MyNetPcInfoReadUtil::ReadAll()) {
    // An exact ID returns at once, even when an earlier computer matched by name. Names must be
    // unique: two computers named "office" give the ambiguity error.
    if (pc.PcID == text) return pc.PcID;
    if (pc.PcName == text) {
      found = pc.PcID;
      ++matches;
    }
  }
  if (matches == 1) return found;
  error = matches > 1 ? "more than one computer is called " + text + "; give its PC ID"
                      : "no computer is known as " + text;
  return "";
}

nlohmann::ordered_json ResultJson(const TExplorerResultParams& r) {
  // Size and Time are added only for files; folders carry just Path and IsFile.
  nlohmann::ordered_json j{{"Path", r.FilePath}, {"IsFile", r.IsFile}};
  if (r.IsFile) {
    j["Size"] = r.FileSize;
    j["Time"] = DateTimeUtil::Text(r.FileTime);
  }
  return j;
}

// ---- share browse / search: a session the client reads until it ends
TControlReply BrowseStart(const std::vector<std::string>& a) {
  if (a.size() != 3) return Fail("usage: share browse OWNER PATH");
  std::string error, owner = ResolveOwner(a[1], error);
  if (owner.empty()) return Fail(error);
  int id = owner == kLocalOwner ? ShareExplorerUserApi::ReadLocal(a[2], false)
                                : ShareExplorerUserApi::ReadNetwork(a[2], owner, false);
  return Json({{"Session", id}});
}
TControlReply SearchStart(const std::vector<std::string>& a) {
  if (a.size() != 4) return Fail("usage: share search OWNER PATH NAME");
  std::string error, owner = ResolveOwner(a[1], error);
  if (owner.empty()) return Fail(error);
  // A local owner is refused, because search only runs against another computer.
  if (owner == kLocalOwner) return Fail("search asks another computer; browse this one's folders");
  int id = ShareSearchUserApi::AddNetworkItem(a[2], owner, ShareSearchUserApi::SearchMask(a[3]));
  return Json({{"Session", id}});
}
TControlReply Results(const std::vector<std::string>& a) {
  if (a.size() != 3) return Fail("usage: share results SESSION FROM");
  // atoi and atoll give 0 for a non-number, so a bad session number is reported as unknown unless
  // session 0 exists.
  int id = std::atoi(a[1].c_str());
  auto read = ShareResultSessions::Read(id, static_cast<size_t>(std::atoll(a[2].c_str())));
  if (!read.Known) return Fail("no such session: " + a[1]);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& r : read.Results) rows.push_back(ResultJson(r));
  // The session is closed only when a finished read brings nothing new, so the final batch still
  // reaches the client. For example, a done read with three results leaves it open, and the next
  // empty read closes it.
  if (read.Done && read.Results.empty()) ShareResultSessions::Close(id);
  return Json({{"Done", read.Done}, {"Status", read.Status}, {"Results", rows}});
}

// ---- share preview: a result the client reads until it is done
TControlReply PreviewStart(const std::vector<std::string>& a) {
  if (a.size() != 5) return Fail("usage: share preview OWNER PATH WIDTH HEIGHT");
  std::string error, owner = ResolveOwner(a[1], error);
  if (owner.empty()) return Fail(error);
  int width = std::atoi(a[3].c_str()), height = std::atoi(a[4].c_str());
  // Both sides must fall within 1 to 4096. A non-number reads as 0 and is refused.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
    return Fail("the preview size must be from 1x1 to 4096x4096");
  return Json({{"Preview", SharePreviewApi::Preview(a[2], owner, width, height)}});
}

// Each kind adds its own fields. Picture, Text and Program also report whether data was made and
// its byte count.
nlohmann::ordered_json PreviewJson(const TPreviewResult& r) {
  nlohmann::ordered_json j{{"Kind", PreviewKind::Name(r.Kind)}, {"Path", r.FilePath}};
  switch (r.Kind) {
    case TPreviewKind::Word:
      j["Text"] = r.Text;
      break;
    case TPreviewKind::Excel: {
      nlohmann::ordered_json rows = nlohmann::ordered_json::array();
      for (const auto& row : r.Sheet.Rows) rows.push_back(row);
      j["Columns"] = r.Sheet.ColCount;
      j["Rows"] = rows;
      break;
    }
    case TPreviewKind::Archive: {
      nlohmann::ordered_json rows = nlohmann::ordered_json::array();
      for (const auto& e : r.Entries)
        rows.push_back({{"Name", e.Name},
                        {"Size", e.Size},
                        {"Time", DateTimeUtil::Text(e.Time)},
                        {"IsFolder", ArchiveReply::ShowsAsFolder(e)}});
      j["Entries"] = rows;
      break;
    }
    case TPreviewKind::Program:
      j["FileVersion"] = r.Exe.FileVersion;
      j["Description"] = r.Exe.Description;
      j["Copyright"] = r.Exe.Copyright;
      break;
    case TPreviewKind::Music:
      j["Title"] = r.Music.Title;
      j["Artist"] = r.Music.Artist;
      j["AlbumTitle"] = r.Music.Album;
      j["Year"] = r.Music.Year;
      break;
    case TPreviewKind::Text:
      // IsText is true when no data was made, otherwise it is the result of LooksLikeText on that
      // data.
      j["IsText"] = !r.DataMade || PreviewText::LooksLikeText(r.Data);
      break;
    case TPreviewKind::Picture:
      break;
  }
  if (r.Kind == TPreviewKind::Picture || r.Kind == TPreviewKind::Text ||
      r.Kind == TPreviewKind::Program) {
    j["Made"] = r.DataMade;
    j["Bytes"] = r.Data.size();
  }
  return j;
}

// "share preview-result ID [OUT]": the result once done; its picture, text
// or icon goes to OUT.
TControlReply PreviewResult(const std::vector<std::string>& a) {
  if (a.size() != 2 && a.size() != 3) return Fail("usage: share preview-result ID [OUT]");
  int id = std::atoi(a[1].c_str());
  TPreviewResult r;
  // An unfinished preview answers only Done false and stays open. A finished one is closed here
  // before the reply is built, so its result must be taken from this reply.
  if (!SharePreviewApi::Read(id, r)) return Fail("no such preview: " + a[1]);
  if (!r.Done) return Json({{"Done", false}});
  SharePreviewApi::Close(id);
  // The data is written only when OUT is given and data was made. Truncating to 0 keeps a longer
  // old file from leaving a tail behind the new bytes.
  if (a.size() == 3 && r.DataMade) {
    platform::TFile out;
    if (!out.Open(a[2], platform::TFile::TMode::CreateOrWrite) || !out.Truncate(0) ||
        !out.WriteAll(r.Data.data(), r.Data.size()))
      return Fail("cannot write " + a[2] + ": " + out.LastError().Text);
  }
  auto j = PreviewJson(r);
  j["Done"] = true;
  j["Status"] = r.Status;
  return Json(j);
}

// ---- download
nlohmann::ordered_json ItemJson(const TShareDownInfo& i, bool logs) {
  // The row view supplies the live figures, such as speed, errors and space and connection flags,
  // that the stored item lacks.
  TShareDownRowView row = ShareDownView::Row(i.SharePath, i.OwnerPcID);
  nlohmann::ordered_json errors = nlohmann::ordered_json::array();
  for (const auto& e : row.Errors)
    errors.push_back({{"Kind", e.Kind},
                      {"FilePath", e.FilePath},
                      {"FileSize", e.FileSize},
                      {"CompletedSize", e.CompletedSize},
                      {"Reason", e.Reason}});
  nlohmann::ordered_json j{
      {"SharePath", i.SharePath},
      {"Owner", i.OwnerPcID},
      {"OwnerName",
       i.IsLocal() ? std::string(kLocalOwner) : MyNetPcInfoReadUtil::ReadName(i.OwnerPcID)},
      {"IsLocal", i.IsLocal()},
      {"IsFile", i.IsFile},
      {"SavePath", i.SavePath},
      {"StatusText", ShareDownView::StatusText(i.SharePath, i.OwnerPcID)},
      {"StatusCode", ShareDownView::StatusCode(i.SharePath, i.OwnerPcID)},
      {"Percentage", MyPercentage::getPercent(i.FileSize, i.CompletedSize)},
      {"Speed", row.Speed},
      {"FileCount", i.FileCount},
      {"FileSize", i.FileSize},
      {"CompletedSize", i.CompletedSize},
      {"IsCompleted", i.IsCompleted},
      {"IsDownloading", i.IsDownloading},
      {"IsLostConn", i.IsLostConn},
      {"IsDesBusy", !i.IsLocal() && static_cast<const TShareDownNetworkInfo&>(i).IsDesBusy},
      {"IsExist", row.IsExist},
      {"IsWrite", row.IsWrite},
      {"IsLackSpace", row.IsLackSpace},
      {"IsConnect", row.IsConnect},
      {"PcOnline", row.PcOnline},
      {"Continuations", i.ShareDownContinusList.size()},
      {"Errors", errors},
      {"LastRunConnections", ShareDownRun::LastRunConnections()},
      {"LastRunArchives", ShareDownRun::LastRunArchives()}};
  if (logs) {
    nlohmann::ordered_json done = nlohmann::ordered_json::array(),
                           failed = nlohmann::ordered_json::array();
    for (const auto& l : i.ShareDownCompletedLogList)
      done.push_back({{"FilePath", l.FilePath}, {"Time", DateTimeUtil::Text(l.DownTime)}});
    for (const auto& l : i.ShareDownIncompletedLogList) failed.push_back(l.FilePath);
    j["CompletedLog"] = done;
    j["IncompletedLog"] = failed;
  }
  return j;
}

// The item an OWNER SHAREPATH pair names.
bool FindItem(const std::string& ownerText, const std::string& sharePath, TShareDownKey& key,
              std::string& error) {
  // An owner that no longer resolves is taken as given, so an item of a forgotten computer can
  // still be named by its ID.
  std::string owner = ResolveOwner(ownerText, error);
  if (owner.empty()) {
    // An item of a computer that is no longer known still answers to its ID.
    owner = ownerText;
  }
  if (!ShareDownInfoReadUtil::ReadIsExist(sharePath, owner)) {
    error = "no download of " + sharePath + " from " + ownerText;
    return false;
  }
  key = {sharePath, owner};
  return true;
}

TControlReply Add(const std::vector<std::string>& a) {
  // download add OWNER SHAREPATH SAVEPATH --file|--folder [--then run|open-folder]
  if (a.size() < 5)
    return Fail("usage: download add OWNER SHAREPATH SAVEPATH [--then run|open-folder]");
  TShareDownAddParams p;
  // The path is normalised, then trailing slashes are cut while the path is longer than one
  // character. For example, "/home/u/dl/" becomes "/home/u/dl", and "/" stays "/".
  p.SavePath = fs::path(a[3]).lexically_normal().string();
  while (p.SavePath.size() > 1 && p.SavePath.back() == '/') p.SavePath.pop_back();
  if (p.SavePath.empty() || p.SavePath[0] != '/')
    return Fail("the save path must be absolute: " + a[3]);
  std::string wrong = MyFilePath::LocalPathShapeError(p.SavePath);
  if (!wrong.empty()) return Fail(wrong);
  std::string error, owner = ResolveOwner(a[1], error);
  if (owner.empty()) return Fail(error);
  p.SharePath = a[2];
  p.OwnerPcID = owner;
  bool kindGiven = false;
  // Options start after SAVEPATH at index 4. --then uses up the next word, and any other word
  // fails.
  for (size_t i = 4; i < a.size(); ++i) {
    if (a[i] == "--file" || a[i] == "--folder") {
      p.IsFile = a[i] == "--file";
      kindGiven = true;
    } else if (a[i] == "--then" && i + 1 < a.size()) {
      std::string then = a[++i];
      if (then == "run") {
        p.DownCompletedType = "Run";
      } else if (then == "open-folder") {
        p.DownCompletedType = "Explorer";
      } else {
        return Fail("--then takes run or open-folder");
      }
    } else {
      return Fail("unknown argument: " + a[i]);
    }
  }
  std::error_code ec;
  // For the local owner, a path that was not given a kind is checked on disk, and anything that is
  // not a regular file counts as a folder. Other owners must state the kind.
  if (!kindGiven && owner == kLocalOwner) {
    p.IsFile = fs::is_regular_file(p.SharePath, ec);
    kindGiven = true;
  }
  if (!kindGiven) return Fail("say whether the share path is a --file or a --folder");
  if (owner == kLocalOwner) {
    // A local share path must lie under a shared path and exist on disk.
    if (SharePathInfoReadUtil::ReadShareOf(p.SharePath).empty() || !fs::exists(p.SharePath, ec))
      return Fail(p.SharePath + " is not shared by this computer");
  }
  bool added = ShareDownUserApi::Download(p);
  // A refused add of an item that already exists counts as restarting it. A refused add of a new
  // item means no more items can be added.
  if (!added && !ShareDownInfoReadUtil::ReadIsExist(p.SharePath, owner))
    return Fail("no more download items can be added");
  // The parent of the save path is what goes into the save-path history.
  ShareSavePathHistory::AddItem(fs::path(p.SavePath).parent_path().string());
  return Ok(added ? "added " + p.SharePath : "started again " + p.SharePath);
}

TControlReply Limit(const std::vector<std::string>& a) {
  // Turning the limit off passes the stored type and value back, so a later "on" can restore them.
  if (a.size() == 2 && a[1] == "off") {
    ShareDownSpeedApi::SetLimit(false, RestoreSpeedInfoReadUtil::getLimitType(),
                                RestoreSpeedInfoReadUtil::getLimitValue());
    return Ok(ShareDownView::SpeedHint());
  }
  if (a.size() == 3 && (a[2] == "KB" || a[2] == "MB")) {
    long long value = std::atoll(a[1].c_str());
    // The number must read back as exactly the same text, from 1 to INT32_MAX, so "010" or "5x" is
    // refused. MB is type 1 and KB type 0.
    if (value <= 0 || value > INT32_MAX || std::to_string(value) != a[1])
      return Fail("bad limit: " + a[1]);
    ShareDownSpeedApi::SetLimit(true, a[2] == "MB" ? 1 : 0, static_cast<int32_t>(value));
    return Ok(ShareDownView::SpeedHint());
  }
  return Fail("usage: download limit off|N KB|N MB");
}

TControlReply Download(const std::vector<std::string>& a) {
  const std::string verb = a.empty() ? "" : a[0];
  if (verb == "add") return Add(a);
  if (verb == "list") {
    // Only "list" alone or "list --logs" is accepted, and --logs adds every item's completed and
    // failed file logs.
    bool logs = a.size() == 2 && a[1] == "--logs";
    if (a.size() != 1 && !logs) return Fail("usage: download list [--logs]");
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& i : ShareDownInfoReadUtil::ReadAll()) items.push_back(ItemJson(*i, logs));
    return Json({{"Items", items},
                 {"IsDownRun", ShareDownUserApi::ReadRunState().IsDownRun},
                 {"Paused", ShareDownUserApi::ReadRunState().IsPaused},
                 {"NewConnections", MyShareDownConnectHandler().NewConnections.load()},
                 {"KeptConnections", MyShareDownConnectHandler().KeptCount()},
                 {"SpeedHint", ShareDownView::SpeedHint()}});
  }
  if (verb == "item" && a.size() == 3) {
    TShareDownKey key;
    std::string error;
    if (!FindItem(a[1], a[2], key, error)) return Fail(error);
    auto item = ShareDownInfoReadUtil::ReadItem(key.first, key.second);
    if (!item) return Fail("no such download");
    return Json(ItemJson(*item, true));
  }
  if (verb == "start" && a.size() == 1) {
    ShareDownUserApi::StartAll();
    return Ok("downloads started");
  }
  if (verb == "stop" && a.size() == 1) {
    ShareDownUserApi::StopAll();
    return Ok("downloads stopped");
  }
  // Both verbs resolve the item the same way. remove deletes it, again restarts it.
  if ((verb == "again" || verb == "remove") && a.size() == 3) {
    TShareDownKey key;
    std::string error;
    if (!FindItem(a[1], a[2], key, error)) return Fail(error);
    if (verb == "remove") {
      ShareDownUserApi::RemoveItem(key.first, key.second);
      return Ok("removed " + key.first);
    }
    ShareDownUserApi::Again(key.first, key.second);
    return Ok("started " + key.first);
  }
  if (verb == "clear" && a.size() == 1) {
    ShareDownUserApi::ClearCompleted();
    return Ok("completed downloads cleared");
  }
  if (verb == "limit") return Limit(a);
  return Fail(
      "usage: download add OWNER SHAREPATH SAVEPATH [--then run|open-folder] | download list "
      "[--logs] | download item OWNER SHAREPATH | download start | download stop | download "
      "again OWNER SHAREPATH | download remove OWNER SHAREPATH | download clear | download limit "
      "off|N KB|N MB | download wait OWNER SHAREPATH [--timeout S]");
}
}  // namespace

void RegisterDownloadCommands() {
  ControlCommands::Register(
      "share-read",
      "share-read browse OWNER PATH | share-read search OWNER PATH NAME | share-read results "
      "SESSION FROM | share-read preview OWNER PATH WIDTH HEIGHT | share-read preview-result ID "
      "[OUT]",
      [](const std::vector<std::string>& a) {
        if (!a.empty() && a[0] == "browse") return BrowseStart(a);
        if (!a.empty() && a[0] == "search") return SearchStart(a);
        if (!a.empty() && a[0] == "results") return Results(a);
        if (!a.empty() && a[0] == "preview") return PreviewStart(a);
        if (!a.empty() && a[0] == "preview-result") return PreviewResult(a);
        return Fail("usage: share browse OWNER PATH | share search OWNER PATH NAME");
      });
  ControlCommands::Register("download", "download ...", Download);
}
