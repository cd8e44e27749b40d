// Writes the documents of the cut walk (check_cut_documents.py) into the
// directory it is given: for each form of document, the document a first
// run writes ("<form>-whole.htm"), that document cut at every byte from its
// first table on (or, for one longer than the mender's first read, from
// where that read no longer reaches its long cell's start) and continued by
// a second run with Append ("<form>-<offset>.htm"), and the second run alone
// as a new document ("<form>-second.htm"), whose table the continued ones
// must hold.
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

// What a first run writes.
enum class Rows {
  Every,   // rows of every kind
  Markup,  // cells of the caller's own markup, written as given
  Long,    // rows of every kind, then a cell longer than the mender's read
};

// One form of document: the options form of Open with its defaults, which
// escapes the texts itself, or the positional form, given texts escaped
// beforehand (but for the caller's own markup); the rows of the first run;
// and whether the file holds an empty document (a header and a trailer,
// without a table) before it.
struct Form {
  const char* name;
  bool positional;
  Rows rows;
  bool afterEmpty;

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

// Two tables, with a caption, header and data rows of column texts and of
// given texts, entities, a line break, UTF-8, a font row with widths, a
// highlight and spanning rows; `last` ends the second table.
bool WriteEveryRow(const Form& form, HtmlLog& log, const std::string& last) {
  if (!log.BeginTable(3, form.Text("Results <&> \"first\"").c_str(), 1, 40,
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
  return written &&
         log.WriteRow(
             {form.positional ? "two<BR>lines" : "two\nlines", "x", "y"},
             withFont) &&
         log.BeginTable(2, nullptr, 0, 30, TableAlign::Right) &&
         log.WriteRow({"right", form.Text("&amp; stays text")}) &&
         log.WriteRow({last}, span);
}

// Cells of markup whose text, comment or section runs to an end of its
// own, in what the tokenizer reads in each context: raw-text and RCDATA
// elements, script's escaped and double-escaped states, CDATA sections of
// svg and MathML, and a select, inside a table and outside it. Each is
// closed, so that the rows after it are rows again.
bool WriteMarkupRows(HtmlLog& log) {
  const char* const cells[] = {
      "<script><!--<script>if (a) b();</script>--></script>after",
      "<script><!-- x </script>y",
      "<style>td { color: red }</STYLE>",
      "<textarea><b>t</b></textarea>",
      "<title>t<!--</title>",
      "<xmp><!--</xmp>",
      "<iframe><!--</iframe>",
      "<noembed><!--</noembed>",
      "<noframes><!--</noframes>",
      "<noscript><!--</noscript>",
      "<svg><![CDATA[ a<b ]]></svg>",
      "<svg><title><!-- t --></title><xmp><!-- x --></xmp></svg>",
      "<svg><desc><title>t<!--</title></desc></svg>",
      "<math><mi><![CDATA[ x ]]></mi></math>",
      // A malignmark in mi is MathML's, and holds a CDATA section; an HTML
      // element there makes "<![CDATA[" a comment that the first '>' ends.
      "<math><mi><malignmark><![CDATA[ a > <b> ]]></malignmark></mi></math>",
      "<math><mi><b><![CDATA[ a > <title>t<!--</title></b></mi></math>",
      // HTML at an integration point, then the root's end tag (in mi,
      // where it closes mi too): what follows is HTML again, where
      // "<![CDATA[" is a comment and a title's text RCDATA.
      "<svg><foreignObject><title>t<!--</title></foreignObject></svg>"
      "<![CDATA[ x > <title>u<!--</title>",
      "<math><mi><title>t<!--</title></math><![CDATA[ x > <title>u<!--</title>",
      // The root's end tag where an HTML element is open at the integration
      // point closes nothing: the integration point stops its search.
      "<svg><foreignObject><b></svg><![CDATA[ x > <title>t<!--</title></b>"
      "</foreignObject></svg>",
      "<math><mi><b></math><![CDATA[ x > <title>t<!--</title></b></mi></math>",
      "<select><title><!-- s --></title><xmp><!-- x --></xmp></select>",
      "<select><textarea>t</textarea>",
  };
  if (!log.BeginTable(1, "Markup", 1, 100, TableAlign::Left)) return false;
  for (const char* cell : cells) {
    if (!log.WriteRow({cell})) return false;
  }
  // A select outside every table: the rows after it are not rows.
  return log.WriteRow({"</table><select><option>o</select>"}) &&
         log.BeginTable(1, nullptr, 1, 100, TableAlign::Left) &&
         log.WriteRow({"after"});
}

// The text of the long cell, a comment of the caller's own: cut inside it,
// the mender's first read shows nothing but the comment's text.
const std::string kLongComment = "<!-- " + std::string(4200, 'c') + " -->";

bool WriteFirstRun(const Form& form, const std::string& path) {
  HtmlLog log;
  if (form.afterEmpty &&
      (!form.Open(log, path, OpenMode::Overwrite) || !log.Close())) {
    return false;
  }
  if (!form.Open(log, path,
                 form.afterEmpty ? OpenMode::Append : OpenMode::Overwrite)) {
    return false;
  }
  bool written = false;
  switch (form.rows) {
    case Rows::Every:
      written = WriteEveryRow(form, log, form.Text("last span <>"));
      break;
    case Rows::Markup:
      written = WriteMarkupRows(log);
      break;
    case Rows::Long:
      written = WriteEveryRow(form, log, kLongComment) &&
                log.WriteRow({"after", "long"});
      break;
  }
  return log.Close() && written;
}

// Where the cuts of `document` start: its first table, or, in a document
// with a long cell, where the mender's first read starts inside the cell.
std::size_t FirstCut(const Form& form, const std::string& document) {
  if (form.rows != Rows::Long) return document.find("<TABLE");
  return document.find(kLongComment) + 4096 - 64;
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
  const Form forms[] = {
      {"options", false, Rows::Every, false},
      {"positional", true, Rows::Every, false},
      {"markup", true, Rows::Markup, false},
      {"long", true, Rows::Long, false},
      {"after-empty", false, Rows::Every, true},
  };
  for (const Form& form : forms) {
    const std::string prefix = (directory / form.name).string();
    const std::string whole = prefix + "-whole.htm";
    if (!WriteFirstRun(form, whole) ||
        !WriteSecondRun(form, prefix + "-second.htm", OpenMode::Overwrite)) {
      std::fprintf(stderr, "cannot write the %s documents\n", form.name);
      return 1;
    }
    const std::string document = testsupport::ReadFile(whole);
    for (std::size_t cut = FirstCut(form, document); cut <= document.size();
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
