// dovecotebridge-ctl: "share browse|search" (the owner's shares, read without
// windows) and "download ..." (download items).
#pragma once

void RegisterDownloadCommands();
