// The cap on a cell bounds the memory a huge text costs the log. Linux
// only: the peak of the process's resident memory is read from /proc, and
// reset there before the row is written.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>

#include "support/log_test.h"

using tablelog::HtmlLog;
using tablelog::OpenOptions;
using tablelog::TableAlign;

// ThreadSanitizer keeps shadow memory for every byte a thread touches, which
// multiplies the peak this test measures.
#if defined(__SANITIZE_THREAD__)
constexpr bool kShadowsMemory = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kShadowsMemory = true;
#else
constexpr bool kShadowsMemory = false;
#endif
#else
constexpr bool kShadowsMemory = false;
#endif

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// Makes the peak of resident memory what is resident now; false where the
// kernel does not let it be reset.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// The peak of resident memory since the last reset, in bytes; 0 if unknown.
std::size_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stoul(line.substr(6)) * 1024;
    }
  }
  return 0;
}

// A text of 100 MiB written with a cap of 1 MiB, as a given cell and as a
// column's text, grows the process's peak by a few MiB at most; without
// the cap it would grow by the text's size.
TEST(CellCap, KeepsThePeakOfMemoryNearTheCap) {
  if (kShadowsMemory) GTEST_SKIP() << "ThreadSanitizer's shadow memory";
  if (!ResetPeakMemory() || PeakMemory() == 0) {
    GTEST_SKIP() << "no resettable peak of memory in /proc";
  }
  const std::string text(100 * kMiB, 'x');  // resident before the reset
  testsupport::TempDir dir;
  const std::string path = dir.File("capped.htm");
  OpenOptions options;
  options.maxCellBytes = kMiB;
  HtmlLog log;
  ASSERT_TRUE(log.Open(path.c_str(), options));
  ASSERT_TRUE(log.BeginTable(1, nullptr, 1, 100, TableAlign::Left));

  ASSERT_TRUE(ResetPeakMemory());
  const std::size_t before = PeakMemory();
  ASSERT_TRUE(log.WriteRow({text}));
  const std::size_t afterGiven = PeakMemory();
  ASSERT_TRUE(log.SetColumnText(0, text));
  ASSERT_TRUE(log.WriteRow());
  const std::size_t afterColumn = PeakMemory();
  ASSERT_TRUE(log.Close());

  EXPECT_LT(afterGiven - before, 4 * kMiB) << "a given text";
  EXPECT_LT(afterColumn - before, 5 * kMiB) << "a column's text, kept";
  const std::string note =
      " [" + std::to_string(text.size() - kMiB) + " bytes left out]";
  const std::string document = testsupport::ReadFile(path);
  int notes = 0;
  for (std::size_t at = document.find(note); at != std::string::npos;
       at = document.find(note, at + 1)) {
    ++notes;
  }
  EXPECT_EQ(notes, 2) << "each row ends its text with the note";
  EXPECT_LT(document.size(), 2 * kMiB + 4096) << "each row holds the cap";
}

}  // namespace
