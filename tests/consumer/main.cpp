// Writes consumer.htm in the current directory.
#include "tablelog/escape_html.h"
#include "tablelog/html_log.h"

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
