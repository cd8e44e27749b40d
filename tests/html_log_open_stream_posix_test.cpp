// A document written to a pipe the caller keeps. POSIX only: pipe and
// fdopen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTrailer;

namespace {

// Everything that arrives at `reader` until every writer has closed it.
std::string ReadToEnd(int reader) {
  std::string received;
  char chunk[256];
  for (ssize_t got; (got = ::read(reader, chunk, sizeof chunk)) > 0;) {
    received.append(chunk, std::size_t(got));
  }
  return received;
}

// Append on a pipe: there is no file to continue, so the header comes too.
// The document is far smaller than a pipe holds, so nothing waits for the
// reader until the end.
TEST(OpenStreamPipe, DocumentArrivesWholeAndThePipeStaysTheCallers) {
  for (bool threadSafe : {false, true}) {
    SCOPED_TRACE(threadSafe ? "thread-safe" : "unlocked");
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::FILE* stream = ::fdopen(ends[1], "wb");
    ASSERT_NE(stream, nullptr);
    {
      HtmlLog log;
      tablelog::OpenOptions options = testsupport::FirstDocumentOptions();
      options.threadSafe = threadSafe;
      options.mode = OpenMode::Append;
      ASSERT_TRUE(log.OpenStream(stream, options));
      ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
      ASSERT_TRUE(log.WriteRow({"piped"}));
      ASSERT_TRUE(log.Close());
    }
    EXPECT_GE(std::fputs("after the log\n", stream), 0);
    EXPECT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(ReadToEnd(ends[0]),
              kHeader +
                  "<TABLE WIDTH=\"100%\" BORDER=1 CELLSPACING=\"0\" "
                  "ALIGN=\"CENTER\">\n"
                  "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">piped \n" +
                  kTrailer + "after the log\n");
    ::close(ends[0]);
  }
}

}  // namespace
