// The block a log keeps in front of a file it opens itself holds no more
// than the stream's own buffer would have held: row by row, and after a
// crash, the file holds at least what a plain fopen stream given the same
// writes would have passed on to it; and a row lands whole wherever in the
// block it starts. POSIX only: the block has the size of the file's
// st_blksize, and the crash is a forked child that aborts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::TableAlign;
using testsupport::kHeader;
using testsupport::kTable;
using testsupport::ReadFile;

namespace {

// The bytes of a one-column row around its text.
const std::string kRowStart = "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#FFFFFF\">";
const std::string kRowEnd = " \n";

// The stream's buffer, and so the log's block, for files in `directory`.
std::size_t BlockSize(const std::string& directory) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0 || status.st_blksize <= 0) {
    return BUFSIZ;
  }
  return std::size_t(status.st_blksize);
}

// A table of one column whose rows end exactly at the end of a block, span
// more than a block, fill exactly one, and fall anywhere in between; the
// writes a log makes for it, one a row, the header's and the table's lines
// one each with their line feeds apart.
class Session {
 public:
  explicit Session(std::size_t block) {
    head = {kHeader.substr(0, kHeader.find('\n')),
            "\n",
            kHeader.substr(kHeader.find('\n') + 1,
                           kHeader.size() - kHeader.find('\n') - 2),
            "\n",
            kTable.substr(0, kTable.size() - 1),
            "\n"};
    std::size_t written = 0;
    for (const std::string& piece : head) written += piece.size();
    const std::size_t frame = kRowStart.size() + kRowEnd.size();
    Add("first", written);
    Add(std::string(block - written - frame, 'e'), written);  // to the end
    Add(std::string(2 * block + 100, 'L'), written);  // longer than a block
    for (int i = 0; i < 40; ++i)
      Add(std::string(120, char('a' + i % 26)), written);
    Add(std::string(block - frame, 'B'), written);  // a whole block long
    for (int i = 0; i < 40; ++i) Add(std::string(7 * i, 'x'), written);
  }

  const std::vector<std::string>& Head() const { return head; }
  const std::vector<std::string>& Texts() const { return texts; }
  const std::vector<std::string>& Rows() const { return rows; }
  // The document up to and with row `count` - 1.
  std::string Document(std::size_t count) const {
    std::string document;
    for (const std::string& piece : head) document += piece;
    for (std::size_t i = 0; i < count; ++i) document += rows[i];
    return document;
  }

 private:
  void Add(const std::string& text, std::size_t& written) {
    std::string row = kRowStart + text + kRowEnd;
    if (rows.size() % 2 != 0) row.replace(row.find("#FFFFFF"), 7, "#F0F0F0");
    written += row.size();
    texts.push_back(text);
    rows.push_back(row);
  }

  std::vector<std::string> head;
  std::vector<std::string> texts;
  std::vector<std::string> rows;
};

struct Logging {
  bool threadSafe;
  bool autoFlush;
};

std::string Name(const ::testing::TestParamInfo<Logging>& info) {
  return std::string(info.param.threadSafe ? "ThreadSafe" : "Unlocked") +
         (info.param.autoFlush ? "AutoFlush" : "Buffered");
}

class BlockTest : public ::testing::TestWithParam<Logging> {
 protected:
  testsupport::TempDir dir;
  const std::string logPath = dir.File("log.htm");
  const std::string plainPath = dir.File("plain.htm");
  const Session session{BlockSize(dir.Path().string())};
};

INSTANTIATE_TEST_SUITE_P(Block, BlockTest,
                         ::testing::Values(Logging{false, false},
                                           Logging{true, false},
                                           Logging{false, true},
                                           Logging{true, true}),
                         Name);

// Starts the log's document: the header and the table.
bool Begin(HtmlLog& log, const std::string& path, const Logging& logging) {
  log.SetAutoFlush(logging.autoFlush);
  return log.Open(path.c_str(), logging.threadSafe, OpenMode::Overwrite) &&
         log.BeginTable(1, nullptr, 1, 100, TableAlign::Center);
}

// After every row the file holds the document up to some byte, and at least
// as much of it as the plain stream has passed on after the same writes;
// with auto-flush, all of it.
TEST_P(BlockTest, FileKeepsUpWithAPlainStreamRowByRow) {
  std::FILE* plain = std::fopen(plainPath.c_str(), "wb");
  ASSERT_NE(plain, nullptr);
  for (const std::string& piece : session.Head()) {
    std::fwrite(piece.data(), 1, piece.size(), plain);
  }
  HtmlLog log;
  ASSERT_TRUE(Begin(log, logPath, GetParam()));
  for (std::size_t i = 0; i < session.Rows().size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    ASSERT_TRUE(log.WriteRow({session.Texts()[i]}));
    const std::string& row = session.Rows()[i];
    std::fwrite(row.data(), 1, row.size(), plain);
    const std::string document = session.Document(i + 1);
    const std::string written = ReadFile(logPath);
    ASSERT_EQ(written, document.substr(0, written.size()));
    ASSERT_GE(written.size(), ReadFile(plainPath).size());
    if (GetParam().autoFlush) {
      ASSERT_EQ(written, document);
    }
  }
  std::fclose(plain);
  EXPECT_TRUE(log.Close());
  EXPECT_EQ(ReadFile(logPath),
            session.Document(session.Rows().size()) + testsupport::kTrailer);
}

