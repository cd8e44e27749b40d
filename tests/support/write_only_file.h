#ifndef TABLELOG_TESTS_SUPPORT_WRITE_ONLY_FILE_H_
#define TABLELOG_TESTS_SUPPORT_WRITE_ONLY_FILE_H_

#include <string>

namespace testsupport {

// Makes `path` a file that may be written but not read, then returns what
// `body(path)` returns, run by a user who really cannot read it: root reads
// every file, so as root `body` runs in a child that has given up root for
// nobody. Leaves the file readable again for the test to check.
int WithWriteOnlyFile(const std::string& path, int (*body)(const std::string&));

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_WRITE_ONLY_FILE_H_
