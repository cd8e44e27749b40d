// The line buffer at the edge of its inline bytes, seen in the document: a
// title or caption line that fills them exactly must move to the heap like
// a longer one, or its last byte is lost to the terminator.
#include "detail/text/line_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;
using tablelog::detail::LineBuffer;

namespace {

const std::string kDoctypeLine =
    "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>\n";
const std::string kOpening =
    "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" ALIGN=\"CENTER\">\n";

std::string Header(const std::string& title) {
  return kDoctypeLine + "<HTML>\n<HEAD>\n <TITLE>" + title +
         "</TITLE>\n</HEAD>\n\n<BODY BACKCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\n";
}

std::string CaptionLine(const std::string& caption) {
  return "<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">" + caption +
         "</FONT></CAPTION>\n";
}

// A text that makes its line `length` bytes long, line feed not counted,
// where the line without text has `frame` bytes.
std::string TextFor(std::size_t frame, int length) {
  return std::string(std::size_t(length) - frame, 't');
}

TEST(LineBuffer, LinesAroundTheInlineSizeReachTheDocumentWhole) {
  const std::size_t titleFrame = Header("").size() - kDoctypeLine.size() - 1;
  const std::size_t captionFrame = CaptionLine("").size() - 1;
  for (int length : {LineBuffer::kInlineSize - 1, LineBuffer::kInlineSize,
                     LineBuffer::kInlineSize + 1}) {
    SCOPED_TRACE(length);
    const std::string title = TextFor(titleFrame, length);
    const std::string caption = TextFor(captionFrame, length);
    testsupport::TempDir dir;
    const std::string path = dir.File("lines.htm");
    {
      HtmlLog log;
      ASSERT_TRUE(
          log.Open(path.c_str(), false, OpenMode::Overwrite, title.c_str()));
      ASSERT_TRUE(
          log.BeginTable(1, caption.c_str(), 1, 100, TableAlign::Center));
    }
    EXPECT_EQ(testsupport::ReadFile(path), Header(title) + kOpening +
                                               CaptionLine(caption) +
                                               testsupport::kTrailer);
  }
}

}  // namespace
