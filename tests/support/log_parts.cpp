/*
 * Builds the file names and link markup expected of a log written in parts, and reads back what a
 * directory really holds. ReadParts takes its names from PartFile, and Rows cuts a document into
 * pieces of the form that IsHeaderRow tests.
 */
#include "log_parts.h"

#include <algorithm>
#include <string_view>

#include "temp_dir.h"

namespace testsupport {

std::string PartFile(const std::string& stem, int number) {
  return number == 1 ? stem + ".htm"
                     : stem + "." + std::to_string(number) + ".htm";
}

std::vector<std::string> ReadParts(const std::filesystem::path& directory,
                                   const std::string& stem) {
  std::vector<std::string> parts;
  for (int number = 1;; ++number) {
    const std::filesystem::path file = directory / PartFile(stem, number);
    // A gap ends the search: with parts 1, 2 and 4 present two are returned, and without part 1
    // none.
    if (!std::filesystem::is_regular_file(file)) return parts;
    parts.push_back(ReadFile(file.string()));
  }
}

std::vector<std::string> FileNames(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file())
      names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order, so the sort makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string PartEnd(const std::string& next) {
  return "\n</TABLE>\n<P><A HREF=\"" + next + "\">Next part</A></P>\n" +
         "</BODY>\n</HTML>\n";
}

std::string PartLinks(const std::string& first, const std::string& previous) {
  return "<P><A HREF=\"" + first + "\">First part</A> <A HREF=\"" + previous +
         "\">Previous part</A></P>\n";
}

std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  for (std::size_t at = text.find("<TR"); at != std::string::npos;) {
    const std::size_t next = text.find("<TR", at + 3);
    // The row and what follows it up to the next one.
    const std::string_view span = std::string_view(text).substr(
        at, next == std::string::npos ? std::string::npos : next - at);
    // A missing end tag gives npos, which min turns into the span's size. A line end counts only
    // before that tag: with the space at 10 and the line feed at 11, the row's length is 12.
    std::size_t length = std::min(span.find("</TABLE"), span.size());
    const std::size_t lineEnd = span.find(" \n");
    if (lineEnd != std::string::npos && lineEnd + 2 <= length) {
      length = lineEnd + 2;
    } else if (span[length - 1] == '\n') {
      --length;  // a spanning row, then the line feed before the table's end
    }
    rows.emplace_back(span.substr(0, length));
    at = next;
  }
  return rows;
}

bool IsHeaderRow(const std::string& row) {
  return row.rfind("<TR", 0) == 0 && row.find("><TH ") != std::string::npos;
}

}  // namespace testsupport
