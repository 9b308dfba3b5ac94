/*
 * Queues a state-file save behind the XML changes already queued, optionally waiting for it.
 */
#include "store/XmlChange.h"

#include <chrono>
#include <future>
#include <memory>

void SaveStateSoon() {
  QueueXmlChange([] { MyXmlSaveAutoApi::SaveNow(); });
}

bool SaveStateAndWait(int waitMs) {
  // Shared so the promise outlives a timed-out wait.
  auto written = std::make_shared<std::promise<void>>();
  auto done = written->get_future();
  QueueXmlChange([written] {
    MyXmlSaveAutoApi::SaveNow();
    written->set_value();
  });
  return done.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::ready;
}
