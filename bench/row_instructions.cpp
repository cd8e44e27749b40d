// Writes rows of one shape through an unlocked log (a thread-safe one for
// column-texts-safe), so that callgrind can count what a row costs:
// bench/count_instructions.sh runs it for two row counts and divides the
// difference by the difference of the rows, which cancels the start-up.
// Each log is set up as the unlocked writers of
// bench/row_writers.h set up theirs, with the same 10-byte texts; a shape
// in parts writes them as those writers' parts of 8 MiB.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "row_template.h"
#include "tablelog/html_log.h"

namespace {

using tablelog::HtmlLog;
using tablelog::RowKind;

// How the log is opened: the positional Open (the first documents' bytes),
// thread-safe or not, or OpenOptions with or without escaping.
enum class Opening { Positional, PositionalThreadSafe, Unescaped, Escaped };

struct RowTexts {
  std::vector<std::string> texts;
  std::vector<std::string_view> views;
};

using RowWriter = bool (*)(HtmlLog& log, const RowTexts& row);

struct Shape {
  const char* name;
  int columns;
  Opening opening;
  RowWriter writeRow;
  const char* description;
  std::size_t partBytes = 0;  // 0: one document
  // The last column stands right, as the thread sweep's aligned table's.
  bool alignedColumn = false;
};

bool WriteColumnTexts(HtmlLog& log, const RowTexts& row) {
  for (std::size_t i = 0; i < row.texts.size(); ++i) {
    if (!log.SetColumnText(int(i), row.texts[i].c_str())) return false;
  }
  return log.WriteRow();
}

bool WriteTexts(HtmlLog& log, const RowTexts& row) {
  return log.WriteRow(row.views.data(), row.views.size());
}

// The texts of the other 3-column shapes, as literals in the call.
bool WriteCells(HtmlLog& log, const RowTexts& /*row*/) {
  return log.WriteRow({"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc"});
}

bool WriteFontRow(HtmlLog& log, const RowTexts& /*row*/) {
  return log.WriteRow(&bench::kFont, RowKind::Data);
}

bool WriteSetTexts(HtmlLog& log, const RowTexts& /*row*/) {
  return log.WriteRow();
}

bool WriteSpan(HtmlLog& log, const RowTexts& /*row*/) {
  return log.WriteRow(RowKind::Span);
}

constexpr Shape kShapes[] = {
    {"column-texts", 3, Opening::Positional, WriteColumnTexts,
     "SetColumnText for each of 3 columns, then WriteRow()"},
    {"column-texts-safe", 3, Opening::PositionalThreadSafe, WriteColumnTexts,
     "as column-texts, on a thread-safe log"},
    {"texts", 3, Opening::Unescaped, WriteTexts,
     "WriteRow(texts, 3): 3 texts given with the call"},
    {"texts-parts", 3, Opening::Unescaped, WriteTexts,
     "as texts, in parts of 8 MiB of which 2 stay; needs a PATH",
     bench::kLargePartBytes},
    {"escaped-texts", 3, Opening::Escaped, WriteTexts,
     "as texts, escaped, nothing to escape"},
    {"aligned-texts", 3, Opening::Unescaped, WriteTexts,
     "as texts, the last column right-aligned", 0, true},
    {"cells", 3, Opening::Unescaped, WriteCells,
     "WriteRow({\"aaaaaaaaaa\", ...}): a list of 3 literal texts"},
    {"font8", 8, Opening::Positional, WriteFontRow,
     "WriteRow(&font) of 8 column texts set once"},
    {"escaped8", 8, Opening::Escaped, WriteSetTexts,
     "WriteRow() of 8 column texts set once, escaped, nothing to escape"},
    {"span", 3, Opening::Positional, WriteSpan,
     "WriteRow(RowKind::Span) of the column text set once"},
};

const Shape* FindShape(std::string_view name) {
  for (const Shape& shape : kShapes) {
    if (name == shape.name) return &shape;
  }
  return nullptr;
}

bool Open(HtmlLog& log, const Shape& shape, const char* path) {
  if (shape.opening == Opening::Positional ||
      shape.opening == Opening::PositionalThreadSafe) {
    return log.Open(path, shape.opening == Opening::PositionalThreadSafe,
                    tablelog::OpenMode::Overwrite);
  }
  tablelog::OpenOptions options;
  options.threadSafe = false;
  options.escapeTexts = shape.opening == Opening::Escaped;
  if (shape.partBytes != 0) {
    options.partBytes = shape.partBytes;
    options.keepParts = bench::kKeptParts;
  }
  return log.Open(path, options);
}

bool StartTable(HtmlLog& log, const Shape& shape, const RowTexts& row,
                const char* path) {
  if (!Open(log, shape, path) ||
      !log.BeginTable(shape.columns, nullptr, 1, 100,
                      tablelog::TableAlign::Center) ||
      !log.SetColumnWidth(0, bench::kFirstColumnWidthPercent, false) ||
      (shape.alignedColumn &&
       !log.SetColumnAlign(shape.columns - 1, tablelog::CellAlign::Right))) {
    return false;
  }
  for (std::size_t i = 0; i < row.texts.size(); ++i) {
    if (!log.SetColumnText(int(i), row.texts[i].c_str())) return false;
  }
  return true;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s SHAPE ROWS [PATH]\n", program);
  std::fprintf(stderr, "writes ROWS rows to PATH (/dev/null); shapes:\n");
  for (const Shape& shape : kShapes) {
    std::fprintf(stderr, "  %-17s %s\n", shape.name, shape.description);
  }
  std::fprintf(stderr,
               "parts after the first are named after PATH: the null "
               "device has no name to number\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Shape* shape = argc > 2 ? FindShape(argv[1]) : nullptr;
  const long rows = argc > 2 ? std::atol(argv[2]) : 0;
  if (shape == nullptr || rows <= 0 || argc > 4) return Usage(argv[0]);
  if (shape->partBytes != 0 && argc < 4) return Usage(argv[0]);
  const char* path = argc > 3 ? argv[3] : "/dev/null";

  const bench::RowShape rowShape{RowKind::Data, shape->columns, false, 10};
  RowTexts row;
  row.texts = rowShape.Texts();
  for (const std::string& text : row.texts) row.views.push_back(text);

  HtmlLog log;
  if (!StartTable(log, *shape, row, path)) {
    std::fprintf(stderr, "cannot start a table in %s\n", path);
    return 1;
  }
  for (long i = 0; i < rows; ++i) {
    if (!shape->writeRow(log, row)) {
      std::fprintf(stderr, "row %ld failed\n", i);
      return 1;
    }
  }
  if (!log.Close()) {
    std::fprintf(stderr, "cannot close %s\n", path);
    return 1;
  }
  return 0;
}
