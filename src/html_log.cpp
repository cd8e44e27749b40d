#include "tablelog/html_log.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

#include "detail/io/file_system.h"
#include "detail/log/value_ranges.h"
#include "detail/markup/cell_text.h"
#include "detail/markup/document_frame.h"
#include "detail/markup/document_mender.h"
#include "detail/markup/html32_markup.h"
#include "detail/platform/process.h"
#include "detail/threads/critical_section_lock.h"
#include "log_state.h"

// The API and the lifecycle of a log: opening and ending its documents, its
// tables and its settings. Its rows are written in row_emission.cpp and,
// where threads share the block, sharing.cpp.

namespace tablelog {

namespace {

std::unique_ptr<detail::LogLock> CreateLock(bool threadSafe) noexcept {
  if (threadSafe) {
    return std::unique_ptr<detail::LogLock>(new (std::nothrow)
                                                detail::CriticalSectionLock);
  }
  return std::unique_ptr<detail::LogLock>(new (std::nothrow) detail::NullLock);
}

// The options that the positional Open stands for: the first documents'
// bytes, every newer setting off.
OpenOptions PositionalOptions(bool threadSafe, OpenMode openMode,
                              OptionalText title, RgbColor backColor,
                              RgbColor textColor) noexcept {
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
  options.rowAlign = CellAlign::Center;
  options.alignNumbers = false;
  return options;
}

// What Open takes: a mode of the enum, and for a document of valid markup
// colours of six digits only. Anything else is refused before the log
// changes, so that an open log stays open with its document.
bool Accepts(const OpenOptions& options) noexcept {
  return (options.mode == OpenMode::Append ||
          options.mode == OpenMode::Overwrite) &&
         (!options.validMarkup || detail::HoldsOnlyRgb(options));
}

// A caller's title or caption as the C string that the frame formats: the
// caller's own bytes where a zero byte is known to end them, else a copy.
class TerminatedText {
 public:
  TerminatedText() noexcept = default;
  TerminatedText(const TerminatedText&) = delete;
  TerminatedText& operator=(const TerminatedText&) = delete;

  // False for want of memory for the copy.
  bool Make(OptionalText text) noexcept {
    if (!text) return true;
    if (text.Terminated()) {
      text_ = text.View().data();
      return true;
    }
    const std::string_view view = text.View();
    if (view.size() >= std::size_t(INT_MAX)) return false;
    if (!copy_.Assign(view.data() != nullptr ? view.data() : "",
                      int(view.size()))) {
      return false;
    }
    text_ = copy_.CStr();
    return true;
  }
  // Null for no text.
  const char* CStr() const noexcept { return text_; }

