#include "log_parts.h"

#include <algorithm>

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
  for (std::size_t at = text.find("<TR"); at != std::string::npos;
       at = text.find("<TR", at)) {
    std::size_t end = std::min(
        {text.find("<TR", at + 3), text.find("</TABLE", at), text.size()});
    const std::size_t lineEnd = text.find(" \n", at);
    if (lineEnd != std::string::npos && lineEnd + 2 <= end) {
      end = lineEnd + 2;
    } else if (text[end - 1] == '\n') {
      --end;  // a spanning row, then the line feed before the table's end
    }
    rows.push_back(text.substr(at, end - at));
    at = end;
  }
  return rows;
}

bool IsHeaderRow(const std::string& row) {
  return row.rfind("<TR", 0) == 0 && row.find("><TH ") != std::string::npos;
}

}  // namespace testsupport
