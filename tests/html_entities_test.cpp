// A log's escaped text against exact bytes and against the tests' own model
// (support/shown_text.h): UTF-8 that every reader takes, C1 controls shown
// by their codes, U+FFFD for each noncharacter and each maximal subpart of
// an ill-formed sequence, and a measure that agrees with every writer.
#include "detail/markup/html_entities.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "detail/markup/cell_text.h"
#include "detail/markup/plain_row_pass.h"
#include "support/shown_escaped.h"
#include "support/shown_text.h"
#include "tablelog/escape_html.h"

using tablelog::detail::EscapedLength;
using tablelog::detail::LineBreaks;
using tablelog::detail::MayBeReplaced;
using tablelog::detail::NeedsEscaping;
using tablelog::detail::PreformattedLength;
using tablelog::detail::WriteEscaped;
using tablelog::detail::WritePreformatted;

namespace {

using namespace std::string_literals;

const std::string kFffd = "\xEF\xBF\xBD";

// `text` escaped as `breaks` says, in memory of exactly EscapedLength bytes
// between guards that must stay as they are: a writer that writes more
// than the measure tells, or less, fails here.
std::string Escaped(std::string_view text, LineBreaks breaks) {
  constexpr std::size_t kGuard = 16;
  const std::size_t length = EscapedLength(text, breaks);
  std::string memory(kGuard + length + kGuard, '#');
  const char* end = WriteEscaped(text, memory.data() + kGuard, breaks);
  EXPECT_EQ(end, memory.data() + kGuard + length)
      << "measured " << length << " bytes, wrote "
      << end - (memory.data() + kGuard);
  EXPECT_EQ(memory.substr(0, kGuard), std::string(kGuard, '#'));
  EXPECT_EQ(memory.substr(kGuard + length), std::string(kGuard, '#'));
  return memory.substr(kGuard, length);
}

std::string Preformatted(std::string_view text) {
  std::string out(PreformattedLength(text, true), '#');
  const char* end = WritePreformatted(text, true, out.data());
  EXPECT_EQ(end, out.data() + out.size()) << "measure and writer differ";
  return out;
}

struct Case {
  std::string text;
  std::string shown;
};

// The exact bytes of each kind of sequence, alone and among others; the
// ill-formed ones as the Unicode Standard's examples of U+FFFD for each
// maximal subpart count them.
const Case kCases[] = {
    // Well-formed characters of every length, kept.
    {"caf\xC3\xA9", "caf\xC3\xA9"},
    {"\xC2\xA0\xDF\xBF", "\xC2\xA0\xDF\xBF"},  // U+00A0, U+07FF
    {"\xE2\x82\xAC \xED\x9F\xBF \xEE\x80\x80",
     "\xE2\x82\xAC \xED\x9F\xBF \xEE\x80\x80"},  // U+20AC, U+D7FF, U+E000
    {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // U+1F600
    {"\xF4\x8F\xBF\xBD", "\xF4\x8F\xBF\xBD"},    // U+10FFFD
    {"\xEF\xBF\xBD", kFffd},                     // U+FFFD itself
    {"\xEF\xB7\x8F\xEF\xB7\xB0", "\xEF\xB7\x8F\xEF\xB7\xB0"},  // U+FDCF, FDF0
    {"\xEF\xBF\xBC", "\xEF\xBF\xBC"},                          // U+FFFC
    // C1 controls, by their codes.
    {"\xC2\x80", "[U+0080]"},
    {"a\xC2\x85z", "a[U+0085]z"},
    {"\x1B[0m\xC2\x9B"
     "31m",
     "\xE2\x90\x9B[0m[U+009B]31m"},
    {"\xC2\x9F\xC2\xA0", "[U+009F]\xC2\xA0"},
    {"<\xC2\x85>", "&lt;[U+0085]&gt;"},
    // Noncharacters, one U+FFFD each.
    {"\xEF\xB7\x90", kFffd},                              // U+FDD0
    {"\xEF\xB7\xAF", kFffd},                              // U+FDEF
    {"\xEF\xBF\xBE\xEF\xBF\xBF", kFffd + kFffd},          // U+FFFE, U+FFFF
    {"\xF0\x9F\xBF\xBE", kFffd},                          // U+1FFFE
    {"\xF3\xBF\xBF\xBF", kFffd},                          // U+FFFFF
    {"\xF4\x8F\xBF\xBE\xF4\x8F\xBF\xBF", kFffd + kFffd},  // U+10FFFE, U+10FFFF
    // Ill-formed sequences: one U+FFFD for each maximal subpart.
    {"\xF0\x80\x80", kFffd + kFffd + kFffd},  // overlong: F0 takes no 80
    {"\xE1\x80", kFffd},                      // truncated at the end
    {"\xE1\x80x", kFffd + "x"},               // truncated before a letter
    {"\xF1\x80\x80", kFffd},                  // three of four
    {"\xC0\xAF", kFffd + kFffd},              // C0 starts nothing
    {"\xE0\x80\xAF", kFffd + kFffd + kFffd},  // overlong three
    {"\xED\xA0\x80", kFffd + kFffd + kFffd},  // a surrogate
    {"\xED\xBF\xBF", kFffd + kFffd + kFffd},  // the last surrogate
    {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
    {"\xF5\x80\xFE\xFF", kFffd + kFffd + kFffd + kFffd},
    {"\x80\xBF", kFffd + kFffd},  // continuation bytes alone
    {"\xC3\xA9\xA9", "\xC3\xA9" + kFffd},
    {"\xC2\xC2\x85", kFffd + "[U+0085]"},
    {"\xF0\x9F\x98", kFffd},
    {"\xF0\x9F\x98<", kFffd + "&lt;"},
    {"\xE2\x82\n", kFffd + "<BR>"},
    // The Unicode Standard's own example: a, F1 80 80, E1 80, C2, b, 80,
    // c, 80 BF, d.
    {"a\xF1\x80\x80\xE1\x80\xC2"
     "b\x80"
     "c\x80\xBF"
     "d",
     "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
};

TEST(EscapedLogText, ShowsEachSequenceAsEveryReaderTakesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Escaped(c.text, LineBreaks::Markup), c.shown);
    EXPECT_EQ(NeedsEscaping(c.text, LineBreaks::Markup), c.shown != c.text);
    // The title's form differs only in its line breaks.
    std::string title = c.shown;
    if (const auto at = title.find("<BR>"); at != std::string::npos) {
      title.replace(at, 4, " ");
    }
    EXPECT_EQ(Escaped(c.text, LineBreaks::Space), title);
    // Long texts are scanned sixteen bytes at a time, short ones in words.
    const std::string pad(21, 'p');
    EXPECT_EQ(Escaped(pad + c.text + pad, LineBreaks::Markup),
              pad + c.shown + pad);
    // EscapeHtml's form keeps every byte but the five with an entity.
    EXPECT_EQ(Escaped(c.text, LineBreaks::AsGiven),
              tablelog::EscapeHtml(c.text));
  }
  EXPECT_EQ(Escaped("\xC2\x85\xF0\x80<\xEF\xBF\xBE", LineBreaks::AsGiven),
            "\xC2\x85\xF0\x80&lt;\xEF\xBF\xBE");
}

// Every text of up to three bytes taken from an alphabet of the bytes that
// matter (ASCII that is replaced or not, each range of first and second
// bytes), alone and at every place of a longer text, against the model:
// the measure agrees with the writer, the word scans miss no byte, and no
// sequence is taken too short or too long.
TEST(EscapedLogText, MeasuresWhatItWritesAndAgreesWithTheModel) {
  const std::string alphabet =
      "\x00\x09\x0A\x0D\x1F a<'\x7F\x80\x85\x8F\x90\x9F\xA0\xB7\xBE\xBF"
      "\xC0\xC1\xC2\xDF\xE0\xE1\xED\xEF\xF0\xF1\xF4\xF5\xFF"s;
  std::vector<std::string> texts = {""};
  for (std::size_t start = 0, length = 1; length <= 3; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = start; i < end; ++i) {
      for (char c : alphabet) texts.push_back(texts[i] + c);
    }
    start = end;
  }
  // Longer texts, of well-formed characters around ill-formed ones.
  for (const Case& c : kCases) texts.push_back(c.text + "\xE2\x82\xAC");
  texts.push_back("\xF0\x9F\x98\x80\xEF\xB7\x90\xC2\x85\xF4\x8F\xBF\xBD");
  std::size_t failures = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const std::string model = testsupport::ShownEscaped(text);
    const std::string escaped = Escaped(text, LineBreaks::Markup);
    EXPECT_EQ(escaped, model);
    EXPECT_EQ(NeedsEscaping(text, LineBreaks::Markup), escaped != text);
    if (escaped != text) {
      EXPECT_TRUE(MayBeReplaced<true>(text.data(), text.size()));
    }
    // What escaping writes is itself UTF-8 that escaping keeps.
    EXPECT_EQ(testsupport::ShownUtf8(escaped), escaped);
    Preformatted(text);
    if (text.size() == 3) {
      for (std::size_t before = 1; before <= 34; before += 3) {
        const std::string pad(before, 'p');
        const std::string longer = pad + text + pad;
        EXPECT_EQ(Escaped(longer, LineBreaks::Markup), pad + model + pad);
        EXPECT_EQ(testsupport::ShownUtf8(Preformatted(longer)),
                  Preformatted(longer));
      }
    }
    if (HasFailure() && ++failures > 5) return;
  }
}