 private:
  detail::TextBuffer copy_;
  const char* text_ = nullptr;
};

// The opening of rows whose cells stand as `align` says; a value outside
// the enum, as the positional Open's, in the centre.
std::string_view RowOpening(CellAlign align) noexcept {
  const detail::AlignmentForms* forms = detail::FormsOf(align);
  return forms != nullptr ? forms->rowOpening
                          : detail::FormsOf(CellAlign::Center)->rowOpening;
}

std::int64_t SteadyNow() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether Append finds a document to continue there.
bool HoldsBytes(Destination to) noexcept {
  if (to.stream != nullptr) return detail::HoldsBytes(to.stream);
  if (to.narrow != nullptr) return detail::HoldsBytes(to.narrow);
  return detail::HoldsBytes(*to.path);
}

// What ends the document in the named file, if a crash cut it short, and
// whether the file holds one at all. A file that cannot be read, and a
// caller's stream, are continued as they are.
void FindCut(Destination to, detail::DocumentMender& mender) noexcept {
  if (to.narrow != nullptr) {
    mender.Read(to.narrow);
  } else if (to.path != nullptr) {
    mender.Read(*to.path);
  }
}

}  // namespace

HtmlLog::HtmlLog() noexcept = default;

HtmlLog::~HtmlLog() { detail::LogState::End(*this); }

HtmlLog::HtmlLog(HtmlLog&& other) noexcept {
  detail::LogState::Move(other, *this);
}

HtmlLog& HtmlLog::operator=(HtmlLog&& other) noexcept {
  if (this != &other) {
    detail::LogState::End(*this);
    detail::LogState::Move(other, *this);
  }
  return *this;
}

bool HtmlLog::Open(const char* fileName, bool threadSafe, OpenMode openMode,
                   OptionalText title, RgbColor backColor,
                   RgbColor textColor) noexcept {
  return Open(fileName, PositionalOptions(threadSafe, openMode, title,
                                          backColor, textColor));
}

bool HtmlLog::Open(const std::filesystem::path& fileName, bool threadSafe,
                   OpenMode openMode, OptionalText title, RgbColor backColor,
                   RgbColor textColor) noexcept {
  return Open(fileName, PositionalOptions(threadSafe, openMode, title,
                                          backColor, textColor));
}

bool HtmlLog::Open(const char* fileName, const OpenOptions& options) noexcept {
  if (fileName == nullptr || !Accepts(options)) {
    return detail::LogState::RefuseFor(*this, std::errc::invalid_argument);
  }
  return detail::LogState::Start(*this, Destination{fileName, nullptr, nullptr},
                                 options);
}

bool HtmlLog::Open(const std::filesystem::path& fileName,
                   const OpenOptions& options) noexcept {
  if (!Accepts(options)) {
    return detail::LogState::RefuseFor(*this, std::errc::invalid_argument);
  }
  return detail::LogState::Start(
      *this, Destination{nullptr, &fileName, nullptr}, options);
}

bool HtmlLog::OpenStream(std::FILE* stream,
                         const OpenOptions& options) noexcept {
  if (stream == nullptr || !Accepts(options)) {
    return detail::LogState::RefuseFor(*this, std::errc::invalid_argument);
  }
  return detail::LogState::Start(*this, Destination{nullptr, nullptr, stream},
                                 options);
}

// Before the first Open there is no state, so the settings are set here
// directly: without a lock, no other call may overlap these. So is the
// opener in a forked child, for the document it may open next: the lock is
// its parent's. A child's highlight or auto-flush would be its parent's
// document's, and is not taken.
void HtmlLog::SetStreamOpener(StreamOpener opener, void* context) noexcept {
  if (state_ && !state_->InChild()) {
    state_->SetStreamOpener(opener, context);
  } else {
    settings_.streamOpener = opener;
    settings_.streamOpenerContext = context;
  }
}

bool HtmlLog::HighlightNextRow(RgbColor color) noexcept {
  if (!state_) {
    settings_.highlight = color;
    return true;
  }
  return !state_->InChild() && state_->HighlightNextRow(color);
}

void HtmlLog::SetAutoFlush(bool on) noexcept {
  if (state_) {
    if (!state_->InChild()) state_->SetAutoFlush(on);
  } else {
    settings_.autoFlush = on;
  }
}

bool HtmlLog::IsOpen() const noexcept { return state_ && state_->IsOpen(); }

bool HtmlLog::Close() noexcept {
  if (!IsOpen()) return detail::LogState::RefuseUnusable(*this);
  return state_->Close();
}

// Every cause is of the generic category, so its number says it all.
int HtmlLog::ErrorNumber() const noexcept {
  return (state_ ? state_->Error() : settings_.error).value();
}

std::size_t HtmlLog::CopyFileName(char* to, std::size_t room) const noexcept {
  return state_ ? state_->CopyFileName(to, room) : 0;
}

bool HtmlLog::BeginTable(int columnCount, OptionalText caption, int border,
                         int widthPercent, TableAlign align) noexcept {
  if (!state_ || !state_->Usable()) {
    return detail::LogState::RefuseUnusable(*this);
  }
  TerminatedText text;
  if (!text.Make(caption)) return state_->FailForMemory();
  return state_->BeginTable(columnCount, text.CStr(), border, widthPercent,
                            align);
}

bool HtmlLog::SetColumnText(int column, const char* text) noexcept {
  if (text == nullptr) {
    return detail::LogState::RefuseFor(*this, std::errc::invalid_argument);
  }
  return detail::LogState::SetColumnText(*this, column, text);
}

bool HtmlLog::SetColumnText(int column, std::string_view text) noexcept {
  return detail::LogState::SetColumnText(*this, column, text);
}

// Inline in both calls: a row of column texts makes one call a column.
[[gnu::always_inline]] inline bool detail::LogState::SetColumnText(
    HtmlLog& log, int column, std::string_view text) noexcept {
  if (!log.state_ || !log.state_->Usable()) return RefuseUnusable(log);
  return log.state_->SetColumnText(column, text);
}

bool HtmlLog::SetColumnWidth(int column, int width, bool inPixels) noexcept {
  if (!state_ || !state_->Usable()) {
    return detail::LogState::RefuseUnusable(*this);
  }
  return state_->SetColumnWidth(column, width, inPixels);
}

bool HtmlLog::SetColumnAlign(int column, CellAlign align) noexcept {
  if (!state_ || !state_->Usable()) {
    return detail::LogState::RefuseUnusable(*this);
  }
  return state_->SetColumnAlign(column, align);
}

bool HtmlLog::SetColumnStyle(int column, ColumnStyle style) noexcept {
  if (!state_ || !state_->Usable()) {
    return detail::LogState::RefuseUnusable(*this);
  }
  return state_->SetColumnStyle(column, style);
}

bool HtmlLog::Flush() noexcept {
  if (!state_ || !state_->Usable()) {
    return detail::LogState::RefuseUnusable(*this);
  }
  return state_->Flush();
}

bool detail::LogState::Start(HtmlLog& log, Destination to,
                             const OpenOptions& options) noexcept {
  End(log);
  if (log.state_) log.state_->ForgetLastStream();
  if (!log.state_) {
    log.state_.reset(new (std::nothrow) detail::LogState(log.settings_));
  }
  TerminatedText title;
  if (!log.state_ || !title.Make(options.title)) {
    log.settings_.error = detail::ErrorCode(std::errc::not_enough_memory);
    return false;
  }
  if (options.title.Terminated() || !options.title) {
    return log.state_->Open(to, options);
  }
  OpenOptions terminated = options;
  terminated.title = title.CStr();
  return log.state_->Open(to, terminated);
}

void detail::LogState::End(HtmlLog& log) noexcept {
  if (log.IsOpen()) static_cast<void>(log.state_->Close());
}

[[gnu::cold, gnu::noinline]] bool detail::LogState::RefuseFor(
    HtmlLog& log, std::errc cause) noexcept {
  if (!log.state_) {
    log.settings_.error = detail::ErrorCode(cause);
    return false;
  }
  return !log.state_->InChild() && log.state_->RefuseUnlocked(cause);
}

void detail::LogState::Move(HtmlLog& from, HtmlLog& to) noexcept {
  to.settings_ = from.settings_;
  to.state_ = std::move(from.state_);
  if (to.state_) to.state_->settings_ = &to.settings_;
  from.settings_ = detail::LogSettings();
}

// Every step of Open after the lock runs under it. The file is closed here:
// the previous document's Close closed it.
bool detail::LogState::Open(Destination to,
                            const OpenOptions& options) noexcept {
  // A log whose forks cannot be counted could not refuse a child's calls.
  lock_ = detail::CountForks() ? CreateLock(options.threadSafe) : nullptr;
  openedAfter_ = lock_ ? detail::ForksSeen() : kClosed;
  openedBy_ = detail::CurrentProcess();
  // Without a lock the guard locks nothing: the log stays closed, and no
  // other call may overlap Open.
  detail::LockGuard guard(lock_.get());
  if (!lock_) return FailOpen(std::errc::not_enough_memory);
  if (options.autoFlush) settings_->autoFlush = true;
  escapeTexts_ = options.escapeTexts;
  rowRules_ = {options.escapeTexts, options.alignNumbers,
               RowOpening(options.rowAlign), options.maxCellBytes};
  flushInterval_ = options.flushInterval.count() > 0
                       ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                             options.flushInterval)
                             .count()
                       : 0;
  NoteFlush();
  stackTables_ = options.stackTables;
  validMarkup_ = options.validMarkup;
  // A highlight set on the closed log that this document cannot show.
  if (validMarkup_ && settings_->highlight &&
      !detail::IsRgb(*settings_->highlight)) {
    settings_->highlight.reset();
  }
  colors_ = {options.evenRowColor, options.oddRowColor, options.spanRowColor};
  plainComposer_.Make(rowRules_.rowOpening, colors_.even, colors_.odd);
  table_.SetColors(colors_.even, colors_.odd);
  madeHeads_.ForgetSpan();
  ownBlock_ = false;
  gateSection_ = nullptr;
  if (!CopyName(to)) return FailOpen(std::errc::not_enough_memory);
  if (const std::error_code cause = PrepareParts(to, options)) {
    return FailOpen(cause);
  }
  const GateClosed closed(*this);
  return StartDocument(to, options);
}

