/*
 * Turns the compiled-in markdown command table into the control client's help text, man page and
 * bash completion. Commands parses the table on every call: it skips lines that do not start with
 * '|', drops the first two table rows as the header and its rule, splits each row into cells,
 * takes every back-quoted span of the first cell as a usage form and the second cell, with
 * back-quotes removed, as the description. HelpText, ManPage and BashCompletion each call Commands
 * and format that same list; the man page also escapes every text for roff.
 */
#include "CtlDocs.h"

#include <map>
#include <set>
#include <sstream>

#include "core/AppUpgrade.h"

namespace {
// The included file supplies the string literal that forms the table text.
const char* kTable =
#include "CtlCommands.inc"
    ;

// Trims only spaces, not tabs. A string of spaces alone gives "".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The cells of a table row, split at "|" that is not written "\|".
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// Markdown to plain text: code marks dropped.
std::string Plain(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '`') out += c;
  return out;
}

// Backslashes become \e and hyphens \-. A '.' or '\'' at the start of a line gets \& in front, so
// roff does not read that line as a request. For example, ".x" becomes "\&.x".
std::string Roff(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      out += "\\e";
    } else if (s[i] == '-') {
      out += "\\-";
    } else if ((s[i] == '.' || s[i] == '\'') && (i == 0 || out.back() == '\n')) {
      out += "\\&";
      out += s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

// Only lowercase letters and hyphens, so placeholders such as NAME, options such as --logs and
// empty words are never offered as completions.
bool IsWord(const std::string& w) {
  if (w.empty()) return false;
  for (char c : w)
    if (!((c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}
}  // namespace

namespace CtlDocs {
std::vector<TCommand> Commands() {
  std::vector<TCommand> out;
  std::istringstream in(kTable);
  std::string line;
  int row = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '|') continue;
    // row counts only table lines, so blank or prose lines before the table do not shift the
    // header skip.
    if (row++ < 2) continue;  // the header and its rule
    auto cells = Cells(line);
    // Rows with fewer than two cells are skipped. Rows whose first cell has no complete
    // back-quoted span are dropped below.
    if (cells.size() < 2) continue;
    TCommand c;
    // Each `...` in the first cell is one form.
    const std::string& first = cells[0];
    // A back-quote with no closing partner ends the scan, and the unpaired text is not taken as a
    // form.
    for (size_t at = first.find('`'); at != std::string::npos;) {
      size_t close = first.find('`', at + 1);
      if (close == std::string::npos) break;
      c.Forms.push_back(first.substr(at + 1, close - at - 1));
      at = first.find('`', close + 1);
    }
    c.What = Plain(cells[1]);
    if (!c.Forms.empty()) out.push_back(std::move(c));
  }
  return out;
}

std::string HelpText() {
  std::string text =
      "usage: dovecotebridge-ctl COMMAND [ARGS]\n"
      "Drives the running Dovecote Bridge of this user's app-data folder\n"
      "($XDG_DATA_HOME/Dovecotebridge). Exit codes: 0 success, 1 error, 2 no running instance.\n\n";
  for (const auto& c : Commands()) {
    for (const auto& f : c.Forms) text += "  " + f + "\n";
    text += "      " + c.What + "\n";
  }
  return text;
}

std::string ManPage() {
  // The program version is taken from the upgrade code, so the man page header follows the build's
  // version.
  std::string m = ".TH DOVECOTEBRIDGE-CTL 1 \"\" \"Dovecote Bridge " +
                  std::string(AppUpgrade::kAppVersion) + "\" \"User Commands\"\n";
  m += ".SH NAME\ndovecotebridge\\-ctl \\- drive a running Dovecote Bridge\n";
  m += ".SH SYNOPSIS\n.B dovecotebridge\\-ctl\n.I COMMAND\n.RI [ ARGS ]\n";
  m += ".SH DESCRIPTION\n"
       "Talks to the running Dovecote Bridge of this user's app\\-data folder "
       "($XDG_DATA_HOME/Dovecotebridge) through the operations its windows use.\n";
  m += ".SH COMMANDS\n";
  for (const auto& c : Commands()) {
    m += ".TP\n";
    for (size_t i = 0; i < c.Forms.size(); ++i) {
      if (i > 0) m += ".TQ\n";
      m += ".B " + Roff(c.Forms[i]) + "\n";
    }
    m += Roff(c.What) + "\n";
  }
  m += ".SH EXIT STATUS\n0 success, 1 error, 2 no running instance.\n";
  m += ".SH SEE ALSO\n.BR dovecotebridge (1)\n";
  return m;
}

std::string BashCompletion() {
  // top collects first words. second maps a first word to the second words seen after it.
  std::set<std::string> top;
  std::map<std::string, std::set<std::string>> second;
  for (const auto& c : Commands())
    for (const auto& f : c.Forms) {
      std::istringstream words(f);
      std::string a, b;
      // When a form has one word, b stays empty and IsWord rejects it.
      words >> a >> b;
      if (!IsWord(a)) continue;
      top.insert(a);
      if (IsWord(b)) second[a].insert(b);
    }
  auto join = [](const std::set<std::string>& s) {
    std::string out;
    for (const auto& w : s) out += (out.empty() ? "" : " ") + w;
    return out;
  };
  std::string s = "# bash completion for dovecotebridge-ctl (made from its command list)\n";
  s += "_dovecotebridge_ctl() {\n  local cur=${COMP_WORDS[COMP_CWORD]}\n";
  // The first word completes from top and the second from that command's own set. Any later word,
  // or a second word after a command with no set, completes file names.
  s += "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n    COMPREPLY=($(compgen -W \"" + join(top) +
       "\" -- \"$cur\"))\n    return\n  fi\n";
  s += "  if [ \"$COMP_CWORD\" -eq 2 ]; then\n    case ${COMP_WORDS[1]} in\n";
  for (const auto& [cmd, subs] : second)
    s += "      " + cmd + ") COMPREPLY=($(compgen -W \"" + join(subs) +
         "\" -- \"$cur\")); return ;;\n";
  s += "    esac\n  fi\n  COMPREPLY=($(compgen -f -- \"$cur\"))\n}\n";
  s += "complete -F _dovecotebridge_ctl dovecotebridge-ctl\n";
  return s;
}
}  // namespace CtlDocs
