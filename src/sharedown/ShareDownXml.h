// The download items in the state document: section "msdi". Every stored
// change goes through the XML queue; the start-up read rebuilds the model.
#pragma once

#include <string>

#include "sharedown/ShareDownInfo.h"

namespace ShareDownXmlChange {
void AddItem(const TShareDownAddParams& p, bool isLocal);  // counts it in "sdc"
void RemoveItem(const std::string& sharePath, const std::string& ownerId);
void SetSpaceInfo(const std::string& sharePath, const std::string& ownerId, int32_t fileCount,
                  int64_t fileSize, int64_t completedSize);
void AddCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes);
void SetCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes);
void SetIsCompleted(const std::string& sharePath, const std::string& ownerId, bool v);
void AddContinus(const std::string& sharePath, const std::string& ownerId,
                 const TShareDownContinusInfo& c);
void RemoveContinus(const std::string& sharePath, const std::string& ownerId,
                    const std::string& filePath);
void AddCompletedLogs(const std::string& sharePath, const std::string& ownerId,
                      const std::vector<TShareDownCompletedLogInfo>& logs);
void AddIncompletedLogs(const std::string& sharePath, const std::string& ownerId,
                        const std::vector<std::string>& filePaths);
void ClearCompletedLog(const std::string& sharePath, const std::string& ownerId);
void ClearIncompletedLog(const std::string& sharePath, const std::string& ownerId);
void AddExplorerHistory(const TShareExplorerHistoryInfo& e);
void RemoveExplorerHistory(int modelIndex);  // the model's index, newest first
void ClearExplorerHistory();
void AddSavePathHistory(const std::string& savePath);
void RemoveSavePathHistory(int modelIndex);
void ClearSavePathHistory();
void SetSpeedLimit(bool isLimit, int32_t type, int32_t value);
}  // namespace ShareDownXmlChange

// The count of download items ever added ("sdc"), as read at start.
int32_t ShareDownCounter();

// Rebuilds the model from "msdi" (start-up, once, before any run).
void ReadShareDownXml();