bool detail::LogState::StartDocument(Destination to,
                                     const OpenOptions& options) noexcept {
  const char* modeText = nullptr;
  bool writeHeader = true;
  detail::DocumentMender mender;
  switch (options.mode) {
    case OpenMode::Append:
      modeText = "ab";
      writeHeader = !tablelog::HoldsBytes(to);
      if (!writeHeader) {
        FindCut(to, mender);
        writeHeader = !mender.HoldsDocument();
      }
      break;
    case OpenMode::Overwrite:
      modeText = "wb";
      break;
  }
  TABLELOG_ASSERT(modeText != nullptr);  // Open refused any other mode
  // Valid markup is continued by cutting the file back, and only a document
  // of the log's own may be cut: any other file stays as it is.
  if (!writeHeader && validMarkup_ && mender.WasRead() &&
      !mender.IsOwnDocument()) {
    return FailOpen(std::errc::file_exists);
  }
  if (!OpenFile(to, modeText)) {
    settings_->error = writer_.Error();
    return false;
  }
  settings_->error.clear();
  partHasRow_ = false;
  // A later part that a crash left empty, or cut before the links below its
  // header, starts again with its whole opening, links included.
  const bool reopensPart =
      parts_.Number() > 1 &&
      (writeHeader || (validMarkup_ && mender.WasRead() &&
                       (mender.CutOffset() == 0 || mender.KeepsOnlyHeader())));
  // A continuation of valid markup cuts the file where the mender says;
  // where it cannot, the document is ended as it stands.
  const std::uint64_t cutAt = reopensPart ? 0 : mender.CutOffset();
  const bool cut = !writeHeader && validMarkup_ && mender.WasRead() &&
                   (cutAt == mender.Size() || writer_.CutTo(cutAt));
  if (!writeHeader) CountContinuedPart();
  const std::size_t capacity = writer_.BlockCapacity();
  ownBlock_ = capacity != 0;
  gateSection_ = ownBlock_ && options.threadSafe &&
                         capacity <= detail::BlockGate::kMaxOffset
                     ? lock_->Section()
                     : nullptr;
  std::error_code cause;
  if (writeHeader || (cut && cutAt == 0)) {
    cause = detail::WriteDocumentHeader(writer_, options);
    // The links note their own cause.
    if (!cause && parts_.Number() != 1 && !WritePartLinks()) return false;
  } else {
    cause = cut ? mender.WriteCutEnding(writer_) : mender.Write(writer_);
    if (!cause && stackTables_) cause = detail::WriteRunStart(writer_);
  }
  if (!cause && validMarkup_ && (mender.Crashed() || reopensPart)) {
    cause = detail::WriteCrashNote(writer_, colors_.span);
  }
  return !cause || FailWith(cause);
}

