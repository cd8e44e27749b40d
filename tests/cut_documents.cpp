// Writes the documents of the cut walk (check_cut_documents.py) into the
// directory it is given: for each form of Open, a document with rows of
// every kind ("<form>-whole.htm"), that document cut at every byte from its
// first table on and continued by a second run with Append
// ("<form>-<offset>.htm"), and the second run alone as a new document
// ("<form>-second.htm"), whose table the continued ones must hold.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"
#include "tablelog/escape_html.h"
#include "tablelog/html_log.h"

namespace {

using tablelog::CellFont;
using tablelog::HtmlLog;
using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;

// One way of opening a log: the options form with its defaults, which
// escapes the texts itself, or the positional form, given texts escaped
// beforehand.
struct Form {
  const char* name;
  bool positional;

  bool Open(HtmlLog& log, const std::string& path, OpenMode mode) const {
    if (positional) return log.Open(path.c_str(), false, mode, "Cut & walk");
    OpenOptions options;
    options.mode = mode;
    options.title = "Cut & walk";
    return log.Open(path.c_str(), options);
  }
  std::string Text(std::string_view text) const {
    return positional ? tablelog::EscapeHtml(text) : std::string(text);
  }
};

// The run that a crash cuts: two tables, with a caption, header and data
// rows of column texts and of given texts, entities, a line break, UTF-8, a
// font row with widths, a highlight and spanning rows.
bool WriteFirstRun(const Form& form, const std::string& path) {
  HtmlLog log;
  if (!form.Open(log, path, OpenMode::Overwrite) ||
      !log.BeginTable(3, form.Text("Results <&> \"first\"").c_str(), 1, 40,
                      TableAlign::Left)) {
    return false;
  }
  RowStyle header;
  header.kind = RowKind::Header;
  const CellFont font(0x204080, 3);
  RowStyle withFont;
  withFont.font = &font;
  RowStyle span;
  span.kind = RowKind::Span;
  const std::string texts[] = {form.Text("a < b && c > d"),
                               form.Text("'quoted' \"twice\""),
                               form.Text("caf\u00e9 \u2713")};
  bool written =
      log.WriteRow({"Step", "Result", "Note"}, header) &&
      log.WriteRow({texts[0], texts[1], texts[2]}) &&
      log.SetColumnWidth(0, 20, false) && log.SetColumnWidth(1, 120, true) &&
      log.SetColumnText(0, texts[1].c_str()) && log.SetColumnText(1, "plain") &&
      log.SetColumnText(2, texts[0].c_str()) && log.WriteRow(&font) &&
      log.WriteRow({form.Text("spanning & wide")}, span);
  log.HighlightNextRow(0xFF0000);
  written =
      written &&
      log.WriteRow({form.positional ? "two<BR>lines" : "two\nlines", "x", "y"},
                   withFont) &&
      log.BeginTable(2, nullptr, 0, 30, TableAlign::Right) &&
      log.WriteRow({"right", form.Text("&amp; stays text")}) &&
      log.WriteRow({form.Text("last span <>")}, span);
  return log.Close() && written;
}

// The run that continues the cut document.
bool WriteSecondRun(const Form& form, const std::string& path, OpenMode mode) {
  HtmlLog log;
  RowStyle header;
  header.kind = RowKind::Header;
  RowStyle span;
  span.kind = RowKind::Span;
  const bool written =
      form.Open(log, path, mode) &&
      log.BeginTable(2, "Second run", 1, 50, TableAlign::Left) &&
      log.WriteRow({"Second", "run"}, header) &&
      log.WriteRow({"row 1", form.Text("x & y")}) &&
      log.WriteRow({form.Text("span <2>")}, span) &&
      log.WriteRow({"row 3", "end"});
  return log.Close() && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  for (const Form& form : {Form{"options", false}, Form{"positional", true}}) {
    const std::string prefix = (directory / form.name).string();
    const std::string whole = prefix + "-whole.htm";
    if (!WriteFirstRun(form, whole) ||
        !WriteSecondRun(form, prefix + "-second.htm", OpenMode::Overwrite)) {
      std::fprintf(stderr, "cannot write the %s documents\n", form.name);
      return 1;
    }
    const std::string document = testsupport::ReadFile(whole);
    for (std::size_t cut = document.find("<TABLE"); cut <= document.size();
         ++cut) {
      const std::string path = prefix + "-" + std::to_string(cut) + ".htm";
      testsupport::WriteFile(path, document.substr(0, cut));
      if (!WriteSecondRun(form, path, OpenMode::Append)) {
        std::fprintf(stderr, "cannot continue %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
