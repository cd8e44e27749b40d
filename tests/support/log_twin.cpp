/*
 * Drives a real HtmlLog and a LogModel through the same operations and reports the first point
 * where they part. An operation is held as data in a LogCall, made by one of the static functions,
 * so it can be run twice and printed when it fails. LogTwin::Apply runs a call on the log, then on
 * the model, and compares result, allocation count and error; Finish destroys both and compares
 * the files with what the model holds. Allocation counting is resumed just around work on the real
 * log, so the test's own strings and the model's do not count.
 */
#include "log_twin.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string_view>
#include <vector>

#include "temp_dir.h"

namespace testsupport {

using tablelog::CellFont;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::TableAlign;

// The call owns its title. An absent one is passed on as a null pointer, which is a different case
// from an empty string. Colours and options keep the values a fresh LogCall has.
LogCall LogCall::Open(int file, bool threadSafe, OpenMode mode,
                      std::optional<std::string> title) {
  LogCall call;
  call.op = Op::Open;
  call.file = file;
  call.threadSafe = threadSafe;
  // Enums are kept as plain ints and cast back in CallOperation.
  call.mode = int(mode);
  call.text = std::move(title);
  return call;
}

// Relies on a default-constructed LogCall having Op::Close; a different default for `op` would
// silently change what this call does.
LogCall LogCall::Close() { return LogCall(); }

LogCall LogCall::BeginTable(int columns, std::optional<std::string> caption,
                            int border, int width, TableAlign align) {
  LogCall call;
  call.op = Op::BeginTable;
  // `count` is the number of columns here, but the index of one column in the SetColumn calls.
  call.count = columns;
  call.text = std::move(caption);
  call.border = border;
  call.width = width;
  call.align = int(align);
  return call;
}

LogCall LogCall::SetColumnText(int column, std::optional<std::string> text) {
  LogCall call;
  call.op = Op::SetColumnText;
  call.count = column;
  call.text = std::move(text);
  return call;
}

LogCall LogCall::SetColumnWidth(int column, int width, bool inPixels) {
  LogCall call;
  call.op = Op::SetColumnWidth;
  call.count = column;
  call.width = width;
  call.inPixels = inPixels;
  return call;
}

LogCall LogCall::SetColumnAlign(int column, tablelog::CellAlign align) {
  LogCall call;
  call.op = Op::SetColumnAlign;
  call.count = column;
  call.align = int(align);
  return call;
}

LogCall LogCall::SetColumnStyle(int column, tablelog::ColumnStyle style) {
  LogCall call;
  call.op = Op::SetColumnStyle;
  call.count = column;
  // Shares the `align` field with the table and cell alignments; `op` decides which enum the
  // number is cast back to.
  call.align = int(style);
  return call;
}

LogCall LogCall::HighlightNextRow(std::uint32_t color) {
  LogCall call;
  call.op = Op::HighlightNextRow;
  call.color = color;
  return call;
}

LogCall LogCall::WriteRow(RowKind kind, std::optional<CellFont> font) {
  LogCall call;
  call.op = Op::WriteRow;
  call.kind = int(kind);
  call.font = font;
  return call;
}

// Both the texts and the font are copied into the call, since CallOperation later passes on only
// views and pointers to them.
LogCall LogCall::WriteTexts(std::vector<std::string> texts, RowKind kind,
                            std::optional<CellFont> font,
                            std::optional<std::uint32_t> highlight) {
  LogCall call;
  call.op = Op::WriteTexts;
  call.texts = std::move(texts);
  call.kind = int(kind);
  call.font = font;
  call.highlight = highlight;
  return call;
}

LogCall LogCall::Flush() {
  LogCall call;
  call.op = Op::Flush;
  return call;
}

LogCall LogCall::SetAutoFlush(bool on) {
  LogCall call;
  call.op = Op::SetAutoFlush;
  call.on = on;
  return call;
}

LogCall LogCall::Recreate() {
  LogCall call;
  call.op = Op::Recreate;
  return call;
}

LogCall LogCall::SetWriteBudget(long bytes) {
  LogCall call;
  call.op = Op::SetWriteBudget;
  // `amount` serves the three fault calls: a byte limit here, a distance in allocations for
  // FailAllocation and a Buffering value for SetBuffering.
  call.amount = bytes;
  return call;
}

LogCall LogCall::FailAllocation(long ahead) {
  LogCall call;
  call.op = Op::FailAllocation;
  call.amount = ahead;
  return call;
}

LogCall LogCall::SetBuffering(Buffering buffering) {
  LogCall call;
  call.op = Op::SetBuffering;
  call.amount = long(buffering);
  return call;
}

namespace {

// Tells an absent text (null) from an empty one (a pair of quotes) and keeps long texts from
// flooding a message: 40 bytes are shown whole, while 41 give the first 20 and "(41 bytes)".
std::string Quoted(const std::optional<std::string>& text) {
  if (!text) return "null";
  if (text->size() > 40) {
    return "\"" + text->substr(0, 20) + "...\" (" +
           std::to_string(text->size()) + " bytes)";
  }
  return "\"" + *text + "\"";
}

}  // namespace

// Builds the text Apply puts into a failure message. std::hex stays in force on a stream until it
// is changed, so each colour is followed by std::dec; without that, later sizes and counts would
// come out in hexadecimal.
std::string LogCall::Describe() const {
  std::ostringstream out;
  switch (op) {
    case Op::Open:
      out << "Open(file " << file << ", threadSafe " << threadSafe << ", mode "
          << mode << ", title " << Quoted(text) << ", colours " << std::hex
          << color << "/" << textColor << std::dec;
      if (withOptions) {
        out << ", options utf8 " << declareUtf8 << " escape " << escapeTexts
            << " page " << pageColors << " stack " << stackTables << " valid "
            << validMarkup << " autoFlush " << autoFlush << " rowAlign "
            << rowAlign << " maxCellBytes " << maxCellBytes;
        // Prints just the row colours that are set, and not which of the rows they belong to.
        for (const auto& color : rowColors) {
          if (color) out << " row colour " << std::hex << *color << std::dec;
        }
      }
      out << ")";
      break;
    case Op::Close:
      out << "Close()";
      break;
    case Op::BeginTable:
      out << "BeginTable(" << count << ", " << Quoted(text) << ", " << border
          << ", " << width << ", align " << align << ")";
      break;
    case Op::SetColumnText:
      out << "SetColumnText(" << count << ", " << Quoted(text)
          << (byView ? " as a view" : "") << ")";
      break;
    case Op::SetColumnWidth:
      out << "SetColumnWidth(" << count << ", " << width << ", " << inPixels
          << ")";
      break;
    case Op::SetColumnAlign:
      out << "SetColumnAlign(" << count << ", " << align << ")";
      break;
    case Op::SetColumnStyle:
      out << "SetColumnStyle(" << count << ", " << align << ")";
      break;
    case Op::HighlightNextRow:
      out << "HighlightNextRow(" << std::hex << color << std::dec << ")";
      break;
    case Op::WriteRow:
      out << "WriteRow(";
      if (font) {
        out << "font " << std::hex << font->color.value << std::dec << "/"
            << font->size;
      } else {
        out << "no font";
      }
      out << ", kind " << kind << ")";
      break;
    case Op::WriteTexts:
      out << "WriteTexts({";
      for (const std::string& t : texts) out << Quoted(t) << ", ";
      out << "}, kind " << kind;
      if (font) {
        out << ", font " << std::hex << font->color.value << std::dec << "/"
            << font->size;
      }
      if (highlight)
        out << ", highlight " << std::hex << *highlight << std::dec;
      out << ")";
      break;
    case Op::Flush:
      out << "Flush()";
      break;
    case Op::SetAutoFlush:
      out << "SetAutoFlush(" << on << ")";
      break;
    case Op::Recreate:
      out << "Recreate()";
      break;
    case Op::SetWriteBudget:
      out << "SetWriteBudget(" << amount << ")";
      break;
    case Op::FailAllocation:
      out << "FailAllocation(" << amount << ")";
      break;
    case Op::SetBuffering:
      out << "SetBuffering(" << amount << ")";
      break;
  }
  return out.str();
}

LogTwin::LogTwin(const std::string& directory, std::size_t streamBufferSize) {
  // Comes first so that the paths and strings built below are not counted; Apply and Finish switch
  // counting on again around the log's own work.
  allocation.Pause();
  budget.bufferSize = streamBufferSize;
  namespace fs = std::filesystem;
  names[0] = (fs::path(directory) / "a.htm").string();
  names[1] = (fs::path(directory) / "b.htm").string();
  // The folder in this path is not created here, so that opening the file fails on the real log.
  // The model has no file system to ask and is told through `unopenable`.
  names[2] = (fs::path(directory) / "missing" / "c.htm").string();
  files.unopenable.push_back(names[2]);
  // Without budgeted streams no opener is installed and the log opens its files itself, which the
  // model has to know because the log then puts a block of its own in front of each stream.
  files.openedByLog = !HasWriteBudgets();
  UseStreams();
}

// Settled at compile time. Where it is false, calls that set a write budget or buffering are
// ignored for log and model alike, so the two still agree.
bool LogTwin::HasWriteBudgets() {
#if TABLELOG_HAVE_FOPENCOOKIE
  return true;
#else
  return false;
#endif
}

// The opener belongs to one log object, so this has to run again for each new log before it opens
// a file. The budget is the twin's own, so its remaining bytes and buffering carry over from one
// log to the next.
void LogTwin::UseStreams() {
#if TABLELOG_HAVE_FOPENCOOKIE
  log->SetStreamOpener(&OpenBudgetedStream, &budget);
#endif
}

namespace {

// Makes one of the log's own operations on the real log or on its model,
// which share them, so that both always receive the same arguments. -1 for
// operations that return nothing; -2 for the twin's own calls.
template <class Log>
int CallOperation(Log& target, const LogCall& call, const std::string* names) {
  // These pointers reach into `call` and are valid only while it lives and stays unchanged.
  const char* text = call.text ? call.text->c_str() : nullptr;
  const CellFont* font = call.font ? &*call.font : nullptr;
  switch (call.op) {
    case LogCall::Op::Open: {
      // A negative file number stands for a null file name; others index `names`, so they must lie
      // within it.
      const char* name = call.file < 0 ? nullptr : names[call.file].c_str();
      if (!call.withOptions) {
        return target.Open(name, call.threadSafe, OpenMode(call.mode), text,
                           call.color, call.textColor);
      }
      tablelog::OpenOptions options;
      options.threadSafe = call.threadSafe;
      options.mode = OpenMode(call.mode);
      options.title = text;
      options.backColor = call.color;
      options.textColor = call.textColor;
      options.declareUtf8 = call.declareUtf8;
      options.escapeTexts = call.escapeTexts;
      options.pageColors = call.pageColors;
      options.stackTables = call.stackTables;
      options.validMarkup = call.validMarkup;
      // A colour that is not set leaves the default of OpenOptions in place, so those defaults are
      // tested too.
      if (call.rowColors[0]) options.evenRowColor = *call.rowColors[0];
      if (call.rowColors[1]) options.oddRowColor = *call.rowColors[1];
      if (call.rowColors[2]) options.spanRowColor = *call.rowColors[2];
      options.autoFlush = call.autoFlush;
      options.rowAlign = tablelog::CellAlign(call.rowAlign);
      options.maxCellBytes = call.maxCellBytes;
      return target.Open(name, options);
    }
    case LogCall::Op::Close:
      return target.Close();
    case LogCall::Op::BeginTable:
      return target.BeginTable(call.count, text, call.border, call.width,
                               TableAlign(call.align));
    case LogCall::Op::SetColumnText:
      if (call.byView) {
        // An absent text becomes a view with a null data pointer, an empty one a view of length 0
        // that points at a real string.
        return target.SetColumnText(
            call.count,
            call.text ? std::string_view(*call.text) : std::string_view());
      }
      return target.SetColumnText(call.count, text);
    case LogCall::Op::SetColumnWidth:
      return target.SetColumnWidth(call.count, call.width, call.inPixels);
    case LogCall::Op::SetColumnAlign:
      return target.SetColumnAlign(call.count, tablelog::CellAlign(call.align));
    case LogCall::Op::SetColumnStyle:
      return target.SetColumnStyle(call.count,
                                   tablelog::ColumnStyle(call.align));
    case LogCall::Op::HighlightNextRow:
      return target.HighlightNextRow(call.color);
    case LogCall::Op::WriteRow:
      return target.WriteRow(font, RowKind(call.kind));
    case LogCall::Op::WriteTexts: {
      // On the stack: an allocation here would count as the log's.
      std::string_view views[LogCall::kMostTexts];
      // Texts beyond kMostTexts are dropped, for log and model alike, so the array cannot be
      // overrun.
      const std::size_t count = std::min(call.texts.size(), std::size(views));
      for (std::size_t i = 0; i < count; ++i) views[i] = call.texts[i];
      tablelog::RowStyle style;
      style.font = font;
      style.kind = RowKind(call.kind);
      if (call.highlight) style.highlight = *call.highlight;
      return target.WriteRow(views, count, style);
    }
    case LogCall::Op::Flush:
      return target.Flush();
    case LogCall::Op::SetAutoFlush:
      target.SetAutoFlush(call.on);
      return -1;
    case LogCall::Op::Recreate:
    case LogCall::Op::SetWriteBudget:
    case LogCall::Op::FailAllocation:
    case LogCall::Op::SetBuffering:
      break;
  }
  // Reached just by the four operations that CallLog and CallModel handle themselves before they
  // would come here.
  return -2;
}

}  // namespace

// Runs with counting on, so whatever is allocated in here is charged to the log. Operations of the
// log itself go to CallOperation; the rest change the log's surroundings and give -1, as CallModel
// does for them.
int LogTwin::CallLog(const LogCall& call) {
  switch (call.op) {
    case LogCall::Op::Recreate:
      log.reset();
      log.emplace();
      return -1;
    case LogCall::Op::SetWriteBudget:
      if (HasWriteBudgets()) budget.remaining = call.amount;
      return -1;
    case LogCall::Op::FailAllocation:
      // The distance is counted from the allocations made so far: with 12 made and an amount of 3,
      // number 15 counted from 0 is to fail, so three more succeed first. An amount of 0 picks the
      // very next one.
      allocation.FailAt(allocation.Requested() + call.amount);
      return -1;
    case LogCall::Op::SetBuffering: {
      // In the order of Buffering (None, Line, Full), which the model gets by casting the same
      // remainder: 4 gives 1, line buffering, on both sides. The amount must not be negative, as
      // its remainder could index before the array.
      const int modes[] = {_IONBF, _IOLBF, _IOFBF};
      if (HasWriteBudgets()) budget.buffering = modes[call.amount % 3];
      return -1;
    }
    default:
      return CallOperation(*log, call, names);
  }
}

int LogTwin::CallModel(const LogCall& call) {
  switch (call.op) {
    case LogCall::Op::Recreate:
      // Destroy leaves the model standing for a new log, so unlike the real one it needs no second
      // step. Its files and faults are kept outside it and carry over.
      model.Destroy();
      return -1;
    case LogCall::Op::SetWriteBudget:
      if (HasWriteBudgets()) faults.writeBudget = call.amount;
      return -1;
    case LogCall::Op::FailAllocation:
      // Counts from the model's own total, which need not equal the log's; what matters is that
      // both fail the same number of allocations ahead.
      faults.failAllocation = faults.allocations + call.amount;
      return -1;
    case LogCall::Op::SetBuffering:
      if (HasWriteBudgets()) faults.buffering = Buffering(call.amount % 3);
      return -1;
    default:
      return CallOperation(model, call, names);
  }
}

// Returns an empty string when log and model agree, otherwise a message with the call's number,
// counted from 0, and both outcomes.
std::string LogTwin::Apply(const LogCall& call) {
  const int number = calls++;
  const long before = allocation.Requested();
  // Nothing but the call may stand between Resume and Pause, or its allocations would be counted
  // as the log's and could use up a planned failure.
  allocation.Resume();
  const int real = CallLog(call);
  allocation.Pause();
  lastResult = real;
  const long made = allocation.Requested() - before;
  // The new log has no opener yet. It is installed after Pause and after `made` is taken, so it
  // does not affect the comparison.
  if (call.op == LogCall::Op::Recreate) UseStreams();

  const long modelBefore = model.Allocations();
  const int expected = CallModel(call);
  const long modelMade = model.Allocations() - modelBefore;
  const std::error_code error = log->Error();
  // The error is compared even when both calls succeed, so a stale or missing cause shows at the
  // call where it arises.
  if (real == expected && made == modelMade && error == model.Error()) {
    return std::string();
  }
  std::ostringstream out;
  out << "call " << number << ", " << call.Describe() << ": the log gave "
      << real << " after " << made << " allocations, error \""
      << error.message() << "\"; the model " << expected << " after "
      << modelMade << ", error \"" << model.Error().message() << "\"";
  return out.str();
}

// Destruction ends the document and closes the stream, so only afterwards are the files complete
// enough to compare. The log stays destroyed: any Apply but a Recreate would then use an empty
// optional.
std::string LogTwin::Finish() {
  // Counting is on here too, so that a planned allocation failure not yet reached can still strike
  // during destruction, as it can in the model.
  allocation.Resume();
  log.reset();
  allocation.Pause();
  model.Destroy();
  std::ostringstream out;
  for (const std::string& name : names) {
    const bool exists = std::filesystem::exists(name);
    const auto expected = files.content.find(name);
    // A file that neither side made is no difference; one that only one side made is reported
    // without comparing bytes.
    if (!exists && expected == files.content.end()) continue;
    if (exists != (expected != files.content.end())) {
      out << name << (exists ? " exists" : " is missing") << "; ";
      continue;
    }
    const std::string content = ReadFile(name);
    if (content != expected->second) {
      // Finds the first differing byte. If one content is the start of the other, `at` ends at the
      // shorter length, so it never exceeds either size and both substr calls below stay in range.
      std::size_t at = 0;
      while (at < content.size() && at < expected->second.size() &&
             content[at] == expected->second[at]) {
        ++at;
      }
      // Shows up to 120 bytes from 40 before the difference: for byte 100 the excerpt starts at
      // 60, for byte 10 at 0.
      out << name << " differs from byte " << at << ": the log wrote \""
          << content.substr(at > 40 ? at - 40 : 0, 120) << "\", the model \""
          << expected->second.substr(at > 40 ? at - 40 : 0, 120) << "\"; ";
    }
  }
  return out.str();
}

}  // namespace testsupport
