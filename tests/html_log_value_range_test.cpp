// A document of valid markup holds no value outside its range: each call
// takes a colour, font size, width or border just inside its range and
// refuses one just outside it, and the document never shows the refused
// value.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/log_test.h"

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenOptions;
using tablelog::RgbColor;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;

namespace {

// The two values are neighbours: 0xFFFFFF fills six hex digits, and one more gives 0x1000000,
// whose seven digits make the text "#1000000" that the test searches for.
constexpr RgbColor kLargest = 0xFFFFFF;
constexpr RgbColor kTooLarge = 0x1000000;

// One call on a log open on a document of valid markup with a table of two
// columns, with the value `value` where the call takes one.
struct RangeCase {
  const char* name;
  // Receives both a colour and a number; each case uses one and ignores the other, so a single
  // signature serves every call.
  std::function<bool(HtmlLog&, RgbColor, int)> call;
  // The defaults let a colour case give only its name and call. Initialisation goes by position,
  // so a number case must repeat the two colours to reach the numbers after them.
  RgbColor inside = kLargest;
  RgbColor outside = kTooLarge;
  int insideNumber = 0;
  int outsideNumber = 0;
};

// What `call` returns, and the document it leaves.
struct Outcome {
  bool result;
  std::string document;
};
// Gives each value a fresh log with a table already begun, so a row can be written at once and a
// refusal cannot carry over into the next case.
Outcome Called(const RangeCase& c, const std::string& path, RgbColor color,
               int number) {
  HtmlLog log;
  EXPECT_TRUE(log.Open(path.c_str(), OpenOptions{}));
  EXPECT_TRUE(log.BeginTable(2, nullptr, 1, 100, TableAlign::Center));
  const bool result = c.call(log, color, number);
  EXPECT_TRUE(log.IsOpen()) << "a refused call leaves the log open";
  // Closed before the file is read, since rows may still be waiting in a buffer.
  log.Close();
  return {result, testsupport::ReadFile(path)};
}

TEST(ValueRange, EveryCallTakesItsRangeAndRefusesWhatLiesOutside) {
  const RangeCase cases[] = {
      {"a font's colour",
       [](HtmlLog& log, RgbColor color, int) {
         const CellFont font(color, 2);
         return log.WriteRow(&font);
       }},
      {"a row style's font",
       [](HtmlLog& log, RgbColor color, int) {
         const CellFont font(color, 2);
         RowStyle style;
         style.font = &font;
         return log.WriteRow({"cell"}, style);
       }},
      {"a row style's highlight",
       [](HtmlLog& log, RgbColor color, int) {
         RowStyle style;
         style.highlight = color;
         return log.WriteRow({"cell"}, style);
       }},
      {"HighlightNextRow",
       [](HtmlLog& log, RgbColor color, int) {
         // The result comes from WriteRow, as the highlight call itself reports nothing here. A
         // colour out of range is dropped and the row is still written, whereas the same colour in
         // a row style makes the row fail.
         log.HighlightNextRow(color);
         return log.WriteRow({"cell"});
       }},
      {"a font's size up to 7",
       [](HtmlLog& log, RgbColor, int size) {
         const CellFont font(0x000000, size);
         return log.WriteRow(&font);
       },
       kLargest, kTooLarge, 7, 8},
      {"a font's size from 1",
       [](HtmlLog& log, RgbColor, int size) {
         const CellFont font(0x000000, size);
         return log.WriteRow(&font);
       },
       kLargest, kTooLarge, 1, 0},
      {"a row style's font size, a step down of at most 2",
       [](HtmlLog& log, RgbColor, int size) {
         // Unlike the column fonts above, this one tries negative sizes: -2 is taken and -3
         // refused.
         const CellFont font(0x000000, size);
         RowStyle style;
         style.font = &font;
         return log.WriteRow({"cell"}, style);
       },
       kLargest, kTooLarge, -2, -3},
      {"a table's width up to 100",
       [](HtmlLog& log, RgbColor, int width) {
         return log.BeginTable(1, nullptr, 1, width, TableAlign::Left);
       },
       kLargest, kTooLarge, 100, 101},
      {"a table's width from 0",
       [](HtmlLog& log, RgbColor, int width) {
         return log.BeginTable(1, nullptr, 1, width, TableAlign::Left);
       },
       kLargest, kTooLarge, 0, -1},
      {"a table's columns",
       [](HtmlLog& log, RgbColor, int columns) {
         return log.BeginTable(columns, nullptr, 1, 50, TableAlign::Left);
       },
       kLargest, kTooLarge, 1, 0},
      {"a table's border",
       [](HtmlLog& log, RgbColor, int border) {
         return log.BeginTable(1, nullptr, border, 50, TableAlign::Left);
       },
       kLargest, kTooLarge, 0, -1},
  };
  testsupport::TempDir dir;
  const std::string path = dir.File("range.htm");
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome inside = Called(c, path, c.inside, c.insideNumber);
    const Outcome outside = Called(c, path, c.outside, c.outsideNumber);
    // The case is recognised by its name, so renaming it in the table above also means changing
    // this text. The std::string makes the comparison one of characters, not of pointers.
    const bool highlight = std::string(c.name) == "HighlightNextRow";
    EXPECT_TRUE(inside.result);
    // For every other case `highlight` is false, so the outside value must return false; for this
    // one it must return true.
    EXPECT_EQ(outside.result, highlight)
        << "refused; HighlightNextRow only ignores its colour";
    // The searches run for every case, though each text can come from only some of them: a colour
    // case could leave "#1000000", the border case "BORDER=-1". The case of zero columns has no
    // text of its own and rests on its result.
    EXPECT_EQ(outside.document.find("#1000000"), std::string::npos)
        << outside.document;
    EXPECT_EQ(outside.document.find("BORDER=-"), std::string::npos);
    EXPECT_EQ(outside.document.find("WIDTH=\"101%\""), std::string::npos);
    EXPECT_EQ(outside.document.find("WIDTH=\"-1%\""), std::string::npos);
    // These are the outside numbers of the three font size cases: 8, 0 and -3.
    for (const char* size : {"SIZE=\"8\"", "SIZE=\"0\"", "SIZE=\"-3\""}) {
      EXPECT_EQ(outside.document.find(size), std::string::npos);
    }
  }
}

