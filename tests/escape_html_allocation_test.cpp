// Escaping when memory runs out.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "support/failing_allocator.h"
#include "tablelog/escape_html.h"

using tablelog::AppendEscapedHtml;
using tablelog::EscapeHtml;

namespace {

TEST(EscapeHtml, OutOfMemoryLeavesTheTextUnchanged) {
  // Each character becomes the four bytes of &lt;, so the append needs room for 400 more and must
  // allocate.
  const std::string text(100, '<');
  std::string out = "kept:";
  {
    testsupport::AllocationFailure failure(0);
    EXPECT_FALSE(AppendEscapedHtml(text, out));
    EXPECT_TRUE(failure.Triggered());
  }
  EXPECT_EQ(out, "kept:");
  // EscapeHtml returns the string itself, so it reports the failure by throwing.
  testsupport::AllocationFailure failure(0);
  EXPECT_THROW(EscapeHtml("<b>a text too long for the small string</b>"),
               std::bad_alloc);
}

}  // namespace
