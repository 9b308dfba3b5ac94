// The network status dialog's page "我的电脑状态" as toolkit-neutral rows:
// the mode, the broadcast port, the LAN and Internet sockets with whether
// another computer reached them, and the router. Any thread.
#pragma once

#include <string>
#include <vector>

struct TMyPcStatusRow {
  std::string Caption;  // empty: a spacer row
  std::string Value;
  bool IsShowError = false;
  std::string Hint;  // shown when an error row is selected
};

namespace MyPcStatus {
// The LAN search's broadcast socket: applicable only in LAN mode; the bind
// error text, empty on success.
void SetBroadcast(bool applicable, const std::string& bindError);
// Another computer's ping or confirm-connect arrived over this computer's
// LAN (true) or Internet (false) socket.
void SetAccepted(bool overLan);
// At every network run: nothing accepted yet.
void ResetRun();
// The 15 rows, spacers included.
std::vector<TMyPcStatusRow> Rows();
}  // namespace MyPcStatus