// A name that cannot be copied fails Open, so that no stream opener is ever
// handed an empty name or the previous one. A stream has no name to keep.
bool detail::LogState::CopyName(Destination to) noexcept {
  named_ = to.stream == nullptr;
  if (to.narrow != nullptr) return fileName_.Assign(to.narrow);
  if (to.path != nullptr) return detail::NarrowName(*to.path, fileName_);
  return true;
}

// A part after the first is created, never opened from its start: a file
// of its name is not the log's, as the earlier run's were removed or
// numbered past, and it stays as it is.
bool detail::LogState::OpenFile(Destination to, const char* modeText) noexcept {
  if (to.stream != nullptr) return writer_.Borrow(to.stream);
  const bool createsPart = CreatesPart(to, modeText);
  if (settings_->streamOpener != nullptr) {
    const char* text = to.narrow != nullptr ? to.narrow : fileName_.CStr();
    // An opener is asked for "wb" alone: the name is looked up first.
    if (createsPart && detail::PartExists(text, to.narrowIsPath)) {
      errno = EEXIST;
      return writer_.Adopt(nullptr);
    }
    errno = 0;  // so that an opener that sets none gives no stale cause
    return writer_.Adopt(settings_->streamOpener(
        text, modeText, settings_->streamOpenerContext));
  }
  if (createsPart) return writer_.CreatePart(to.narrow, to.narrowIsPath);
  if (to.narrowIsPath) return writer_.OpenPart(to.narrow, modeText);
  return to.narrow != nullptr ? writer_.Open(to.narrow, modeText)
                              : writer_.Open(*to.path, modeText);
}