TEST(ValueRange, OpenRefusesEveryColourOfSevenDigitsAndChangesNothing) {
  using Setter = void (*)(OpenOptions&, RgbColor);
  const Setter setters[] = {
      [](OpenOptions& o, RgbColor c) { o.backColor = c; },
      [](OpenOptions& o, RgbColor c) { o.textColor = c; },
      [](OpenOptions& o, RgbColor c) { o.evenRowColor = c; },
      [](OpenOptions& o, RgbColor c) { o.oddRowColor = c; },
      [](OpenOptions& o, RgbColor c) { o.spanRowColor = c; },
  };
  testsupport::TempDir dir;
  for (const Setter set : setters) {
    // Fresh options for each setter, so that only one colour at a time is out of range and a
    // refusal can be put down to it.
    OpenOptions options;
    set(options, kLargest);
    HtmlLog log;
    EXPECT_TRUE(log.Open(dir.File("inside.htm").c_str(), options));
    set(options, kTooLarge);
    EXPECT_FALSE(log.Open(dir.File("outside.htm").c_str(), options));
    // The same options must be refused for a stream the caller supplies, not just for a path.
    EXPECT_FALSE(log.OpenStream(stdout, options));
    EXPECT_TRUE(log.IsOpen()) << "the document before stays open";
    // The colours must be checked before the file is created, or a refused call would leave an
    // empty file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("outside.htm")));
    // The colour is still 0x1000000, so success here shows that the refusals above depend on
    // validMarkup.
    options.validMarkup = false;
    EXPECT_TRUE(log.Open(dir.File("first.htm").c_str(), options))
        << "the first documents' bytes take any colour";
  }
}

// A highlight set while the log was closed, and one a valid document
// cannot show, is dropped when such a document opens.
TEST(ValueRange, AValidDocumentDropsAPendingHighlightItCannotShow) {
  testsupport::TempDir dir;
  const std::string path = dir.File("pending.htm");
  HtmlLog log;
  // Set before any Open, so no document is there yet to judge the colour by; the decision has to
  // wait until one opens.
  log.HighlightNextRow(kTooLarge);
  ASSERT_TRUE(log.Open(path.c_str(), OpenOptions{}));
  ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  ASSERT_TRUE(log.WriteRow({"cell"}));
  ASSERT_TRUE(log.Close());
  // With the highlight gone, the first row shows its ordinary background, and WriteRow succeeds
  // instead of failing on the leftover colour.
  EXPECT_NE(testsupport::ReadFile(path).find("<TD BGCOLOR=\"#FFFFFF\">cell \n"),
            std::string::npos);
}

}  // namespace
