#include "log_twin.h"

#include <filesystem>
#include <sstream>

#include "temp_dir.h"

namespace testsupport {

using tablelog::CellFont;
using tablelog::OpenMode;
using tablelog::RowKind;
using tablelog::TableAlign;

LogCall LogCall::Open(int file, bool threadSafe, OpenMode mode,
                      std::optional<std::string> title) {
  LogCall call;
  call.op = Op::Open;
  call.file = file;
  call.threadSafe = threadSafe;
  call.mode = int(mode);
  call.text = std::move(title);
  return call;
}

LogCall LogCall::Close() { return LogCall(); }

LogCall LogCall::BeginTable(int columns, std::optional<std::string> caption,
                            int border, int width, TableAlign align) {
  LogCall call;
  call.op = Op::BeginTable;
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

LogCall LogCall::Recreate() {
  LogCall call;
  call.op = Op::Recreate;
  return call;
}

LogCall LogCall::SetWriteBudget(long bytes) {
  LogCall call;
  call.op = Op::SetWriteBudget;
  call.amount = bytes;
  return call;
}

LogCall LogCall::FailAllocation(long ahead) {
  LogCall call;
  call.op = Op::FailAllocation;
  call.amount = ahead;
  return call;
}

namespace {

std::string Quoted(const std::optional<std::string>& text) {
  if (!text) return "null";
  if (text->size() > 40) {
    return "\"" + text->substr(0, 20) + "...\" (" +
           std::to_string(text->size()) + " bytes)";
  }
  return "\"" + *text + "\"";
}

}  // namespace

std::string LogCall::Describe() const {
  std::ostringstream out;
  switch (op) {
    case Op::Open:
      out << "Open(file " << file << ", threadSafe " << threadSafe << ", mode "
          << mode << ", title " << Quoted(text) << ")";
      break;
    case Op::Close:
      out << "Close()";
      break;
    case Op::BeginTable:
      out << "BeginTable(" << count << ", " << Quoted(text) << ", " << border
          << ", " << width << ", align " << align << ")";
      break;
    case Op::SetColumnText:
      out << "SetColumnText(" << count << ", " << Quoted(text) << ")";
      break;
    case Op::SetColumnWidth:
      out << "SetColumnWidth(" << count << ", " << width << ", " << inPixels
          << ")";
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
    case Op::Recreate:
      out << "Recreate()";
      break;
    case Op::SetWriteBudget:
      out << "SetWriteBudget(" << amount << ")";
      break;
    case Op::FailAllocation:
      out << "FailAllocation(" << amount << ")";
      break;
  }
  return out.str();
}

LogTwin::LogTwin(const std::string& directory) {
  allocation.Pause();
  namespace fs = std::filesystem;
  names[0] = (fs::path(directory) / "a.htm").string();
  names[1] = (fs::path(directory) / "b.htm").string();
  names[2] = (fs::path(directory) / "missing" / "c.htm").string();
  files.unopenable.push_back(names[2]);
  UseStreams();
}

bool LogTwin::HasWriteBudgets() {
#if TABLELOG_HAVE_FOPENCOOKIE
  return true;
#else
  return false;
#endif
}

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
  const char* text = call.text ? call.text->c_str() : nullptr;
  const CellFont* font = call.font ? &*call.font : nullptr;
  switch (call.op) {
    case LogCall::Op::Open:
      return target.Open(call.file < 0 ? nullptr : names[call.file].c_str(),
                         call.threadSafe, OpenMode(call.mode), text, call.color,
                         call.textColor);
    case LogCall::Op::Close:
      target.Close();
      return -1;
    case LogCall::Op::BeginTable:
      return target.BeginTable(call.count, text, call.border, call.width,
                               TableAlign(call.align));
    case LogCall::Op::SetColumnText:
      return target.SetColumnText(call.count, text);
    case LogCall::Op::SetColumnWidth:
      return target.SetColumnWidth(call.count, call.width, call.inPixels);
    case LogCall::Op::HighlightNextRow:
      target.HighlightNextRow(call.color);
      return -1;
    case LogCall::Op::WriteRow:
      return target.WriteRow(font, RowKind(call.kind));
    case LogCall::Op::Recreate:
    case LogCall::Op::SetWriteBudget:
    case LogCall::Op::FailAllocation:
      break;
  }
  return -2;
}

}  // namespace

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
      allocation.FailAt(allocation.Requested() + call.amount);
      return -1;
    default:
      return CallOperation(*log, call, names);
  }
}

int LogTwin::CallModel(const LogCall& call) {
  switch (call.op) {
    case LogCall::Op::Recreate:
      model.Destroy();
      return -1;
    case LogCall::Op::SetWriteBudget:
      if (HasWriteBudgets()) faults.writeBudget = call.amount;
      return -1;
    case LogCall::Op::FailAllocation:
      faults.failAllocation = faults.allocations + call.amount;
      return -1;
    default:
      return CallOperation(model, call, names);
  }
}

std::string LogTwin::Apply(const LogCall& call) {
  const int number = calls++;
  const long before = allocation.Requested();
  allocation.Resume();
  const int real = CallLog(call);
  allocation.Pause();
  lastResult = real;
  const long made = allocation.Requested() - before;
  if (call.op == LogCall::Op::Recreate) UseStreams();

  const long modelBefore = model.Allocations();
  const int expected = CallModel(call);
  const long modelMade = model.Allocations() - modelBefore;
  if (real == expected && made == modelMade) return std::string();
  std::ostringstream out;
  out << "call " << number << ", " << call.Describe() << ": the log gave "
      << real << " after " << made << " allocations, the model " << expected
      << " after " << modelMade;
  return out.str();
}

std::string LogTwin::Finish() {
  allocation.Resume();
  log.reset();
  allocation.Pause();
  model.Destroy();
  std::ostringstream out;
  for (const std::string& name : names) {
    const bool exists = std::filesystem::exists(name);
    const auto expected = files.content.find(name);
    if (!exists && expected == files.content.end()) continue;
    if (exists != (expected != files.content.end())) {
      out << name << (exists ? " exists" : " is missing") << "; ";
      continue;
    }
    const std::string content = ReadFile(name);
    if (content != expected->second) {
      std::size_t at = 0;
      while (at < content.size() && at < expected->second.size() &&
             content[at] == expected->second[at]) {
        ++at;
      }
      out << name << " differs from byte " << at << ": the log wrote \""
          << content.substr(at > 40 ? at - 40 : 0, 120) << "\", the model \""
          << expected->second.substr(at > 40 ? at - 40 : 0, 120) << "\"; ";
    }
  }
  return out.str();
}

}  // namespace testsupport
