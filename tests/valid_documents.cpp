// Writes the documents that check_valid_documents.py gives to readers that
// no one here wrote (an SGML validator against the DTD each declares,
// html5lib, pandas), into the directory it is given: every feature of
// OpenOptions' defaults, a second run appended to a closed document,
// control bytes, every alignment and width, a document in parts, texts of
// every kind of UTF-8 and of bytes that are none, in every place a text
// goes ("utf8.htm", their bytes in "utf8-texts.txt") and cut by a cap at
// every byte ("utf8-cut.htm"), and the cut walk: a first run cut at every byte
// of one of its rows and continued by a second run ("cut-<offset>.htm"), beside
// the first run whole
// ("cut-whole.htm") and the offsets its cut row spans ("cut-row.txt").
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "tablelog/html_log.h"

namespace {

using tablelog::CellFont;
using tablelog::ColumnStyle;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;

OpenOptions Defaults(OpenMode mode = OpenMode::Overwrite) {
  OpenOptions options;
  options.mode = mode;
  options.title = "Valid <markup> & \"quotes\" 'too'";
  return options;
}

// Every kind of row of the defaults, in a table of three columns with
// widths: header, data of texts and numbers, a font, a spanning row, a
// highlight and a row's own, entities, line breaks, UTF-8, empty cells.
bool WriteEveryRow(HtmlLog& log, const char* caption) {
  RowStyle header;
  header.kind = RowKind::Header;
  const CellFont font(0x204080, 2);
  RowStyle withFont;
  withFont.font = &font;
  RowStyle span;
  span.kind = RowKind::Span;
  RowStyle own;
  own.highlight = 0x00FFFF;
  if (!log.BeginTable(3, caption, 1, 80, TableAlign::Center) ||
      !log.WriteRow({"Step", "Result", "Note"}, header) ||
      !log.WriteRow(
          {"a < b && c > d", "'quoted' \"twice\"", "caf\u00e9 \u2713"}) ||
      !log.WriteRow({1, -2.5, 1e300}) ||
      !log.WriteRow({"two\nlines", "", ""}) ||
      !log.WriteRow({"font", "row", "&amp;"}, withFont) ||
      !log.WriteRow({"spanning & wide"}, span) ||
      !log.WriteRow({"own", "highlight", "x"}, own)) {
    return false;
  }
  log.HighlightNextRow(0xFF0000);
  return log.SetColumnWidth(0, 20, false) && log.SetColumnWidth(1, 120, true) &&
         log.SetColumnText(0, "column <texts>") &&
         log.SetColumnText(1, "widths") && log.WriteRow() &&
         log.WriteRow(&font) && log.WriteRow(RowKind::Header) &&
         log.WriteRow(RowKind::Span) && log.WriteRow({"last", "row", "!"});
}

bool WriteDefaults(const std::string& path) {
  HtmlLog log;
  return log.Open(path.c_str(), Defaults()) &&
         WriteEveryRow(log, "Every row <&>") &&
         log.BeginTable(2, nullptr, 0, 100, TableAlign::Right) &&
         log.WriteRow({"second", "table"}) && log.Close();
}

bool WriteAppended(const std::string& path) {
  HtmlLog log;
  return WriteDefaults(path) &&
         log.Open(path.c_str(), Defaults(OpenMode::Append)) &&
         WriteEveryRow(log, "Second run") && log.Close() &&
         log.Open(path.c_str(), Defaults(OpenMode::Append)) && log.Close();
}

bool WriteControls(const std::string& path) {
  OpenOptions options = Defaults();
  options.title = "\x1B[1mbold\x1B[0m \x07";
  HtmlLog log;
  const std::string nul("nul\0here", 8);
  return log.Open(path.c_str(), options) &&
         log.BeginTable(2, "\x1B[31mred\x1B[0m\x7F", 1, 100,
                        TableAlign::Left) &&
         log.WriteRow({"\x1B[32mok\x1B[0m", "tab\there\rreturn"}) &&
         log.SetColumnText(0, nul) && log.SetColumnText(1, "\x01\x02\x1F") &&
         log.WriteRow() && log.Close();
}

bool WriteAlignments(const std::string& path) {
  HtmlLog log;
  if (!log.Open(path.c_str(), Defaults())) return false;
  const TableAlign aligns[] = {TableAlign::Left, TableAlign::Right,
                               TableAlign::Center};
  const int widths[] = {0, 1, 50, 100};
  for (TableAlign align : aligns) {
    for (int width : widths) {
      if (!log.BeginTable(2, "aligned", width % 3, width, align) ||
          !log.SetColumnWidth(0, width, false) ||
          !log.SetColumnWidth(1, width * 3, true) ||
          !log.WriteRow({width}, RowStyle{nullptr, RowKind::Span, {}}) ||
          !log.WriteRow(RowKind::Data) || !log.WriteRow({"a", "b"})) {
        return false;
      }
    }
  }
  return log.Close();
}

bool WriteParts(const std::string& path) {
  OpenOptions options = Defaults();
  options.partBytes = 1500;
  HtmlLog log;
  if (!log.Open(path.c_str(), options) ||
      !log.BeginTable(2, "parts", 1, 100, TableAlign::Left)) {
    return false;
  }
  for (int i = 0; i < 30; ++i) {
    if (!log.WriteRow({i, "in parts"})) return false;
  }
  return log.Close();
}

// Texts of every kind of sequence from 0x80 on, and of control bytes,
// which escaping shows as characters that every reader takes: no space,
// tab or line break, so that a preformatted cell shows what a plain one
// does.
std::vector<std::string> EscapedTexts() {
  std::vector<std::string> texts = {
      "C0_\x1B[1m_\x07\x01\x1F\x7F",
      "C1_<\xC2\x85>_\xC2\x9B"
      "31m",
      "overlong_\xC0\xAF\xC1\xBF\xE0\x80\xAF\xE0\x9F\xBF\xF0\x80\x80\x80"
      "\xF0\x8F\xBF\xBF",
      "surrogates_\xED\xA0\x80\xED\xAF\xBF\xED\xB0\x80\xED\xBF\xBF",
      "truncated_\xC3_\xE2\x82_\xF0\x9F\x98_\xF1\x80\x80",
      "stray_\x80\xBF\xC3\xA9\xA9\x80",
      "beyond_\xF4\x90\x80\x80\xF5\x80\xF8\xFE\xFF",
      "end\xE2\x82",
      "valid_caf\xC3\xA9_\xDF\xBF_\xE2\x82\xAC_\xED\x9F\xBF_\xEE\x80\x80_"
      "\xEF\xBF\xBD_\xF0\x9F\x98\x80_\xF4\x8F\xBF\xBD",
  };
  std::string c1 = "allC1_";
  for (int code = 0x80; code <= 0x9F; ++code) c1 += {'\xC2', char(code)};
  texts.push_back(c1);
  std::string nonchars =
      "nonchars_\xEF\xB7\x90\xEF\xB7\xAF\xEF\xBF\xBE\xEF\xBF\xBF";
  for (int plane = 1; plane <= 16; ++plane) {
    const char lead = char(0xF0 | plane >> 2);
    const char second = char(0x80 | (plane & 3) << 4 | 0x0F);
    for (const char last : {'\xBE', '\xBF'}) {
      nonchars += {lead, second, '\xBF', last};
    }
  }
  texts.push_back(nonchars);
  return texts;
}

// Each text of EscapedTexts in every place a text goes: the title (all of
// them, joined by '|'), a table's caption, given values and views (the
// flat pass), column texts in a font, a highlight, a font of the row's own,
// a spanning row and a row with a number (the general composer), then a
// preformatted column. `textsPath` gets the texts' bytes in hexadecimal,
// one a line, for the check to compare what html5lib reads.
bool WriteEscapedTexts(const std::string& path, const std::string& textsPath) {
  const std::vector<std::string> texts = EscapedTexts();
  std::ofstream listing(textsPath);
  std::string title;
  for (const std::string& text : texts) {
    for (const char c : text) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
      listing << hex;
    }
    listing << "\n";
    title += (title.empty() ? "" : "|") + text;
  }
  OpenOptions options = Defaults();
  options.title = title;
  const CellFont font(0x204080, 2);
  RowStyle inFont;
  inFont.font = &font;
  RowStyle span;
  span.kind = RowKind::Span;
  HtmlLog log;
  if (!log.Open(path.c_str(), options)) return false;
  for (const std::string& text : texts) {
    const std::string_view views[] = {text, text};
    if (!log.BeginTable(2, text, 1, 100, TableAlign::Center) ||
        !log.WriteRow({text, text}) || !log.WriteRow(views, 2) ||
        !log.SetColumnText(0, text) || !log.SetColumnText(1, text) ||
        !log.WriteRow(&font)) {
      return false;
    }
    log.HighlightNextRow(0xFFE680);
    if (!log.WriteRow({text, text}) || !log.WriteRow({text, text}, inFont) ||
        !log.WriteRow({text}, span) || !log.WriteRow({text, 12})) {
      return false;
    }
  }
  if (!log.BeginTable(2, "preformatted", 1, 100, TableAlign::Left) ||
      !log.SetColumnStyle(0, ColumnStyle::Preformatted)) {
    return false;
  }
  for (const std::string& text : texts) {
    if (!log.WriteRow({text, text})) return false;
  }
  return log.Close();
}

