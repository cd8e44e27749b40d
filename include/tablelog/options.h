#ifndef TABLELOG_OPTIONS_H_
#define TABLELOG_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>

#include "tablelog/cell_font.h"
#include "tablelog/optional_text.h"
#include "tablelog/rgb_color.h"

// The settings a log's documents, tables and rows are drawn with, apart
// from the log itself (html_log.h), so that what only speaks of them needs
// no more.
namespace tablelog {

// Opens the file of a log's document in place of std::fopen
// (HtmlLog::SetStreamOpener): the file's name, fopen's mode text and the
// context given with the opener; null where it cannot.
using StreamOpener = std::FILE* (*)(const char* fileName, const char* modeText,
                                    void* context);

enum class OpenMode : int {
  Append = 0,     // continue an existing file, or start a new one
  Overwrite = 1,  // start a new document, truncating the file
};

enum class TableAlign : int { Left = 0, Right = 1, Center = 2 };

// Where a cell's text stands within its cell.
enum class CellAlign : int { Left = 0, Right = 1, Center = 2 };

// How a column's cells show their texts. Preformatted: in a fixed-width
// font, every space and tab kept (a tab as spaces up to the next multiple of
// eight characters of its line), each line break a line break, so that a
// stack trace or a table a tool printed reads as in a terminal. The spaces
// and tabs are kept where texts are escaped; a document of the caller's
// markup gets the font only.
enum class ColumnStyle : int { Plain = 0, Preformatted = 1 };

// A kind outside these three is written like Data.
enum class RowKind : int { Data = 0, Header = 1, Span = 2 };

// How one row of WriteRow(texts) is drawn.
struct RowStyle {
  const CellFont* font = nullptr;  // as WriteRow's font
  RowKind kind = RowKind::Data;    // as WriteRow's kind
  // This row only: drawn in this colour, leaving HighlightNextRow's pending
  // highlight for the next row.
  std::optional<RgbColor> highlight;
};

// How Open starts a document. The defaults suit any text and today's
// browsers: texts are escaped, the UTF-8 character set is declared, the page
// shows its colours and every table starts below the one before. The
// positional Open writes the bytes of the first documents instead, which
// this form writes too with declareUtf8, escapeTexts, pageColors,
// stackTables and validMarkup set to false.
struct OpenOptions {
  bool threadSafe = false;
  OpenMode mode = OpenMode::Overwrite;
  OptionalText title;  // none: "HTML Log"; copied by Open
  RgbColor backColor = 0xFFFFFF;
  RgbColor textColor = 0x000000;
  // The head declares the UTF-8 character set, so that a browser shows
  // UTF-8 texts right however the file is served. Texts stay as given
  // unless escapeTexts is on.
  bool declareUtf8 = true;
  // The title, every caption and every cell text are escaped as EscapeHtml
  // does, so that no text can become markup, and each line break in them
  // (a line feed, or a carriage return and line feed) shows: as <BR> in a
  // caption or cell, as a space in the title. Each control byte but tab,
  // line feed and carriage return (the C0 controls and DEL), which no
  // document may hold, shows as its symbol of the Control Pictures block
  // (U+2400 to U+241F, U+2421), so that a terminal's colour sequence shows
  // as what it is, its ESC as U+241B. Each C1 control shows as its code
  // ([U+0085]), and each noncharacter and each maximal subpart of bytes
  // that are no UTF-8 as U+FFFD, so that every validator takes the
  // document. Off, texts are the caller's
  // markup and are written as given; an Append that ends a document a crash
  // cut short follows that markup as a browser does, but a <plaintext> in it
  // cannot be ended: all after it, later runs included, is text.
  bool escapeTexts = true;
  // The page background is backColor in a browser (BGCOLOR, where the
  // positional Open writes the BACKCOLOR attribute that browsers ignore).
  bool pageColors = true;
  // Every table starts below the previous one, even where both are aligned
  // left or right (which makes a table float in HTML 3.2): the separator
  // between tables, and an Append run that continues a document, clear the
  // floats.
  bool stackTables = true;
  // The document declares HTML 4.01 Transitional and holds nothing that
  // DTD refuses, so validators and strict parsers read it as browsers do:
  // the last table is ended only where one is open, and an Append run
  // continues a document that ended cleanly inside its body (the file is
  // cut back to where "</BODY>" starts) and mends one that a crash cut short
  // by cutting the file back to the end of its last whole row or line and
  // writing a note there that the run before ended without closing its
  // document. Only a document of the log's own is cut: an Append of a file
  // whose bytes start otherwise (text, data, another program's page) fails
  // with std::errc::file_exists and leaves the file as it was. With escapeTexts
  // the texts are valid too; the one thing the DTD refuses that a caller can
  // still write is a table without rows. A stream of OpenStream has no file to
  // cut: its Append continues it as it is, and a document that ended cleanly
  // stays one that another follows.
  bool validMarkup = true;
  // The backgrounds of this document's even and odd rows and of its
  // spanning rows; a highlight still draws its own colour.
  RgbColor evenRowColor = 0xFFFFFF;
  RgbColor oddRowColor = 0xF0F0F0;
  RgbColor spanRowColor = 0x80FF80;
  // As SetAutoFlush(true); false leaves the setting as it is.
  bool autoFlush = false;
  // Documents in parts of at most this many bytes each, so that a log that
  // runs for days stays readable; 0 writes one document. When the next row
  // would take the part past partBytes, its ending counted, the part is
  // ended with a link to the next one, and the next part starts with the
  // same header, links to the first part and to the previous one, the table
  // that was open and the last header row written in it; then the row is
  // written there. A part holds at least one row, and rows are never split.
  // Part 1 is the name given to Open, part k (from 2) that name with ".k"
  // before its extension: run.htm, run.2.htm. Overwrite removes the parts
  // an earlier run left; Append continues the last part that exists. Both
  // list the folder to find them: a folder that cannot be listed, or for
  // Overwrite a part that cannot be removed, fails Open with its cause, and
  // nothing is opened. A part after the first is only ever created, never
  // opened from its start: where a file has its name, the row that needed
  // it fails (file_exists) and the file stays as it is. Links between parts
  // are the file names percent-encoded as URLs.
  // OpenStream has no name to number, so this does nothing there.
  std::size_t partBytes = 0;
  // With parts, at most this many stay on disk: when part k starts, part
  // k - keepParts is removed. 0 keeps every part.
  int keepParts = 0;
  // Where the cells of a row stand, unless their column's SetColumnAlign
  // says otherwise (the positional Open: Center).
  CellAlign rowAlign = CellAlign::Center;
  // A number stands at the right of its cell, so that the digits of a
  // column line up, where its column's alignment is not set (the positional
  // Open: off).
  bool alignNumbers = true;
  // 0: off. Otherwise a row that finds the document last flushed longer
  // ago than this flushes it once it is written, so that a quiet log's rows
  // reach the file within about this time at little cost. No thread is
  // started: an idle log flushes at its next row, or at Close.
  std::chrono::milliseconds flushInterval{0};
  // 0: no cap. Otherwise a cell's text of more bytes is cut to at most this
  // many (at the start of a UTF-8 character) and followed by a note of how
  // many bytes were left out, " [12345 bytes left out]"; the log holds no
  // more of the text than that.
  std::size_t maxCellBytes = 0;
};

}  // namespace tablelog

#endif  // TABLELOG_OPTIONS_H_
