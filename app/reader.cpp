// dovecotebridge-reader KIND BUDGET_MS: reads the file on descriptor 3 with
// a library that fails on some damaged files, and prints the preview reply
// text. The program runs it as a process of its own, so a crash, a hang or
// a runaway here costs one preview, never the program.
//   xls: the first rows and columns of the first sheet (the "28" reply)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/System.h"
#include "preview/PreviewFormat.h"
#include "preview/PreviewMakers.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dovecotebridge-reader xls BUDGET_MS (the file on descriptor 3)\n");
    return 2;
  }
  const std::string kind = argv[1];
  const long budgetMs = std::strtol(argv[2], nullptr, 10);
  if (budgetMs <= 0 || budgetMs > 60000) return 2;
  // A reader holds the file and its cells: far less than this.
  platform::LimitThisProcess(int(budgetMs / 1000) + 1, uint64_t(512) << 20);
  std::string out;
  if (kind == "xls") {
    out = ExcelReply::Build(PreviewMaker::XlsRowsInThisProcess(
        "/dev/fd/3", TPreviewBudget(std::chrono::milliseconds(budgetMs))));
  } else {
    return 2;
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
