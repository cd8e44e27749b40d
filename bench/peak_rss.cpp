// Writes the given number of rows through one log to the null device and
// prints the process's peak resident memory, which must not grow with the
// number of rows.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "tablelog/html_log.h"

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  tablelog::HtmlLog log;
  if (!log.Open("/dev/null", false, tablelog::OpenMode::Overwrite) ||
      !log.BeginTable(3, "rows", 1, 100, tablelog::TableAlign::Center)) {
    return 1;
  }
  log.SetColumnText(0, "aaaaaaaaaa");
  log.SetColumnText(1, "bbbbbbbbbb");
  log.SetColumnText(2, "cccccccccc");
  for (long i = 0; i < rows; ++i) {
    if (!log.WriteRow()) return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rows %ld: peak RSS %ld KiB\n", rows, usage.ru_maxrss);
  return 0;
}