bool detail::LogState::CreatesPart(Destination to,
                                   const char* modeText) const noexcept {
  return inParts_ && to.narrow != nullptr &&
         std::string_view(modeText) == "wb" &&
         !parts_.Names().IsFirst(to.narrow);
}

bool detail::LogState::Close() noexcept {
  if (InChild() || detail::CurrentProcess() != openedBy_) {
    return LetGoInChild();
  }
  bool ended = false;
  {
    detail::LockGuard guard(lock_.get());
    const GateClosed closed(*this);
    gateSection_ = nullptr;  // and closed the gate stays
    oddRow_ = false;
    const bool endsTable = !validMarkup_ || table_.IsOpen();
    ReleaseTable();
    // Open without a file: there is no document to end.
    ended = writer_.IsOpen() ? EndDocument(endsTable)
                             : Refuse(std::errc::operation_not_permitted);
  }  // the guard is gone before the lock it holds is freed
  lock_.reset();
  openedAfter_ = kClosed;
  return ended;
}

// A forked child has a copy of the parent's log: its lock may be held by a
// thread the child does not have, rows that the parent's threads compose
// past the gate never finish here, and the document is the parent's. So
// nothing is locked, waited for or written, and the lock, the stream and the
// gate are let go of without being torn down: tearing them down could wait,
// or write what the stream's buffer holds for the parent. The table is the
// child's copy, and goes, so that a document the child opens next starts
// without one.
bool detail::LogState::LetGoInChild() noexcept {
  writer_.Abandon();
  gate_.LetGoInChild();
  gateSection_ = nullptr;
  oddRow_ = false;
  ReleaseTable();
  static_cast<void>(lock_.release());
  openedAfter_ = kClosed;
  settings_->error = detail::ErrorCode(std::errc::operation_not_permitted);
  return false;
}

// False with the cause noted when a step fails.
bool detail::LogState::EndDocument(bool endsTable) noexcept {
  // After a failed write the trailer would follow a cut row: the file
  // keeps the document up to the failure instead.
  const std::error_code cause =
      writer_.CloseAfter(detail::WriteDocumentTrailer(writer_, endsTable));
  return !cause || FailWith(cause);
}

bool detail::LogState::FailWith(std::error_code cause) noexcept {
  const std::error_code lost = StreamError();
  settings_->error = lost ? lost : cause;
  return false;
}