// Runs `write` in a forked child that then aborts, and waits for it.
::testing::AssertionResult AbortAfter(const std::function<void()>& write) {
  const pid_t child = fork();
  if (child == -1) return ::testing::AssertionFailure() << "no fork";
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    write();
    std::abort();
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) {
    return ::testing::AssertionFailure() << "no child to wait for";
  }
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT) {
    return ::testing::AssertionFailure()
           << "the child did not abort: status " << status;
  }
  return ::testing::AssertionSuccess();
}

// A crash after any number of rows loses no more than a plain stream given
// the same writes loses, and with auto-flush none of the rows.
TEST_P(BlockTest, CrashLosesNoMoreThanAPlainStream) {
  const Logging logging = GetParam();
  for (std::size_t rows = 0; rows <= session.Rows().size(); rows += 3) {
    SCOPED_TRACE("abort after row " + std::to_string(rows));
    ASSERT_TRUE(AbortAfter([&] {
      static HtmlLog log;  // never destroyed: the process dies
      if (!Begin(log, logPath, logging)) _exit(2);
      for (std::size_t i = 0; i < rows; ++i) {
        if (!log.WriteRow({session.Texts()[i]})) _exit(3);
      }
    }));
    ASSERT_TRUE(AbortAfter([&] {
      std::FILE* plain = std::fopen(plainPath.c_str(), "wb");
      if (plain == nullptr) _exit(2);
      for (const std::string& piece : session.Head()) {
        std::fwrite(piece.data(), 1, piece.size(), plain);
      }
      for (std::size_t i = 0; i < rows; ++i) {
        const std::string& row = session.Rows()[i];
        std::fwrite(row.data(), 1, row.size(), plain);
      }
    }));
    const std::string document = session.Document(rows);
    const std::string written = ReadFile(logPath);
    ASSERT_EQ(written, document.substr(0, written.size()));
    ASSERT_GE(written.size(), ReadFile(plainPath).size());
    // Auto-flush flushes rows; the header and table lines before the first
    // row wait in the block like any other bytes.
    if (logging.autoFlush && rows > 0) {
      ASSERT_EQ(written, document);
    }
  }
}

// An escaped spanning row of 900 quotes, whose escapes alone (6 bytes a
// quote) outgrow a block, written where the block has more room left than
// any plain row takes, less, and nearly none, where a plain row is composed
// on the stack instead. Each time the document holds it whole, between the
// rows around it.
TEST(BlockRows, EscapedSpanningRowLandsWholeAnywhereInTheBlock) {
  testsupport::TempDir dir;
  const std::string path = dir.File("span.htm");
  const std::size_t block = BlockSize(dir.Path().string());
  const std::string quotes(900, '"');
  std::string escaped;
  for (std::size_t i = 0; i < quotes.size(); ++i) escaped += "&quot;";
  const std::string spanRow =
      "<TR ALIGN=\"CENTER\"><TD  COLSPAN=\"1\" BGCOLOR=\"#80FF80\">" + escaped;
  const std::string lastRow =
      "<TR ALIGN=\"CENTER\"><TD BGCOLOR=\"#F0F0F0\">last \n";
  const std::size_t frame = kRowStart.size() + kRowEnd.size();
  for (const bool threadSafe : {false, true}) {
    for (const std::size_t room :
         {block - frame - 1, block / 2, std::size_t(1100), std::size_t(600),
          std::size_t(100)}) {
      SCOPED_TRACE(std::string(threadSafe ? "thread-safe" : "unlocked") +
                   ", room left " + std::to_string(room));
      tablelog::OpenOptions options = testsupport::FirstDocumentOptions();
      options.escapeTexts = true;
      options.threadSafe = threadSafe;
      HtmlLog log;
      ASSERT_TRUE(log.Open(path.c_str(), options));
      ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Center));
      ASSERT_TRUE(log.Flush());  // the block is empty again
      const std::string filler(block - frame - room, 'f');
      ASSERT_TRUE(log.WriteRow({filler}));
      tablelog::RowStyle span;
      span.kind = tablelog::RowKind::Span;
      ASSERT_TRUE(log.WriteRow({quotes}, span));
      ASSERT_TRUE(log.WriteRow({"last"}));
      ASSERT_TRUE(log.Close());
      EXPECT_EQ(ReadFile(path), kHeader + kTable + kRowStart + filler +
                                    kRowEnd + spanRow + lastRow +
                                    testsupport::kTrailer);
    }
  }
}

}  // namespace
