/*
 * Runs the writers over the same few rows, reads back the file each one leaves and compares the
 * contents as strings. A log's document is first stripped to its rows, while the hand-written
 * baselines hold nothing but rows and are taken whole. The runs share one scratch path, so each
 * result is read into memory before the next writer starts. A mismatch is printed and remembered,
 * and the checks go on, so one call can report several.
 */
#include "same_bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "benchmarks.h"
#include "first_html_log.h"
#include "number_writers.h"
#include "row_writers.h"

namespace bench {

namespace {

// Rows 0 to 3 show both alternating background colours twice, so a writer that ignores the row
// number is caught.
constexpr int kRows = 4;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `Shape` is whatever the writer's constructor takes, a RowShape or a NumberRow. The inner block
// destroys the writer before the file is read: FprintfWriter, for one, may hold rows in its stdio
// buffer until its destructor calls fclose.
template <class Writer, class Shape>
std::string RowsOf(const Shape& shape, const std::string& path) {
  {
    Writer writer(shape, path.c_str());
    for (int row = 0; row < kRows; ++row) writer.Write(row);
  }
  return ReadFile(path);
}

// The log's file holds its header and table opening, then the rows, then
// its trailer.
template <class Writer = LogWriter<false>, class Shape = RowShape>
std::string LogRowsOf(const Shape& shape, const std::string& path) {
  const std::string document = RowsOf<Writer>(shape, path);
  const std::string tableLine = "ALIGN=\"CENTER\">\n";
  const std::string trailer = "\n</TABLE>\n</BODY>\n</HTML>\n";
  // The rows begin after the first match. A row's own ALIGN="CENTER"> cannot be taken for it,
  // since a cell follows there and not a line feed.
  const std::size_t start = document.find(tableLine) + tableLine.size();
  return document.substr(start, document.size() - start - trailer.size());
}

}  // namespace

bool WritersWriteSameBytes(const std::string& scratchDir, std::ostream& out) {
  const std::string path = scratchDir + "/rows.htm";
  bool same = true;
  for (const RowShape& shape : RowShapes()) {
    const std::string expected = LogRowsOf(shape, path);
    const std::pair<const char*, std::string> baselines[] = {
        {"WriteRow_safe", LogRowsOf(shape, path)},
        {"WriteRow_columns_safe",
         LogRowsOf<LogWriter<true, true>>(shape, path)},
        {"WriteRow_texts", LogRowsOf<TextsLogWriter>(shape, path)},
        {"WriteRow_texts_unlocked",
         LogRowsOf<UnlockedTextsLogWriter>(shape, path)},
        {"WriteRow_escaped", LogRowsOf<EscapingLogWriter>(shape, path)},
        {"fprintf", RowsOf<FprintfWriter>(shape, path)},
        {"spdlog_st", RowsOf<SpdlogSingleThreadWriter>(shape, path)},
        {"spdlog_mt", RowsOf<SpdlogMultiThreadWriter>(shape, path)},
        {"floor", RowsOf<FloorWriter>(shape, path)},
    };
    for (const auto& [writer, rows] : baselines) {
      if (rows == expected) continue;
      out << shape.Name() << "/" << writer << " writes other bytes:\n"
          << rows.substr(0, 400) << "\nthe log writes:\n"
          << expected.substr(0, 400) << "\n";
      same = false;
    }
  }

  // A log in parts of 8 MiB holds these rows in its first part, and must
  // write them as the log in one document does.
  const RowShape shared = SharedShape();
  const std::string oneDocument =
      LogRowsOf<UnlockedTextsLogWriter>(shared, path);
  // Both parted logs, unlocked and thread-safe, are held against the unlocked log in one document,
  // so only the parts or the locking could make a difference.
  const std::pair<const char*, std::string> parted[] = {
      {"WriteRow_texts_unlocked_parts:8MiB",
       LogRowsOf<PartedUnlockedTextsLogWriter<kLargePartBytes>>(shared, path)},
      {"WriteRow_texts_parts:8MiB",
       LogRowsOf<PartedTextsLogWriter<kLargePartBytes>>(shared, path)},
  };
  for (const auto& [writer, rows] : parted) {
    if (rows == oneDocument) continue;
    out << shared.Name() << "/" << writer << " writes other bytes:\n"
        << rows.substr(0, 400) << "\nthe log in one document writes:\n"
        << oneDocument.substr(0, 400) << "\n";
    same = false;
  }

  // Here the log given numbers sets the expected rows; the same log calls with texts, and the
  // finished bytes, must match it for each kind of number row.
  for (NumberRow row :
       {NumberRow::Mixed, NumberRow::Integers, NumberRow::Doubles}) {
    const std::string expected = LogRowsOf<NumbersWriter>(row, path);
    const std::pair<const char*, std::string> baselines[] = {
        {"WriteRow_texts", LogRowsOf<NumberTextsWriter>(row, path)},
        {"floor", RowsOf<NumberFloorWriter>(row, path)},
    };
    for (const auto& [writer, rows] : baselines) {
      if (rows == expected) continue;
      out << "numbers/" << NumberRowName(row) << "/" << writer
          << " writes other bytes:\n"
          << rows.substr(0, 400) << "\nthe numbers write:\n"
          << expected.substr(0, 400) << "\n";
      same = false;
    }
  }

  // The demonstration takes no path, and its document is looked for in `scratchDir`, so the
  // working directory moves there for the call. It is restored before the file is read, because a
  // relative `scratchDir` resolves only from the old directory.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(scratchDir);
  demo::WriteFirstHtmlLog(stdout);
  std::filesystem::current_path(previous);
  if (ReadFile(scratchDir + "/FirstHMLLog.htm") != DemoDocument()) {
    out << "the demonstration writes another document\n";
    same = false;
  }
  return same;
}

}  // namespace bench
