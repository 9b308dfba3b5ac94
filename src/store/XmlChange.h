// The XML queue's helpers for the state document. The features' sections
// are written from their models (store/StateSection.h); what is here queues
// work for the XML worker, which runs it under XmlLock.
#pragma once

#include <functional>
#include <string>

#include "core/ChangeQueue.h"
#include "store/XmlDoc.h"

// A change whose work is one function of the document.
class TXmlFnChange : public TXmlChangeInfo {
 public:
  explicit TXmlFnChange(std::function<void()> apply) : apply_(std::move(apply)) {}
  void Update() override { apply_(); }

 private:
  std::function<void()> apply_;
};
inline void QueueXmlChange(std::function<void()> apply) {
  (new TXmlFnChange(std::move(apply)))->AddChange();
}
// Writes the state file once the changes queued so far are in, without
// waiting for it: for a record the next run must see, such as an item sent
// again that must not come back as done.
void SaveStateSoon();
// The same, waiting for it (at most waitMs): for a record a kill must not
// lose, such as the resume record of a large file before its first byte.
// False when it did not happen in time.
bool SaveStateAndWait(int waitMs);
