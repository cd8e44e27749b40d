/*
 * Gets the outlines of HTML files by running a Python script over them and splitting the lines it
 * prints. One process handles all the paths, and its output is read to the end before it is
 * interpreted. Html5Outlines does not check for the interpreter itself, so callers ask
 * Html5libFound first.
 */
#include "html5_outline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {

bool Html5libFound(std::string& why) {
#ifdef _WIN32
  why = "html5lib's parses run on POSIX systems only";
  return false;
#else
  if (std::strlen(TABLELOG_HTML5LIB_PYTHON) == 0) {
    why = "no Python with html5lib was found: install python3-html5lib";
    return false;
  }
  return true;
#endif
}

bool Html5libRequired() {
  const char* value = std::getenv("TABLELOG_REQUIRE_HTML5LIB");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

std::optional<std::vector<Outline>> Html5Outlines(
    const std::vector<std::string>& paths, std::string& errors) {
#ifdef _WIN32
  (void)paths;
  errors = "html5lib's parses run on POSIX systems only";
  return std::nullopt;
#else
  std::string command = std::string("'") + TABLELOG_HTML5LIB_PYTHON + "' '" +
                        TABLELOG_HTML5_OUTLINE_SCRIPT + "'";
  for (const std::string& path : paths) command += " '" + path + "'";
  // Error output joins standard output, so the failure messages below can quote it.
  command += " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    errors = "cannot run " + command;
    return std::nullopt;
  }
  std::string output;
  char chunk[4096];
  // Drains the pipe before pclose waits; a script blocked on a full pipe would never exit.
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
    output.append(chunk, n);
  }
  if (pclose(pipe) != 0) {
    errors = command + " failed:\n" + output;
    return std::nullopt;
  }
  std::vector<Outline> outlines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = output.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    // "tr\tth th" gives {"tr", "th th"}. Without a tab, substr takes the whole line and the detail
    // is empty.
    OutlineItem item{line.substr(0, tab),
                     tab == std::string::npos ? "" : line.substr(tab + 1)};
    // A "document" line opens the next outline and is not stored itself. Lines before the first
    // one are dropped.
    if (item.element == "document") {
      outlines.emplace_back();
    } else if (!outlines.empty()) {
      outlines.back().push_back(item);
    }
  }
  if (outlines.size() != paths.size()) {
    errors = command + " printed no outline for some documents:\n" + output;
    return std::nullopt;
  }
  return outlines;
#endif
}

}  // namespace testsupport