// The flat pass's cell writer, which copies a short text whole when its
// word test finds nothing: a byte from 0x80 on at each place of texts of
// every length up to a few words, as WriteEscaped writes it.
TEST(EscapedLogText, TheFlatPassFindsEveryByteFrom0x80AtEveryPlace) {
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t place = 0; place < length; ++place) {
      for (const std::string& inserted :
           {"\x85"s, "\xC2\x85"s, "\xE2\x82\xAC"s, "\xFF"s, "\xEF\xBF\xBE"s}) {
        std::string text(length, 'x');
        text.replace(place, 1, inserted);
        std::string out(text.size() * 8 + 32, '#');
        const char* end =
            tablelog::detail::flat_pass::WriteEscapedCell(text, out.data());
        EXPECT_EQ(out.substr(0, std::size_t(end - out.data())),
                  testsupport::ShownEscaped(text))
            << "length " << length << ", place " << place;
      }
    }
  }
}

// Preformatted, the tab stops count the characters shown: a C1 control's
// code takes eight columns, U+FFFD and a character one.
TEST(EscapedLogText, PreformattedTabsCountTheCharactersShown) {
  const std::string nbsp = "&nbsp;";
  std::string spaces7 = " ";
  for (int i = 0; i < 6; ++i) spaces7 += nbsp;
  EXPECT_EQ(Preformatted("\xC2\x85\tx"), "[U+0085]" + spaces7 + nbsp + "x");
  EXPECT_EQ(Preformatted("\xC3\xA9\tx"), "\xC3\xA9" + spaces7 + "x");
  EXPECT_EQ(Preformatted("\xFF\tx"), kFffd + spaces7 + "x");
  EXPECT_EQ(Preformatted("\xE1\x80\tx"), kFffd + spaces7 + "x");
  EXPECT_EQ(Preformatted("\xF0\x80\x80\tx"),
            kFffd + kFffd + kFffd + " &nbsp;&nbsp;&nbsp;&nbsp;x");
}

}  // namespace
