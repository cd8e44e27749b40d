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
