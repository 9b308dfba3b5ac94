// dovecotebridge-ctl commands of receiving and sending.
#pragma once

void RegisterTransferCommands();
