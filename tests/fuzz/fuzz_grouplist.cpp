// Fuzz target: what the group service answers a login, a heartbeat and the
// count of lone masters: the computer list stays within its bounds.
#include "net/GroupSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto login = GroupText::ReadLoginAnswer(text);
  auto list = GroupText::ReadPcList(login.List);
  if (list.size() > GroupText::kMaxComputers) __builtin_trap();
  for (const auto& [id, pc] : list)
    if (id.empty() || pc.PcName.size() > GroupText::kMaxFieldBytes) __builtin_trap();
  GroupText::ReadPcList(text);
  GroupText::ReadServerNumber(text);
  return 0;
}
