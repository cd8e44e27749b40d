#ifndef TABLELOG_TESTS_SUPPORT_STREAM_SESSION_H_
#define TABLELOG_TESTS_SUPPORT_STREAM_SESSION_H_

#include <string>

#include "tablelog/html_log.h"

namespace testsupport {

// Writes a table of `rows` rows of every kind through both row paths, with
// texts from empty to far longer than small stream buffers, so that writes
// cross every buffer boundary; then closes the log. True when every call
// succeeded, Close included.
bool WriteStreamSession(tablelog::HtmlLog& log, int rows);

// The document of that session written to `path` through a plain fopen
// stream, or "" when it could not be written.
std::string PlainStreamSession(const std::string& path, bool threadSafe,
                               int rows);

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_STREAM_SESSION_H_
