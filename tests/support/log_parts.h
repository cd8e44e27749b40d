#ifndef TABLELOG_TESTS_SUPPORT_LOG_PARTS_H_
#define TABLELOG_TESTS_SUPPORT_LOG_PARTS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The files of a log written in parts, as a reader finds them: part 1 is
// `stem`.htm, part k from 2 on `stem`.k.htm.
std::string PartFile(const std::string& stem, int number);

// The bytes of every part of `stem` in `directory`, part 1 first, up to
// the first number that has no file.
std::vector<std::string> ReadParts(const std::filesystem::path& directory,
                                   const std::string& stem);

// The names of the files in `directory`, sorted; folders left out.
std::vector<std::string> FileNames(const std::filesystem::path& directory);

// What ends a part that the part `next` follows: the end of its table, the
// link to the next part and the end of the document.
std::string PartEnd(const std::string& next);
// The line below the header of a part after the first.
std::string PartLinks(const std::string& first, const std::string& previous);

// The rows of `text`, in order, each as it was written: a row ends with its
// line feed, a spanning row where the next row or the table's end begins.
std::vector<std::string> Rows(const std::string& text);
bool IsHeaderRow(const std::string& row);

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_LOG_PARTS_H_
