#include "log_model.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "detail/markup/document_mender.h"
#include "detail/markup/row_composer.h"
#include "detail/text/line_buffer.h"
#include "support/shown_text.h"

namespace testsupport {

namespace {

using tablelog::CellFont;
using tablelog::OpenMode;
using tablelog::OpenOptions;
using tablelog::RgbColor;
using tablelog::RowKind;
using tablelog::RowStyle;
using tablelog::TableAlign;

// The pieces of the document, as the log writes them.
constexpr char kDoctype[] = "<!DOCTYPE HTML PUBLIC -//W3C//DTD HTML 3.2//EN>";
constexpr char kValidDoctype[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">";
constexpr char kTrailer[] = "\n</TABLE>\n</BODY>\n</HTML>";
constexpr char kDocumentEnd[] = "</BODY>\n</HTML>";
constexpr char kCrashNoteFormat[] =
    "<TABLE WIDTH=\"100%%\" BORDER=1 CELLSPACING=\"0\"><TR><TD "
    "BGCOLOR=\"#%06X\">The run before this one ended without closing its "
    "document.</TD></TR></TABLE>";
constexpr char kSeparator[] = "</TABLE><br>";
constexpr char kStackingSeparator[] = "</TABLE><BR CLEAR=\"ALL\">";
constexpr char kClearFloats[] = "<BR CLEAR=\"ALL\">";
// Every line is composed in the line buffer's inline bytes, which grow for
// longer ones, and every row in the composer's: the library's own sizes,
// so that the model allocates where the log does.
constexpr int kLineCapacity = tablelog::detail::LineBuffer::kInlineSize;
constexpr int kColumnReservation = 100;
constexpr std::size_t kRowBytes = tablelog::detail::RowComposer::kInlineBytes;
constexpr std::size_t kRowCells = tablelog::detail::RowComposer::kInlineCells;

std::string Printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  std::string text(std::size_t(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, copy);
  va_end(copy);
  va_end(args);
  return text;
}

const char* AlignWord(TableAlign align) {
  switch (align) {
    case TableAlign::Left:
      return "LEFT";
    case TableAlign::Right:
      return "RIGHT";
    case TableAlign::Center:
      return "CENTER";
  }
  return nullptr;
}

// The escaped `text`, its line feeds (with a carriage return before one)
// written as `lineBreak`, its control bytes as their pictures and its
// bytes from 0x80 on as ShownNonAscii says, or all those kept where that
// is null.
std::string Escaped(std::string_view text, const char* lineBreak) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (lineBreak != nullptr && static_cast<unsigned char>(c) >= 0x80) {
      std::size_t taken = 0;
      out += ShownNonAscii(text, i, taken);
      i += taken - 1;
      continue;
    }
    if (c == '\n' && lineBreak != nullptr) {
      if (!out.empty() && out.back() == '\r') out.pop_back();
      out += lineBreak;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (lineBreak != nullptr &&
        ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F)) {
      // U+2400 and on, U+2421 for DEL: the control's picture.
      out += "\xE2\x90";
      out += char(byte == 0x7F ? 0xA1 : 0x80 + byte);
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The opening of a row whose cells stand as `align` says: left, right, or
// (any other value) in the centre.
std::string RowOpening(tablelog::CellAlign align) {
  switch (align) {
    case tablelog::CellAlign::Left:
      return "<TR ALIGN=\"LEFT\">";
    case tablelog::CellAlign::Right:
      return "<TR ALIGN=\"RIGHT\">";
    default:
      return "<TR ALIGN=\"CENTER\">";
  }
}

// `text` cut to `most` bytes where a UTF-8 character starts, going back
// at most three bytes; at `most` itself where none starts there.
std::string_view CutText(std::string_view text, std::size_t most) {
  if (most == 0 || text.size() <= most) return text;
  const auto follows = [&](std::size_t at) {
    return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  std::size_t end = most;
  while (end > 0 && most - end < 3 && follows(end)) --end;
  return text.substr(0, follows(end) ? most : end);
}

// Preformatted text, escaped: runs of spaces and leading spaces kept as
// &nbsp;, tabs to the next multiple of eight characters, line breaks <BR>.
std::string Preformatted(std::string_view text) {
  std::string out;
  std::size_t column = 0;
  bool keep = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n') {
      out += "<BR>";
      column = 0;
      keep = true;
      continue;
    }
    if (c == ' ' || c == '\t') {
      const std::size_t spaces = c == ' ' ? 1 : 8 - column % 8;
      for (std::size_t n = 0; n < spaces; ++n) {
        out += keep ? "&nbsp;" : " ";
        keep = true;
      }
      column += spaces;
      continue;
    }
    keep = false;
    if (static_cast<unsigned char>(c) < 0x80) {
      out += Escaped(std::string_view(&text[i], 1), "<BR>");
      ++column;
      continue;
    }
    // The tab stops count the characters shown.
    std::size_t taken = 0;
    const std::string shown = ShownNonAscii(text, i, taken);
    out += shown;
    i += taken - 1;
    for (char s : shown) {
      column += (static_cast<unsigned char>(s) & 0xC0) != 0x80;
    }
  }
  return out;
}

int HexDigits(unsigned value) {
  return value > 0xFFFFFFF ? 8 : value > 0xFFFFFF ? 7 : 6;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether the '<' at `at` starts a tag, a declaration or an end tag, or may
// (at the end): any other '<' is text.
bool StartsTag(std::string_view bytes, std::size_t at) {
  if (at + 1 == bytes.size()) return true;
  const char next = bytes[at + 1];
  return IsLetter(next) || next == '/' || next == '!' || next == '?';
}

// Whether a text holds markup of the caller's own: a '<' that starts a tag.
bool HoldsMarkup(std::string_view text) {
  for (std::size_t at = text.find('<'); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (at + 1 < text.size() && StartsTag(text, at)) return true;
  }
  return false;
}

// Only white space, after a UTF-8 byte order mark or without one.
bool IsBlank(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

// Whether `bytes` are a document the log writes, in either dialect, or the
// start of one: after what a blank file holds, a first line and the head's
// first two lines, or as much of them as there is.
bool StartsAsLogDocument(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::size_t text = bytes.find_first_not_of(" \t\n\f\r");
  if (text == std::string_view::npos) return true;
  bytes.remove_prefix(text);
  for (const std::string& start :
       {std::string(kDoctype) + "\n<HTML>\n<HEAD>\n",
        std::string(kValidDoctype) + "\n<HTML>\n<HEAD>\n"}) {
    const std::size_t shared = std::min(bytes.size(), start.size());
    if (bytes.substr(0, shared) == std::string_view(start).substr(0, shared)) {
      return true;
    }
  }
  return false;
}

// What ends a document of the model's own, cut where a write failed: what
// closes its cut tag or title, and how many tables stay open. Its markup
// has a '<' only where a tag starts and a '>' only where one ends, quotes
// only in values in double quotes, no comments, and text that runs to an
// end tag only in the title; its texts hold no markup. So the tables open
// are those its whole tags open and close, the title is open when its start
// tag is whole and its end tag is not, and otherwise only a tag that the
// cut leaves without its '>' needs closing.
struct Ending {
  std::string closing;
  int tables = 0;

  std::string Text() const {
    std::string text = closing;
    for (int i = 0; i < tables; ++i) text += "</TABLE>";
    return text;
  }
};
Ending EndOfOwnDocument(std::string_view document) {
  const std::string trailerLine = std::string(kTrailer) + "\n";
  if (document.size() >= trailerLine.size() &&
      document.substr(document.size() - trailerLine.size()) == trailerLine) {
    return {};
  }
  Ending ending;
  std::size_t cutTag = std::string_view::npos;
  for (std::size_t at = document.find('<'); at != std::string_view::npos;
       at = document.find('<', at + 1)) {
    if (!StartsTag(document, at)) continue;
    const std::size_t end = document.find('>', at);
    if (end == std::string_view::npos) {
      cutTag = at;
      break;
    }
    const std::string_view tag = document.substr(at + 1, end - at - 1);
    if (tag.substr(0, 6) == "TABLE ") ++ending.tables;
    if (tag == "/TABLE" && ending.tables > 0) --ending.tables;
    at = end;
  }
  const std::size_t title = document.find("<TITLE>");
  if (title != std::string_view::npos &&
      document.find("</TITLE>", title) == std::string_view::npos) {
    ending.closing = "</TITLE>";
    return ending;
  }
  if (cutTag == std::string_view::npos) return ending;
  const std::string_view tag = document.substr(cutTag + 1);
  if (tag.empty()) return ending;  // the next '<' shows this one to be text
  if (tag[0] == '!' || tag[0] == '/') {
    ending.closing = ">";
    if (tag == "/TABLE" && ending.tables > 0) --ending.tables;
    return ending;
  }
  const std::string name(tag.substr(0, tag.find_first_of(" />")));
  if (std::count(tag.begin(), tag.end(), '"') % 2 != 0) ending.closing = "\"";
  ending.closing += ">";
  std::string lower;
  for (char c : name)
    lower += char(std::tolower(static_cast<unsigned char>(c)));
  if (lower != "br" && lower != "meta") ending.closing += "</" + name + ">";
  return ending;
}

bool IsRgb(RgbColor color) { return color.value <= 0xFFFFFF; }

// A size written as its decimal lands on HTML's scale of 1 to 7: as it is,
// or, negative, as a step down from the base size of 3.
bool IsFontSize(int size) {
  return (size >= 1 && size <= 7) || size == -1 || size == -2;
}

bool IsValidFont(const CellFont* font) {
  return font == nullptr || (IsRgb(font->color) && IsFontSize(font->size));
}

bool HoldsOnlyValidValues(const RowStyle& style) {
  return IsValidFont(style.font) &&
         (!style.highlight || IsRgb(*style.highlight));
}

// Where a continuation of valid markup cuts a document of the model's own
// that a crash cut: after its last line feed or before its last row's tag,
// whichever is later, and before a table's opening and caption that no row
// follows; nothing where that is in the head.
std::size_t CutBack(std::string_view document) {
  const std::size_t lineFeed = document.rfind('\n');
  std::size_t cut = lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
  for (std::size_t row = document.rfind("<TR"); row != std::string_view::npos;
       row = row == 0 ? std::string_view::npos
                      : document.rfind("<TR", row - 1)) {
    const char next = row + 3 < document.size() ? document[row + 3] : ' ';
    if (next == ' ' || next == '>') {
      cut = std::max(cut, row);
      break;
    }
  }
  while (cut > 0 && document[cut - 1] == '\n') {
    const std::size_t before =
        cut >= 2 ? document.rfind('\n', cut - 2) : std::string_view::npos;
    const std::size_t line = before == std::string_view::npos ? 0 : before + 1;
    const std::string_view text = document.substr(line);
    if (text.substr(0, 9) == "<CAPTION ") {
      cut = line;
      continue;
    }
    if (text.substr(0, 7) == "<TABLE ") cut = line;
    break;
  }
  const std::string_view kept = document.substr(0, cut);
  for (const char* mark : {"<BODY", "<TABLE", "</TABLE", "<TR"}) {
    if (kept.find(mark) != std::string_view::npos) return cut;
  }
  return 0;
}

}  // namespace

bool ModelFiles::CanOpen(const std::string& name) const {
  return std::find(unopenable.begin(), unopenable.end(), name) ==
         unopenable.end();
}

bool LogModel::Allocate() {
  return faults.allocations++ != faults.failAllocation;
}

bool LogModel::AssignText(std::string& text, int& capacity,
                          std::string_view value) {
  const int length = int(value.size());
  if (length >= capacity) {
    text.clear();
    capacity = 0;
    if (!Allocate()) return false;
    capacity = length + 1;
  }
  text = value;
  return true;
}

bool LogModel::Compose(int& capacity, const std::string& line) {
  const int length = int(line.size());
  if (length < capacity) return true;
  if (!Allocate()) {
    capacity = kLineCapacity;
    return false;
  }
  capacity = length + 1;
  return true;
}

// A document of the model's own ends by the model's rule; one that holds
// markup of the caller's own is followed by the library's mender, which
// the cut walk checks by a browser's parser.
std::string LogModel::EndOf(const std::string& name,
                            const std::string& document) {
  if (files.holdingMarkup.count(name) == 0) {
    return EndOfOwnDocument(document).Text();
  }
  tablelog::detail::DocumentMender mender;
  mender.Scan(document);
  return Ending{std::string(mender.Closing()), mender.OpenTables()}.Text();
}

void LogModel::NoteMarkup(std::string_view text) {
  if (!escape && HoldsMarkup(text)) files.holdingMarkup.insert(stream);
}

bool LogModel::LineText(const std::string& text, const char* lineBreak,
                        std::string& out) {
  NoteMarkup(text);
  out = escape ? Escaped(text, lineBreak) : text;
  return out == text || Allocate();
}

bool LogModel::Reserve(Composer& row, std::size_t bytes, std::size_t cells) {
  if (bytes > kRowBytes && bytes > row.bytes) {
    row.bytes = 0;
    if (!Allocate()) return false;
    row.bytes = bytes;
  }
  if (cells > kRowCells && cells > row.cells) {
    row.cells = 0;
    if (!Allocate()) return false;
    row.cells = cells;
  }
  return true;
}

// The stream takes what the file has room for when it passes bytes on; a
// stream that fails drops the rest of what it held.
bool LogModel::FlushStream() {
  std::size_t count = buffered.size();
  if (faults.writeBudget >= 0) {
    count = std::min<std::size_t>(count, std::size_t(faults.writeBudget));
    faults.writeBudget -= long(count);
  }
  files.content[stream].append(buffered, 0, count);
  if (count < buffered.size()) failed = lost = true;
  buffered.clear();
  return !failed;
}

bool LogModel::Write(const std::string& bytes) {
  if (failed) return false;
  switch (buffering) {
    case Buffering::None:
      buffered = bytes;
      return FlushStream();
    case Buffering::Line: {
      // Up to the last line feed of a write, the stream passes it on.
      const std::size_t end = bytes.rfind('\n');
      if (end == std::string::npos) break;
      buffered.append(bytes, 0, end + 1);
      if (!FlushStream()) return false;
      buffered.append(bytes, end + 1, std::string::npos);
      return true;
    }
    case Buffering::Full:
      break;
  }
  buffered += bytes;
  return true;
}

bool LogModel::WriteLine(const std::string& text) {
  return Write(text) && Write("\n");
}

void LogModel::CloseStream() {
  if (streamOpen && !failed) FlushStream();
  streamOpen = false;
  buffered.clear();
  failed = false;
}

// The streams fail only for want of room, as a full disk does.
bool LogModel::Fail() {
  return failed ? Failure(std::errc::no_space_on_device) : OutOfMemory();
}

bool LogModel::Failure(std::errc cause) {
  error = std::make_error_code(cause);
  return false;
}

bool LogModel::OutOfMemory() { return Failure(std::errc::not_enough_memory); }

bool LogModel::Refuse(std::errc cause) {
  if (!lost) error = std::make_error_code(cause);
  return false;
}

bool LogModel::RefuseColumn() {
  return Refuse(hasTable ? std::errc::invalid_argument
                         : std::errc::operation_not_permitted);
}

bool LogModel::Open(const char* fileName, bool threadSafe, OpenMode openMode,
                    const char* title, RgbColor backColor, RgbColor textColor) {
  OpenOptions options;
  options.threadSafe = threadSafe;
  options.mode = openMode;
  options.title = title;
  options.backColor = backColor;
  options.textColor = textColor;
  options.declareUtf8 = false;
  options.escapeTexts = false;
  options.pageColors = false;
  options.stackTables = false;
  options.validMarkup = false;
  return Open(fileName, options);
}

bool LogModel::Open(const char* fileName, const OpenOptions& options) {
  // Refused before anything changes.
  if (fileName == nullptr ||
      (options.mode != OpenMode::Append &&
       options.mode != OpenMode::Overwrite) ||
      (options.validMarkup &&
       !(IsRgb(options.backColor) && IsRgb(options.textColor) &&
         IsRgb(options.evenRowColor) && IsRgb(options.oddRowColor) &&
         IsRgb(options.spanRowColor)))) {
    return Refuse(std::errc::invalid_argument);
  }
  End();
  lost = false;  // the document before reported its own
  if (!hasState) {
    if (!Allocate()) return OutOfMemory();  // the log's state
    hasState = true;
  }
  if (!Allocate()) return OutOfMemory();  // the lock
  open = true;
  if (options.autoFlush) autoFlush = true;
  escape = options.escapeTexts;
  stackTables = options.stackTables;
  valid = options.validMarkup;
  if (valid && highlightPending && highlightColor > 0xFFFFFF) {
    highlightPending = false;
  }
  rowOpening = RowOpening(options.rowAlign);
  maxCellBytes = options.maxCellBytes;
  evenRowColor = options.evenRowColor.value;
  oddRowColor = options.oddRowColor.value;
  spanRowColor = options.spanRowColor.value;
  std::string keptName;
  if (!AssignText(keptName, fileNameCapacity, fileName)) return OutOfMemory();

  const std::string name = fileName;
  bool writeHeader = true;
  std::string cut;
  // A continuation of valid markup: where it cuts the file, what ends the
  // document there, and whether the run before crashed. The log cuts
  // through the stream's descriptor, which only its own streams have here.
  const bool cuts = valid && files.openedByLog;
  std::size_t cutAt = 0;
  std::string cutEnding;
  bool crashed = false;
  if (options.mode == OpenMode::Append) {
    const auto existing = files.content.find(name);
    writeHeader = existing == files.content.end() || IsBlank(existing->second);
    // Valid markup cuts only a document of the log's own.
    if (!writeHeader && valid && !StartsAsLogDocument(existing->second)) {
      return Failure(std::errc::file_exists);
    }
    if (!writeHeader) {
      const std::string& document = existing->second;
      cut = EndOf(name, document);
      cutAt = document.size();
      const std::string end = std::string(kDocumentEnd) + "\n";
      if (document.size() >= end.size() &&
          document.compare(document.size() - end.size(), end.size(), end) ==
              0) {
        cutAt -= end.size();
      } else {
        crashed = true;
        if (files.holdingMarkup.count(name) == 0) {
          cutAt = CutBack(document);
        } else {
          tablelog::detail::DocumentMender mender;
          mender.Scan(document);
          cutAt = std::size_t(mender.CutOffset());
        }
        if (IsBlank(document.substr(0, cutAt))) cutAt = 0;
        cutEnding = EndOf(name, document.substr(0, cutAt));
      }
    }
  }
  if (!files.CanOpen(name)) {
    lost = true;
    return Failure(std::errc::no_such_file_or_directory);
  }
  error.clear();
  streamOpen = true;
  stream = name;
  // Without its block the stream buffers the bytes itself, and they reach
  // the file all the same.
  if (files.openedByLog) Allocate();
  buffering = faults.buffering;
  if (options.mode == OpenMode::Overwrite) {
    files.content[name].clear();
    files.holdingMarkup.erase(name);
  } else {
    files.content[name];
  }
  if (cuts && !writeHeader) files.content[name].resize(cutAt);
  const bool noted = valid && crashed;
  if (!writeHeader && !(cuts && cutAt == 0)) {
    const std::string& ending = cuts ? cutEnding : cut;
    if (!ending.empty() && !WriteLine(ending)) return Fail();
    if (stackTables && !WriteLine(kClearFloats)) return Fail();
    return !noted || WriteCrashNote() || Fail();
  }

  std::string titleText;
  if (!LineText(options.title ? std::string(options.title.View()) : "HTML Log",
                " ", titleText)) {
    return Fail();
  }
  const std::string second = Printf(
      "<HTML>\n<HEAD>\n%s <TITLE>%s</TITLE>\n</HEAD>\n\n"
      "<BODY %s=\"#%06X\" TEXT=\"#%06X\">",
      options.declareUtf8 ? " <META HTTP-EQUIV=\"Content-Type\" "
                            "CONTENT=\"text/html; charset=UTF-8\">\n"
                          : "",
      titleText.c_str(), options.pageColors ? "BGCOLOR" : "BACKCOLOR",
      unsigned(options.backColor.value), unsigned(options.textColor.value));
  int capacity = kLineCapacity;
  return (Compose(capacity, second) &&
          WriteLine(valid ? kValidDoctype : kDoctype) && WriteLine(second) &&
          (!noted || WriteCrashNote())) ||
         Fail();
}

bool LogModel::WriteCrashNote() {
  const std::string note = Printf(kCrashNoteFormat, spanRowColor);
  int capacity = kLineCapacity;
  return Compose(capacity, note) && WriteLine(note);
}

bool LogModel::Close() {
  if (!open) return Refuse(std::errc::operation_not_permitted);
  return End();
}

// Ends the document and closes its stream.
bool LogModel::End() {
  if (!open) return false;
  rowCounter = 0;
  const char* trailer = !valid || hasTable ? kTrailer : kDocumentEnd;
  hasTable = false;
  anyWidth = false;
  anyStyle = false;
  columns.clear();
  const bool ended = streamOpen ? (WriteLine(trailer) && Flush()) || Fail()
                                : Refuse(std::errc::operation_not_permitted);
  CloseStream();
  open = false;
  return ended;
}

void LogModel::Destroy() {
  End();
  error.clear();
  lost = false;
  hasState = false;
  fileNameCapacity = 0;
  composer = Composer();
  highlightPending = false;  // as a newly constructed log has it
  highlightColor = 0xFF0000;
  autoFlush = false;
}

bool LogModel::BeginTable(int columnCount, const char* caption, int border,
                          int widthPercent, TableAlign align) {
  if (!open) return Refuse(std::errc::operation_not_permitted);
  const char* alignWord = AlignWord(align);
  if (alignWord == nullptr) return Refuse(std::errc::invalid_argument);
  if (valid && (columnCount < 1 || border < 0 || widthPercent < 0 ||
                widthPercent > 100)) {
    return Refuse(std::errc::invalid_argument);
  }
  rowCounter = 0;
  if (!streamOpen) return Refuse(std::errc::operation_not_permitted);
  if (hasTable) {
    hasTable = false;
    anyWidth = false;
    anyStyle = false;
    columns.clear();
    if (!WriteLine(stackTables ? kStackingSeparator : kSeparator)) {
      return Fail();
    }
  }
  if (columnCount < 0) return Refuse(std::errc::invalid_argument);
  if (!Allocate()) return Fail();
  hasTable = true;
  anyWidth = false;
  anyStyle = false;
  columns.assign(std::size_t(columnCount), Column());
  for (Column& column : columns) {
    if (Allocate()) column.capacity = kColumnReservation;
  }

  int capacity = kLineCapacity;
  const std::string opening =
      Printf("<TABLE WIDTH=\"%d%%\" BORDER=%d CELLSPACING=\"0\" ALIGN=\"%s\">",
             widthPercent, border, alignWord);
  if (!Compose(capacity, opening) || !WriteLine(opening)) return Fail();
  if (caption == nullptr) return true;
  std::string text;
  if (!LineText(caption, "<BR>", text)) return Fail();
  const std::string line =
      Printf("<CAPTION ALIGN=\"TOP\"><FONT size=\"5\">%s</FONT></CAPTION>",
             text.c_str());
  return (Compose(capacity, line) && WriteLine(line)) || Fail();
}

bool LogModel::SetColumnText(int column, const char* text) {
  if (text == nullptr) return Refuse(std::errc::invalid_argument);
  return SetColumnText(column, std::string_view(text));
}

bool LogModel::SetColumnText(int column, std::string_view text) {
  if (!open) return Refuse(std::errc::operation_not_permitted);
  if (column < 0 || column >= int(columns.size())) return RefuseColumn();
  Column& target = columns[std::size_t(column)];
  const std::string_view kept = CutText(text, maxCellBytes);
  const bool copied = AssignText(target.text, target.capacity, kept);
  target.leftOut = copied ? text.size() - kept.size() : 0;
  return copied || Fail();
}

bool LogModel::SetColumnAlign(int column, tablelog::CellAlign align) {
  const char* word = align == tablelog::CellAlign::Left     ? "LEFT"
                     : align == tablelog::CellAlign::Right  ? "RIGHT"
                     : align == tablelog::CellAlign::Center ? "CENTER"
                                                            : nullptr;
  if (!open) return Refuse(std::errc::operation_not_permitted);
  if (word == nullptr) return Refuse(std::errc::invalid_argument);
  if (column < 0 || column >= int(columns.size())) return RefuseColumn();
  columns[std::size_t(column)].align = Printf(" ALIGN=\"%s\"", word);
  anyStyle = true;
  return true;
}

bool LogModel::SetColumnStyle(int column, tablelog::ColumnStyle style) {
  if (!open) return Refuse(std::errc::operation_not_permitted);
  if (style != tablelog::ColumnStyle::Plain &&
      style != tablelog::ColumnStyle::Preformatted) {
    return Refuse(std::errc::invalid_argument);
  }
  if (column < 0 || column >= int(columns.size())) return RefuseColumn();
  columns[std::size_t(column)].preformatted =
      style == tablelog::ColumnStyle::Preformatted;
  anyStyle = true;
  return true;
}

std::string LogModel::CellText(std::string_view text, std::size_t leftOut,
                               const Column& column) const {
  std::string shown = !escape               ? std::string(text)
                      : column.preformatted ? Preformatted(text)
                                            : Escaped(text, "<BR>");
  if (leftOut != 0)
    shown += " [" + std::to_string(leftOut) + " bytes left out]";
  // An empty text shows as an empty cell, without a TT of nothing.
  return column.preformatted && !shown.empty() ? "<TT>" + shown + "</TT>"
                                               : shown;
}

bool LogModel::SetColumnWidth(int column, int width, bool inPixels) {
  if (!open) return Refuse(std::errc::operation_not_permitted);
  if (column < 0 || column >= int(columns.size())) return RefuseColumn();
  if (!inPixels && (width < 0 || width > 100)) {
    return Refuse(std::errc::invalid_argument);
  }
  columns[std::size_t(column)].width =
      Printf(inPixels ? "WIDTH=\"%d\"" : "WIDTH=\"%d%%\"", width);
  anyWidth = true;
  return true;
}

bool LogModel::HighlightNextRow(RgbColor color) {
  if (open && valid && !IsRgb(color)) {
    return Refuse(std::errc::invalid_argument);
  }
  highlightColor = color.value;
  highlightPending = true;
  return true;
}

unsigned LogModel::Background(RowKind kind) const {
  unsigned background = rowCounter % 2 != 0 ? oddRowColor : evenRowColor;
  if (kind == RowKind::Span) background = spanRowColor;
  if (highlightPending) background = highlightColor;
  return background;
}

// `texts` null: the columns' own texts. Without widths, every width
// attribute is empty.
std::string LogModel::Row(const CellFont* font, RowKind kind,
                          unsigned background, const std::string_view* texts,
                          std::size_t count, bool withWidths) const {
  const bool span = kind == RowKind::Span;
  const char* tag = kind == RowKind::Header ? "TH" : "TD";
  const std::string fontOpening =
      font ? Printf("<FONT SIZE=\"%d\" COLOR=\"#%06X\">", font->size,
                    unsigned(font->color.value))
           : "";
  std::string row = rowOpening;
  const std::size_t cells = span ? 1 : columns.size();
  for (std::size_t i = 0; i < cells; ++i) {
    std::string text;
    if (texts == nullptr) {
      text = CellText(columns[i].text, columns[i].leftOut, columns[i]);
    } else {
      const std::string_view given = i < count ? texts[i] : "";
      const std::string_view kept = CutText(given, maxCellBytes);
      text = CellText(kept, given.size() - kept.size(), columns[i]);
    }
    const std::string width = withWidths ? columns[i].width : "";
    const char* align = columns[i].align.c_str();
    if (span) {
      row += Printf("<%s %s COLSPAN=\"%d\"%s BGCOLOR=\"#%06X\">", tag,
                    width.c_str(), int(columns.size()), align, background);
    } else if (font) {
      row += Printf("<%s %s%s BGCOLOR=\"#%06X\">", tag, width.c_str(), align,
                    background);
    } else {
      row += Printf("<%s%s BGCOLOR=\"#%06X\">", tag, align, background);
    }
    row += fontOpening + text + (font ? "</FONT>" : "");
  }
  if (!span) row += " \n";
  return row;
}

bool LogModel::WriteComposed(const std::string& row, bool span,
                             bool clearsHighlight) {
  if (!Write(row) || (autoFlush && !Flush())) return false;
  if (span) return true;
  if (clearsHighlight) highlightPending = false;
  rowCounter = rowCounter == INT_MAX ? 0 : rowCounter + 1;
  return true;
}

bool LogModel::WriteRow(const CellFont* font, RowKind kind) {
  if (!open) return Refuse(std::errc::operation_not_permitted);
  if (valid && !IsValidFont(font)) return Refuse(std::errc::invalid_argument);
  if (!streamOpen || !hasTable) {
    return Refuse(std::errc::operation_not_permitted);
  }
  const bool span = kind == RowKind::Span;
  if (span && columns.empty()) return Refuse(std::errc::invalid_argument);
  for (const Column& column : columns) NoteMarkup(column.text);
  const std::string row =
      Row(font, kind, Background(kind), nullptr, 0, /*withWidths=*/true);
  return (Reserve(composer, row.size(), span ? 1 : columns.size()) &&
          WriteComposed(row, span, true)) ||
         Fail();
}

bool LogModel::WriteRow(const std::string_view* texts, std::size_t count,
                        const RowStyle& style) {
  if (texts == nullptr && count != 0) {
    return Refuse(std::errc::invalid_argument);
  }
  if (!open) return Refuse(std::errc::operation_not_permitted);
  if (valid && !HoldsOnlyValidValues(style)) {
    return Refuse(std::errc::invalid_argument);
  }
  const bool span = style.kind == RowKind::Span;
  const bool fits = hasTable && count <= columns.size() &&
                    (!span || (!columns.empty() && count <= 1));
  const std::size_t cells = span ? 1 : columns.size();
  // In front of the log's own block the row is composed once, under the
  // lock, in its colour. Without it, it is composed once before the lock,
  // in white or the row's own highlight, unless the row needs the widths;
  // again under it when the colour has another number of digits.
  // A table whose columns have alignments or styles composes every row
  // with them, under the lock.
  Composer call;
  const bool early = !files.openedByLog && fits && !anyStyle &&
                     !((style.font || span) && anyWidth);
  const unsigned guess = style.highlight ? style.highlight->value : 0xFFFFFF;
  if (early &&
      !Reserve(call,
               Row(style.font, style.kind, guess, texts, count, false).size(),
               cells)) {
    return Fail();
  }
  if (!streamOpen || !hasTable) {
    return Refuse(std::errc::operation_not_permitted);
  }
  if (!fits) return Refuse(std::errc::invalid_argument);
  const unsigned background =
      style.highlight ? style.highlight->value : Background(style.kind);
  const std::string row =
      Row(style.font, style.kind, background, texts, count, true);
  if ((!early || HexDigits(background) != HexDigits(guess)) &&
      !Reserve(call, row.size(), cells)) {
    return Fail();
  }
  for (std::size_t i = 0; i < count; ++i) {
    NoteMarkup(CutText(texts[i], maxCellBytes));
  }
  return WriteComposed(row, span, !style.highlight) || Fail();
}

bool LogModel::Flush() {
  if (!open || !streamOpen) return Refuse(std::errc::operation_not_permitted);
  return (!failed && FlushStream()) || Fail();
}

void LogModel::SetAutoFlush(bool on) { autoFlush = on; }

}  // namespace testsupport
