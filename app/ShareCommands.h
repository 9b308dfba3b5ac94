// dovecotebridge-ctl commands of sharing.
#pragma once

void RegisterShareCommands();
