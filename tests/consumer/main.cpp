// Writes consumer.htm in the current directory.
#include "tablelog/escape_html.h"
#include "tablelog/html_log.h"

// Names that <windows.h> and its kin define as macros: the library's
// headers must leave them to the program.
#include <algorithm>

int ERROR, near, far, interface, min, max;
static_assert(std::min(1, 2) == 1 && std::max(1, 2) == 2);

int main() {
  tablelog::HtmlLog log;
  log.SetAutoFlush(true);
  // The cause of a failure compares equal to std::errc in the program's
  // own C++ runtime, also where tablelog is a DLL with a runtime of its own.
  if (log.Open("missing/consumer.htm", /*threadSafe=*/false,
               tablelog::OpenMode::Overwrite) ||
      log.Error() != std::errc::no_such_file_or_directory) {
    return 4;
  }
  if (!log.Open("consumer.htm", /*threadSafe=*/true,
                tablelog::OpenMode::Overwrite, "Consumer")) {
    return 1;
  }
  if (!log.BeginTable(2, "Packaged", 1, 50, tablelog::TableAlign::Left)) {
    return 2;
  }
  log.SetColumnText(0, "input");
  log.SetColumnText(1, tablelog::EscapeHtml("a < b & 'c'").c_str());
  return log.WriteRow() ? 0 : 3;
}
