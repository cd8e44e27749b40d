// Decodes its input into calls on one log, with faults between them, and
// after every call compares the log with its model: results, allocations
// and, at the end, every file byte for byte. A difference, a crash, a leak
// or anything a sanitizer reports is a finding.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/failing_allocator.h"
#include "support/log_twin.h"
#include "support/temp_dir.h"

namespace {

using tablelog::CellFont;
using testsupport::LogCall;

constexpr int kMaxCalls = 300;
// Set TABLELOG_FUZZ_TRACE to see the calls an input decodes to.
const bool kTrace = std::getenv("TABLELOG_FUZZ_TRACE") != nullptr;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

  bool Done() const { return at >= size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint32_t Raw32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return value;
  }

  // Small values mostly, the edges of the type sometimes.
  int Int() {
    switch (const std::uint8_t b = Byte(); b % 8) {
      case 0:
        return INT_MIN;
      case 1:
        return INT_MAX;
      case 2:
        return int(Raw32());
      default:
        return int(b / 8) - 5;  // -5 to 26
    }
  }
  int Percent() {
    const std::uint8_t b = Byte();
    return b < 250 ? int(b % 104) - 2 : Int();  // -2 to 101, or any
  }
  int Column() {
    const std::uint8_t b = Byte();
    return b < 250 ? int(b % 14) - 1 : Int();  // -1 to 12, or any
  }
  // Column counts: small ones, a few large ones, negative ones. Counts
  // whose array alone would exceed the fuzzer's memory limit are left out.
  int ColumnCount() {
    const std::uint8_t b = Byte();
    if (b < 240) return b % 13;
    const int large[] = {-1, INT_MIN, 64, 255, 1000, -1000000};
    return large[b % 6];
  }
  std::uint32_t Color() {
    const std::uint8_t b = Byte();
    switch (b % 4) {
      case 0:
        return 0xFFFFFF;
      case 1:
        return b;
      default:
        return Raw32();
    }
  }
  // Any bytes; the log takes texts up to their first NUL.
  std::optional<std::string> Text() {
    const std::uint8_t b = Byte();
    if (b == 0) return std::nullopt;
    std::size_t length = b < 200 ? b % 40 : 0;
    if (b >= 200) {
      const std::size_t long_lengths[] = {99,  100, 101, 199,  200,
                                          298, 299, 300, 1000, 4000};
      length = long_lengths[b % 10];
    }
    std::string text;
    const std::uint8_t fill = Byte();
    for (std::size_t i = 0; i < length; ++i) {
      text += char(i < 8 && !Done() ? Byte() : fill);
    }
    return text;
  }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

// Reads the calls' arguments one statement at a time, so that every
// compiler decodes an input the same way.
LogCall Decode(Input& in) {
  LogCall call;
  switch (in.Byte() % 20) {
    case 0: {
      const int file = int(in.Byte() % (testsupport::LogTwin::kFiles + 1)) - 1;
      const bool threadSafe = in.Byte() & 1;
      const std::uint8_t m = in.Byte();
      const int modes[] = {0, 1, 0, 1, 0, 1, 2, -1};
      call = LogCall::Open(file, threadSafe, tablelog::OpenMode::Overwrite,
                           in.Text());
      call.mode = m < 250 ? modes[m % 8] : in.Int();
      call.color = in.Color();
      call.textColor = in.Color();
      const std::uint8_t options = in.Byte();
      call.withOptions = options & 1;
      call.declareUtf8 = options & 2;
      call.escapeTexts = options & 4;
      call.pageColors = options & 8;
      call.autoFlush = options & 16;
      call.stackTables = options & 32;
      call.validMarkup = options & 128;
      if (options & 64) {
        for (auto& color : call.rowColors) color = in.Color();
      }
      if (options & 128) {
        const std::uint8_t cells = in.Byte();
        call.rowAlign = int(cells % 5) - 1;  // -1 to 3
        const std::size_t caps[] = {0, 1, 2, 3, 5, 8, 40, 300};
        call.maxCellBytes = caps[(cells / 5) % 8];
      }
      return call;
    }
    case 1:
      return LogCall::Close();
    case 2:
    case 3:
      call.op = LogCall::Op::BeginTable;
      call.count = in.ColumnCount();
      call.text = in.Text();
      call.border = in.Int();
      call.width = in.Percent();
      call.align = int(in.Byte() % 5) - 1;  // -1 to 3
      return call;
    case 4:
    case 5:
    case 6:
      call.op = LogCall::Op::SetColumnText;
      call.count = in.Column();
      call.text = in.Text();
      call.byView = in.Byte() & 1;  // then zero bytes are kept
      return call;
    case 7:
      call.op = LogCall::Op::SetColumnWidth;
      call.count = in.Column();
      call.width = in.Percent();
      if (const std::uint8_t b = in.Byte(); b & 2) {
        call.op = LogCall::Op::SetColumnAlign;
        call.align = int((b >> 3) % 5) - 1;  // -1 to 3
      } else if (b & 4) {
        call.op = LogCall::Op::SetColumnStyle;
        call.align = int((b >> 3) % 4) - 1;  // -1 to 2
      } else {
        call.inPixels = b & 1;
      }
      return call;
    case 8:
      return LogCall::HighlightNextRow(in.Color());
    case 9:
    case 10:
    case 11:
      call.op = LogCall::Op::WriteRow;
      if (in.Byte() & 1) {
        const std::uint32_t color = in.Color();
        call.font.emplace(color, in.Int());
      }
      call.kind = int(in.Byte() % 5) - 1;  // -1 to 3
      return call;
    case 12:
      return LogCall::Recreate();
    case 13:
      if (in.Byte() < 128) return LogCall::SetWriteBudget(-1);
      return LogCall::SetWriteBudget(long(in.Byte()) * 4);
    case 14:
      return LogCall::FailAllocation(in.Byte() % 16);
    case 15:
      return LogCall::Flush();
    case 16:
      return LogCall::SetAutoFlush(in.Byte() & 1);
    case 17:
      return LogCall::SetBuffering(testsupport::Buffering(in.Byte() % 3));
    default: {
      call.op = LogCall::Op::WriteTexts;
      const std::uint8_t n = in.Byte();
      const std::size_t count =
          n < 240 ? n % 6 : std::size_t(n % LogCall::kMostTexts);
      for (std::size_t i = 0; i < count; ++i) {
        call.texts.push_back(in.Text().value_or(std::string()));
      }
      call.kind = int(in.Byte() % 5) - 1;  // -1 to 3
      const std::uint8_t style = in.Byte();
      if (style & 1) {
        const std::uint32_t color = in.Color();
        call.font.emplace(color, in.Int());
      }
      if (style & 2) call.highlight = in.Color();
      return call;
    }
  }
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "the log and its model differ: %s\n", what.c_str());
  std::abort();
}

// One directory for the whole run, emptied after each input.
const std::filesystem::path& Directory() {
  static const testsupport::TempDir directory;
  return directory.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::filesystem::path& directory = Directory();
  const long blocks = testsupport::AllocationFailure::LiveBlocks();
  {
    // Room for the largest document an input can write.
    testsupport::LogTwin twin(directory.string(),
                              testsupport::WriteBudget::kLargeBufferSize);
    Input in(data, size);
    for (int calls = 0; calls < kMaxCalls && !in.Done(); ++calls) {
      const LogCall call = Decode(in);
      const std::string difference = twin.Apply(call);
      if (kTrace) {
        std::fprintf(stderr, "%s -> %d\n", call.Describe().c_str(),
                     twin.LastResult());
      }
      if (!difference.empty()) Fail(difference);
    }
    const std::string difference = twin.Finish();
    if (!difference.empty()) Fail(difference);
  }
  if (testsupport::AllocationFailure::LiveBlocks() != blocks) {
    Fail("blocks were left allocated");
  }
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
  return 0;
}
