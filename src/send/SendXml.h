// The send items model in the state document: section "mfsi", written from
// the model (StateSections) whenever a stored part of it changes; the
// start-up read rebuilds the model from the section.
#pragma once

#include <string>
#include <vector>

#include "send/SendInfo.h"

// The section's writer follows the model's life (CreateSendInfo, FreeSendInfo).
void AttachSendSection();
void DetachSendSection();

namespace SendHistoryApi {
// The send dialog's history rule: an equal entry goes first, at most ten
// remain, the new one goes to the front.
void AddFileHistory(const std::vector<std::string>& paths);
void AddDesHistory(const std::vector<std::string>& ids);
}  // namespace SendHistoryApi

// The count of send items ever added ("sc").
int32_t SendCounter();

// Rebuilds the model from "mfsi" (start-up, once, before any job runs).
void ReadSendXml();
// Hooks the model into the lifecycle (create step 5, free step 6, the read).
void RegisterSendLifecycle();