// The same texts cut by a cap on each cell at every place of their bytes:
// after 0 to kCap bytes of ASCII.
bool WriteCutTexts(const std::string& path) {
  constexpr std::size_t kCap = 14;
  OpenOptions options = Defaults();
  options.maxCellBytes = kCap;
  HtmlLog log;
  if (!log.Open(path.c_str(), options) ||
      !log.BeginTable(2, "cut", 1, 100, TableAlign::Left)) {
    return false;
  }
  for (const std::string& text : EscapedTexts()) {
    for (std::size_t before = 0; before <= kCap; ++before) {
      const std::string cut = std::string(before, 'x') + text;
      if (!log.WriteRow({cut, text})) return false;
    }
  }
  return log.Close();
}

// The cut walk's second run.
bool WriteSecondRun(const std::string& path) {
  HtmlLog log;
  return log.Open(path.c_str(), Defaults(OpenMode::Append)) &&
         log.BeginTable(2, "Second run", 1, 50, TableAlign::Left) &&
         log.WriteRow({"Second", "run"}) && log.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  const auto file = [&](const char* name) {
    return (directory / name).string();
  };
  if (!WriteDefaults(file("defaults.htm")) ||
      !WriteAppended(file("appended.htm")) ||
      !WriteControls(file("controls.htm")) ||
      !WriteAlignments(file("alignments.htm")) ||
      !WriteParts(file("parts.htm")) ||
      !WriteEscapedTexts(file("utf8.htm"), file("utf8-texts.txt")) ||
      !WriteCutTexts(file("utf8-cut.htm"))) {
    std::fprintf(stderr, "cannot write the documents\n");
    return 1;
  }
  // The first run's last data row, of column texts with widths, followed
  // by a header row, a spanning row and a row of given texts, is cut.
  const std::string whole = testsupport::ReadFile(file("defaults.htm"));
  const std::string rowStart = "<TR ALIGN=\"CENTER\"><TD WIDTH=\"20%\" BGCOLOR";
  const std::size_t first = whole.find(rowStart);
  const std::size_t next = whole.find("<TR", first + 1);
  if (first == std::string::npos || next == std::string::npos) return 1;
  testsupport::WriteFile(file("cut-whole.htm"), whole);
  std::ofstream(file("cut-row.txt")) << first << " " << next << "\n";
  for (std::size_t cut = first; cut <= next; ++cut) {
    const std::string path =
        file(("cut-" + std::to_string(cut) + ".htm").c_str());
    testsupport::WriteFile(path, whole.substr(0, cut));
    if (!WriteSecondRun(path)) {
      std::fprintf(stderr, "cannot continue %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
