// Error says why a document failed: the cause a failing Open leaves, kept
// through the calls refused after it, as a stream's failure is, and cleared
// by the next Open that succeeds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "support/log_test.h"

using tablelog::OpenMode;
using tablelog::TableAlign;

namespace {

class ErrorTest : public testsupport::LogTest {};
TABLELOG_INSTANTIATE_FOR_BOTH_LOCKS(ErrorTest);

TEST_P(ErrorTest, MissingFolderIsKeptUntilAnOpenSucceeds) {
  EXPECT_FALSE(log->Error()) << "a new log";
  const std::string missing = dir.File("missing/log.htm");
  ASSERT_FALSE(log->Open(missing.c_str(), ThreadSafe(), OpenMode::Overwrite));
  EXPECT_EQ(log->Error(), std::errc::no_such_file_or_directory);

  // Refused for the log's state or their arguments: the stream's cause
  // stays.
  EXPECT_FALSE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  EXPECT_FALSE(log->Flush());
  EXPECT_FALSE(log->Open(static_cast<const char*>(nullptr), ThreadSafe(),
                         OpenMode::Overwrite));
  EXPECT_FALSE(log->Close());
  EXPECT_EQ(log->Error(), std::errc::no_such_file_or_directory);

  ASSERT_TRUE(Open());
  EXPECT_FALSE(log->Error());
  EXPECT_FALSE(log->WriteRow()) << "no table";
  EXPECT_EQ(log->Error(), std::errc::operation_not_permitted);
  EXPECT_TRUE(log->BeginTable(1, nullptr, 1, 100, TableAlign::Center));
  EXPECT_FALSE(log->WriteRow({"a", "b"})) << "more texts than columns";
  EXPECT_EQ(log->Error(), std::errc::invalid_argument);
  EXPECT_TRUE(log->Close()) << "a refusal does not fail the document";
  EXPECT_EQ(log->Error(), std::errc::invalid_argument)
      << "kept until an Open succeeds";
  ASSERT_TRUE(Open());
  EXPECT_FALSE(log->Error());
}

// A stream opener that gives no stream: its errno is the cause, io_error
// when it sets none (the log clears errno before asking).
struct RefusingOpener {
  int error;
  static std::FILE* Open(const char*, const char*, void* context) {
    const int error = static_cast<RefusingOpener*>(context)->error;
    if (error != 0) errno = error;
    return nullptr;
  }
};

TEST_P(ErrorTest, OpenerWithoutAStreamGivesItsErrnoOrIoError) {
  struct Case {
    int errnoSet;
    std::errc cause;
  };
  for (const Case& c : {Case{EACCES, std::errc::permission_denied},
                        Case{0, std::errc::io_error}}) {
    SCOPED_TRACE(c.errnoSet);
    RefusingOpener opener{c.errnoSet};
    log->SetStreamOpener(&RefusingOpener::Open, &opener);
    errno = EBADF;  // stale: not the opener's
    EXPECT_FALSE(Open());
    EXPECT_EQ(log->Error(), c.cause);
  }
}

}  // namespace
