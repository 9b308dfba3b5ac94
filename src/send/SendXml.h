// The send items model in the state document: section "mfsi". Every change
// of the model that is stored goes through one of these change objects on
// the XML queue; the start-up read rebuilds the model from the section.
#pragma once

#include <string>
#include <vector>

#include "send/SendInfo.h"

namespace SendXmlChange {
void AddRoot(const std::string& id, bool isLocal);
void RemoveRoot(const std::string& id);
// Both kinds; counts the item in "sc".
void AddItem(const std::string& root, const TSendItemParams& p, bool isLocal);
void RemoveItem(const std::string& root, const std::string& source);
void SetCompleted(const std::string& root, const std::string& source, bool v);
void SetReceiveCancel(const std::string& root, const std::string& source, bool v);
void SetAddToReceive(const std::string& root, const std::string& source, bool v);
void SetRemoveToReceive(const std::string& root, const std::string& source, bool v);
void SetSpace(const std::string& root, const std::string& source, int32_t fileCount,
              int64_t itemSize, int64_t completedSize);
void AddCompletedSpace(const std::string& root, const std::string& source, int64_t amount);
void SetLastSendTime(const std::string& root, const std::string& source, TDateTime t);
void SetSchedule(const std::string& root, const std::string& source, int32_t type, int32_t v1,
                 int32_t v2);
void SetIncludeFilter(const std::string& root, const std::string& source,
                      const TFileFilterList& list);
void SetExcludeFilter(const std::string& root, const std::string& source,
                      const TFileFilterList& list);
void AddContinus(const std::string& root, const std::string& source, const TSendContinusInfo& c);
void RemoveContinus(const std::string& root, const std::string& source,
                    const std::string& filePath);
void AddCompletedLogs(const std::string& root, const std::string& source,
                      const std::vector<TSendCompletedLogInfo>& logs);
void ClearCompletedLog(const std::string& root, const std::string& source);
void AddIncompletedLogs(const std::string& root, const std::string& source,
                        const std::vector<std::string>& filePaths);
void ClearIncompletedLog(const std::string& root, const std::string& source);
void AddFileHistory(const std::vector<std::string>& paths);
void RemoveFileHistory(int modelIndex);  // the model's index, newest first
void ClearFileHistory();
void AddDesHistory(const std::vector<std::string>& ids);
void RemoveDesHistory(int modelIndex);
void ClearDesHistory();
void SetSpeedLimit(bool isLimit, int32_t value, int32_t type);
}  // namespace SendXmlChange

namespace SendHistoryApi {
// The send dialog's history rule: an equal entry goes first, at most ten
// remain, the new one goes to the front. store false leaves the add itself
// out of the document (the start-up read), removals are still written.
void AddFileHistory(const std::vector<std::string>& paths, bool store = true);
void AddDesHistory(const std::vector<std::string>& ids, bool store = true);
}  // namespace SendHistoryApi

// The send counter read at start ("sc").
int32_t SendCounter();

// Rebuilds the model from "mfsi" (start-up, once, before any job runs).
void ReadSendXml();
// Hooks the model into the lifecycle (create step 5, free step 6, the read).
void RegisterSendLifecycle();
