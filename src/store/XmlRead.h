// Start-up reading of the state document (create step 11): when
// "MyInfo.dat" existed at start, each feature's section reader runs, in
// registration order, each guarded with its own label; otherwise the
// first-run defaults are seeded. Readers run on the UI thread under XmlLock.
#pragma once

#include <functional>
#include <string>

namespace XmlReadRegistry {
void AddSection(const std::string& errorLabel, std::function<void()> reader);
void AddFirstRunDefault(std::function<void()> seed);
void Clear();  // tests
}  // namespace XmlReadRegistry

class TMyXmlReadHandle {
 public:
  explicit TMyXmlReadHandle(bool fileExisted) : fileExisted_(fileExisted) {}
  void Update();

 private:
  bool fileExisted_;
};

// Hooks the state document into the lifecycle: load at step 2, reading at
// step 11, the final save at exit, and the "SaveXml" timer action.
void RegisterXmlDocLifecycle();
