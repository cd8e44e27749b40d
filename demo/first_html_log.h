#ifndef TABLELOG_DEMO_FIRST_HTML_LOG_H_
#define TABLELOG_DEMO_FIRST_HTML_LOG_H_

#include <cstdio>

namespace demo {

// Writes the sample document "FirstHMLLog.htm" in the current directory.
// Returns the program's exit status: 0, also when the file cannot be created,
// or -1 after printing "Failed to create log\n" to `messages` when a table
// cannot be begun.
int WriteFirstHtmlLog(std::FILE* messages);

}  // namespace demo

#endif  // TABLELOG_DEMO_FIRST_HTML_LOG_H_
