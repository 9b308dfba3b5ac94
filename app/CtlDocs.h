// dovecotebridge-ctl's command list, compiled in from doc/ctl-commands.md
// (the README's table is made from the same file), in the three forms the
// user meets it: `help`, the man page and the bash completion.
#pragma once

#include <string>
#include <vector>

namespace CtlDocs {
struct TCommand {
  std::vector<std::string> Forms;  // each usage form, e.g. "send add DEST SOURCE..."
  std::string What;                // plain text
};
std::vector<TCommand> Commands();
std::string HelpText();
std::string ManPage();
std::string BashCompletion();
}  // namespace CtlDocs