bool detail::LogState::Fail(std::errc cause) noexcept {
  return FailWith(detail::ErrorCode(cause));
}

bool detail::LogState::FailWrite() noexcept {
  return FailWith(writer_.RefusalCause());
}

bool detail::LogState::FailOpen(std::errc cause) noexcept {
  return FailOpen(detail::ErrorCode(cause));
}

bool detail::LogState::FailOpen(std::error_code cause) noexcept {
  settings_->error = cause;
  return false;
}

[[gnu::cold, gnu::noinline]] bool detail::LogState::Refuse(
    std::errc cause) noexcept {
  return FailWith(detail::ErrorCode(cause));
}

[[gnu::cold, gnu::noinline]] bool detail::LogState::RefuseUnlocked(
    std::errc cause) noexcept {
  detail::LockGuard guard(lock_.get());
  return Refuse(cause);
}

[[gnu::cold, gnu::noinline]] bool detail::LogState::RefuseColumn() noexcept {
  return Refuse(table_.IsOpen() ? std::errc::invalid_argument
                                : std::errc::operation_not_permitted);
}

[[gnu::cold, gnu::noinline]] bool detail::LogState::RefuseRow() noexcept {
  return Refuse(writer_.IsOpen() && table_.IsOpen()
                    ? std::errc::invalid_argument
                    : std::errc::operation_not_permitted);
}

void detail::LogState::ForgetLastStream() noexcept { writer_.ForgetFailure(); }

// Only the lock's holder changes the stream's state, with the gate closed;
// rows past the gate write bytes of the block and nothing else.
std::error_code detail::LogState::StreamError() const noexcept {
  return writer_.Error();
}

std::error_code detail::LogState::Error() const noexcept {
  // A child's copy of the lock may be held for good.
  if (InChild()) {
    return detail::ErrorCode(std::errc::operation_not_permitted);
  }
  detail::LockGuard guard(lock_.get());
  return settings_->error;
}

bool detail::LogState::BeginTable(int count, const char* caption, int border,
                                  int widthPercent, TableAlign align) noexcept {
  if (detail::AlignWord(align) == nullptr ||
      (validMarkup_ && !detail::IsTableFrame(count, border, widthPercent))) {
    return RefuseUnlocked(std::errc::invalid_argument);
  }
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  oddRow_ = false;
  if (!writer_.IsOpen()) return Refuse(std::errc::operation_not_permitted);
  if (table_.IsOpen()) {
    ReleaseTable();
    if (const std::error_code cause =
            detail::WriteTableSeparator(writer_, stackTables_)) {
      return FailWith(cause);
    }
  }
  // The first documents' bytes end the table before they look at the count.
  if (count < 0) return Refuse(std::errc::invalid_argument);
  if (!CreateTable(count) ||
      (inParts_ &&
       !partOpening_.KeepTable(caption, border, widthPercent, align))) {
    return Fail(std::errc::not_enough_memory);
  }
  std::error_code cause =
      detail::WriteTableOpening(writer_, widthPercent, border, align);
  if (!cause && caption != nullptr) {
    cause = detail::WriteCaption(writer_, caption, escapeTexts_);
  }
  return !cause || FailWith(cause);
}

// Inline in the call: a row of column texts makes one call a column.
[[gnu::always_inline]] inline bool detail::LogState::SetColumnText(
    int column, std::string_view text) noexcept {
  // Only what the cap keeps is copied.
  const std::size_t size = text.size();
  if (rowRules_.maxCellBytes != 0) {
    text = detail::CutAtCharacter(text, rowRules_.maxCellBytes);
  }
  if (text.size() >= std::size_t(INT_MAX)) {
    return RefuseUnlocked(std::errc::invalid_argument);
  }
  // An empty view may have no characters at all.
  const char* bytes = text.data() != nullptr ? text.data() : "";
  detail::LockGuard guard(lock_.get());
  if (!table_.IsColumn(column)) return RefuseColumn();
  // A text that could not be copied is empty, and nothing of it is noted.
  detail::TableColumn& texts = table_.TextColumn(column);
  const bool copied = texts.Text().Assign(bytes, int(text.size()));
  texts.SetLeftOut(copied ? size - text.size() : 0);
  return copied || Fail(std::errc::not_enough_memory);
}

