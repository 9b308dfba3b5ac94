/*
 * Collects section readers and first-run seeds, then at start-up runs either every reader, each
 * guarded under its own label, or every seed, all under the XML lock. The lifecycle hooks load the
 * file, read it, install and later remove the periodic saver, and register the "SaveXml" timer
 * action.
 */
#include "store/XmlRead.h"

#include <vector>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "core/Timer.h"
#include "core/WebDebug.h"
#include "platform/Platform.h"
#include "store/XmlDoc.h"

namespace {
struct Registry {
  std::vector<std::pair<std::string, std::function<void()>>> sections;
  std::vector<std::function<void()>> seeds;
};
Registry& Reg() {
  static Registry r;
  return r;
}
// Set once at the load step and read by the reading step.
bool gFileExisted = false;
}  // namespace

namespace XmlReadRegistry {
void AddSection(const std::string& errorLabel, std::function<void()> reader) {
  Reg().sections.emplace_back(errorLabel, std::move(reader));
}
void AddFirstRunDefault(std::function<void()> seed) {
  Reg().seeds.push_back(std::move(seed));
}
void Clear() {
  Reg() = Registry();
}
}  // namespace XmlReadRegistry

void TMyXmlReadHandle::Update() {
  // Changes the readers queue are applied only after the walk.
  TXmlLockGuard lock;
  if (fileExisted_) {
    for (auto& [label, reader] : Reg().sections) GuardedStep(label.c_str(), reader);
  } else {
    for (auto& seed : Reg().seeds) seed();
  }
}

void RegisterXmlDocLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::StateDocument, [] {
    MyXmlUtil::LoadXml();
    // Checked after LoadXml, so a bad file already renamed aside counts as absent and the seeds
    // run.
    gFileExisted = platform::FileExists(MyXmlUtil::getXmlPath());
  });
  TAppLifecycle::OnCreate(TCreateStep::ReadXml, [] {
    GuardedStep("Xml Read", [] { TMyXmlReadHandle(gFileExisted).Update(); });
  });
  TAppLifecycle::OnCreate(TCreateStep::ReadXml, [] {
    TXmlChangeHandleThread::SetSaver([] { return MyXmlSaveAutoApi::SaveNow(); });
  });
  TAppLifecycle::OnFinalSave([] {
    TXmlChangeHandleThread::SetSaver(nullptr);
    MyXmlUtil::LastSaveXml();
  });
  TimerActions::Register("SaveXml", [] { MyXmlSaveAutoApi::SaveNow(); });
}
