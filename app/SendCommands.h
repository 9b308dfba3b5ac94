// dovecotebridge-ctl commands of sending.
#pragma once

void RegisterSendCommands();