bool detail::LogState::SetColumnAlign(int column, CellAlign align) noexcept {
  if (align != CellAlign::Left && align != CellAlign::Right &&
      align != CellAlign::Center) {
    return RefuseUnlocked(std::errc::invalid_argument);
  }
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  if (!table_.IsColumn(column)) return RefuseColumn();
  table_.SetAlign(column, align);
  PublishShape();
  return true;
}

bool detail::LogState::SetColumnStyle(int column, ColumnStyle style) noexcept {
  if (style != ColumnStyle::Plain && style != ColumnStyle::Preformatted) {
    return RefuseUnlocked(std::errc::invalid_argument);
  }
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  if (!table_.IsColumn(column)) return RefuseColumn();
  table_.SetPreformatted(column, style == ColumnStyle::Preformatted);
  PublishShape();
  return true;
}

std::size_t detail::LogState::CopyFileName(char* to,
                                           std::size_t room) const noexcept {
  if (InChild()) return 0;  // the parent's document has no name here
  detail::LockGuard guard(lock_.get());
  const std::string_view name = named_ ? fileName_.View() : std::string_view();
  if (name.size() <= room && !name.empty()) {
    std::memcpy(to, name.data(), name.size());
  }
  return name.size();
}

bool detail::LogState::FailForMemory() noexcept {
  detail::LockGuard guard(lock_.get());
  return Fail(std::errc::not_enough_memory);
}

bool detail::LogState::SetColumnWidth(int column, int width,
                                      bool inPixels) noexcept {
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  if (!table_.IsColumn(column)) return RefuseColumn();
  if (!table_.SetWidth(column, width, inPixels)) {
    return Refuse(std::errc::invalid_argument);
  }
  PublishShape();
  return true;
}

bool detail::LogState::Flush() noexcept {
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  if (!writer_.IsOpen()) return Refuse(std::errc::operation_not_permitted);
  NoteFlush();
  return writer_.Flush() || FailWrite();
}

bool detail::LogState::FlushIntervalPassed() const noexcept {
  return SteadyNow() >= nextFlush_.load(std::memory_order_relaxed);
}

bool detail::LogState::FlushOnTime() noexcept {
  if (!FlushIntervalPassed()) return true;
  NoteFlush();
  return writer_.Flush() || FailWrite();
}

void detail::LogState::NoteFlush() noexcept {
  if (flushInterval_ != 0) {
    nextFlush_.store(SteadyNow() + flushInterval_, std::memory_order_relaxed);
  }
}

bool detail::LogState::HighlightNextRow(RgbColor color) noexcept {
  if (IsOpen() && validMarkup_ && !detail::IsRgb(color)) {
    return RefuseUnlocked(std::errc::invalid_argument);
  }
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  settings_->highlight = color;
  return true;
}

void detail::LogState::SetAutoFlush(bool on) noexcept {
  detail::LockGuard guard(lock_.get());
  const GateClosed closed(*this);
  settings_->autoFlush = on;
}

void detail::LogState::SetStreamOpener(StreamOpener opener,
                                       void* context) noexcept {
  detail::LockGuard guard(lock_.get());
  settings_->streamOpener = opener;
  settings_->streamOpenerContext = context;
}

bool detail::LogState::CreateTable(int count) noexcept {
  if (!table_.Create(count)) return false;
  PublishShape();
  return true;
}

void detail::LogState::ReleaseTable() noexcept {
  table_.Release();
  PublishShape();
}

void detail::LogState::PublishShape() noexcept {
  const detail::TableShape previous{shape_.load(std::memory_order_relaxed)};
  shape_.store(table_.ShapeAfter(previous).word, std::memory_order_release);
  madeHeads_.ForgetSpan();
}

}  // namespace tablelog
