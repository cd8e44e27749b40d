/*
 * Runs markup through a state machine like HTML's tokenizer and keeps just enough of the tree to
 * tell which bytes would close a cut at this point. Follow skips runs that cannot change the state
 * and passes other bytes to Step, which hands them to the stepper for the state's group. The '>'
 * that completes a tag leads to EmitTag and on to the start or end tag rules, which share the
 * table counts, select flags, template stack and foreign_. State lives on between calls, so a
 * piece may end anywhere, even inside a tag. End tries its closing bytes on a copy.
 */
#include "detail/markup/markup_follower.h"

#include <cstring>

#include "detail/markup/html_parsing_names.h"

namespace tablelog::detail {

namespace {

constexpr std::size_t kByteOrderMarkSize = HtmlParsing::kByteOrderMark.size();

bool IsLetter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The five bytes HTML counts as white space. A vertical tab is not among them, so the C library's
// isspace would not do here.
bool IsSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
// What ends a tag's name, or the name after "</" in an element's text.
bool EndsName(char c) noexcept { return IsSpace(c) || c == '/' || c == '>'; }

}  // namespace

// A start inside a document assumes one open table, and leaves anchored_ false so that the first
// table tag to settle the question can correct the count (see Anchor).
MarkupFollower::MarkupFollower(Start start) noexcept
    : tables_(start == Start::Document ? 0 : 1),
      anchored_(start == Start::Document),
      blank_(start == Start::Document) {}

// followed_ counts the bytes of the mark matched so far. After one or two of them blank_ still
// holds, but half a mark is content, so the answer is no.
bool MarkupFollower::Blank() const noexcept {
  return blank_ && (followed_ == 0 || followed_ == kByteOrderMarkSize);
}

// Each pass takes at least one byte or returns, so the loop ends. Skipped bytes would have left
// the state as it is, so the result does not depend on how the markup is divided between calls.
void MarkupFollower::Follow(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    i += Unchanging(bytes.substr(i));
    if (i == bytes.size()) return;
    Take(bytes[i++]);
  }
}

// Long runs of text pass in one search for the next byte that matters.
std::size_t MarkupFollower::Unchanging(std::string_view rest) const noexcept {
  const auto upTo = [rest](char c) {
    const void* found = std::memchr(rest.data(), c, rest.size());
    return found == nullptr
               ? rest.size()
               : std::size_t(static_cast<const char*>(found) - rest.data());
  };
  // While the document may still be blank, TakeBlank has to see each byte, so no run is skipped.
  if (blank_) return 0;
  switch (state_) {
    case State::Data:
    case State::Text:
    case State::Script:
      return upTo('<');
    case State::Comment:
      return upTo('-');
    case State::CData:
      return upTo(']');
    case State::BogusComment:
      return upTo('>');
    case State::DoubleQuoted:
      return upTo('"');
    case State::SingleQuoted:
      return upTo('\'');
    case State::Plaintext:
      return rest.size();
    default:
      return 0;
  }
}

// The blank check runs beside the state machine and does not replace it: a first '<' both ends the
// blankness and opens a tag.
void MarkupFollower::Take(char c) noexcept {
  if (blank_) TakeBlank(c);
  Step(c);
}

// A mark begun is a whole mark, or the file is no blank one.
void MarkupFollower::TakeBlank(char c) noexcept {
  // A mark counts only at the very start. With EF BB BF and a space, followed_ reaches 3 and the
  // space keeps blank_ true; with EF BB and 'a', followed_ stops at 2 and blank_ turns false. A
  // space before the mark clears byteOrderMark_, so EF is then ordinary content.
  if (byteOrderMark_ && followed_ < kByteOrderMarkSize &&
      c == HtmlParsing::kByteOrderMark[followed_]) {
    ++followed_;
    return;
  }
  byteOrderMark_ = false;
  blank_ = IsSpace(c) && (followed_ == 0 || followed_ == kByteOrderMarkSize);
}

// A stepper that changes state without using up the byte calls Step again with it. This recursion
// is short, since the new state either takes the byte or passes it to one that does.
void MarkupFollower::Step(char c) noexcept {
  switch (state_) {
    case State::Data:
      if (c == '<') state_ = State::TagOpen;
      return;
    case State::TagOpen:
      if (c == '!') {
        state_ = State::MarkupOpen;
      } else if (c == '/') {
        state_ = State::EndTagOpen;
      } else if (IsLetter(c)) {
        StartTag(c, false);
      } else if (c == '?') {
        state_ = State::BogusComment;
      } else {
        // The byte is read again because it may itself be a '<': in "<<b>" the second one opens
        // the tag.
        state_ = State::Data;  // the '<' was text
        Step(c);
      }
      return;
    case State::EndTagOpen:
      if (IsLetter(c)) {
        StartTag(c, true);
      } else {
        // "</>" is dropped whole, while "</3" starts a comment that runs to the next '>'.
        state_ = c == '>' ? State::Data : State::BogusComment;
      }
      return;
    case State::TagName:
    case State::BeforeAttributeName:
    case State::AttributeName:
    case State::AfterAttributeName:
    case State::BeforeValue:
    case State::UnquotedValue:
    case State::DoubleQuoted:
    case State::SingleQuoted:
    case State::AfterQuotedValue:
    case State::SelfClosing:
      StepInTag(c);
      return;
    case State::Text:
    case State::TextLessThan:
    case State::TextEndTagOpen:
    case State::TextEndTagName:
      StepInText(c);
      return;
    case State::Script:
    case State::ScriptLessThan:
    case State::ScriptEndTagOpen:
    case State::ScriptEndTagName:
    case State::ScriptEscapeStart:
    case State::ScriptEscapeStartDash:
      StepInScript(c);
      return;
    case State::Escaped:
    case State::EscapedDash:
    case State::EscapedDashDash:
    case State::EscapedLessThan:
    case State::EscapedEndTagOpen:
    case State::EscapedEndTagName:
    case State::DoubleEscapeStart:
      StepInEscaped(c);
      return;
    case State::DoubleEscaped:
    case State::DoubleEscapedDash:
    case State::DoubleEscapedDashDash:
    case State::DoubleEscapedLessThan:
    case State::DoubleEscapeEnd:
      StepInDoubleEscaped(c);
      return;
    case State::Plaintext:
      return;
    default:
      StepInMarkup(c);
      return;
  }
}

// Of a tag's attributes only the names matter, and of those only a font's. Values are still
// followed, because a '>' in quotes does not end the tag: in <a title="x>y"> the first '>' stays
// in DoubleQuoted and the second one emits the tag.
void MarkupFollower::StepInTag(char c) noexcept {
  switch (state_) {
    case State::TagName:
      if (IsSpace(c)) {
        state_ = State::BeforeAttributeName;
      } else if (c == '/') {
        state_ = State::SelfClosing;
      } else if (c == '>') {
        EmitTag();
      } else {
        name_.Add(c);
      }
      return;
    case State::BeforeAttributeName:
      if (IsSpace(c)) return;
      // AfterAttributeName already handles both bytes, so they are passed on to it.
      if (c == '/' || c == '>') {
        state_ = State::AfterAttributeName;
        Step(c);
        return;
      }
      StartAttribute();
      state_ = State::AttributeName;
      // Read by AttributeName, this '=' would end an empty name. Added here, it makes <a =b> an
      // attribute named "=b".
      if (c == '=') {
        attribute_.Add(c);  // a name that starts with '='
      } else {
        Step(c);
      }
      return;
    case State::AttributeName:
      // Both ways out of a name call EndAttributeName, so that <font color> counts as much as
      // <font color=red>.
      if (EndsName(c)) {
        EndAttributeName();
        state_ = State::AfterAttributeName;
        Step(c);
      } else if (c == '=') {
        EndAttributeName();
        state_ = State::BeforeValue;
      } else {
        attribute_.Add(c);
      }
      return;
    case State::AfterAttributeName:
      if (IsSpace(c)) return;
      if (c == '/') {
        state_ = State::SelfClosing;
      } else if (c == '=') {
        state_ = State::BeforeValue;
      } else if (c == '>') {
        EmitTag();
      } else {
        StartAttribute();
        state_ = State::AttributeName;
        Step(c);
      }
      return;
    case State::BeforeValue:
      if (IsSpace(c)) return;
      if (c == '"') {
        state_ = State::DoubleQuoted;
      } else if (c == '\'') {
        state_ = State::SingleQuoted;
      } else if (c == '>') {
        EmitTag();
      } else {
        // The first byte of the value needs no second reading: it is neither a space nor '>', the
        // only bytes UnquotedValue acts on.
        state_ = State::UnquotedValue;
      }
      return;
    case State::UnquotedValue:
      // A '/' here belongs to the value, so <svg width=1/> is not self-closing.
      if (IsSpace(c)) state_ = State::BeforeAttributeName;
      if (c == '>') EmitTag();
      return;
    case State::DoubleQuoted:
      if (c == '"') state_ = State::AfterQuotedValue;
      return;
    case State::SingleQuoted:
      if (c == '\'') state_ = State::AfterQuotedValue;
      return;
    case State::AfterQuotedValue:
      if (IsSpace(c)) {
        state_ = State::BeforeAttributeName;
      } else if (c == '/') {
        state_ = State::SelfClosing;
      } else if (c == '>') {
        EmitTag();
      } else {
        // A quoted value may be followed by the next attribute with no space between, as in
        // a="1"b="2", so the byte is read again as the start of a name.
        state_ = State::BeforeAttributeName;
        Step(c);
      }
      return;
    default:  // SelfClosing
      // The slash counts only directly before the '>'. In "/ >" the space leads back to
      // BeforeAttributeName and the flag stays false. It is set before EmitTag, whose handlers
      // read it.
      if (c == '>') {
        selfClosing_ = true;
        EmitTag();
      } else {
        state_ = State::BeforeAttributeName;
        Step(c);
      }
      return;
  }
}

// Markup declarations, comments and CDATA sections. A comment's "<!--"
// inside it changes nothing that its dashes do not already tell.
void MarkupFollower::StepInMarkup(char c) noexcept {
  switch (state_) {
    case State::MarkupOpen:
      if (c == '-') {
        state_ = State::MarkupDash;
      } else if (c == '[' && !select_ && foreign_.CurrentIsForeign()) {
        state_ = State::CDataOpen;
        matched_ = 1;
      } else {
        state_ = State::BogusComment;
        Step(c);
      }
      return;
    case State::MarkupDash:
      if (c == '-') {
        state_ = State::CommentStart;
      } else {
        state_ = State::BogusComment;
        Step(c);
      }
      return;
    case State::CDataOpen:
      // The byte that fails to match is read again, since it may be the '>' that ends the comment,
      // as in "<![C>".
      if (c != HtmlParsing::kCDataOpen[matched_]) {
        state_ = State::BogusComment;
        Step(c);
      } else if (++matched_ == HtmlParsing::kCDataOpen.size()) {
        state_ = State::CData;
      }
      return;
    case State::BogusComment:
      if (c == '>') state_ = State::Data;
      return;
    // A comment may end right at its start: "<!-->" closes from CommentStart and "<!--->" from
    // CommentStartDash.
    case State::CommentStart:
    case State::CommentStartDash:
      if (c == '-') {
        state_ = state_ == State::CommentStart ? State::CommentStartDash
                                               : State::CommentEnd;
      } else {
        state_ = c == '>' ? State::Data : State::Comment;
      }
      return;
    case State::Comment:
      if (c == '-') state_ = State::CommentEndDash;
      return;
    case State::CommentEndDash:
      state_ = c == '-' ? State::CommentEnd : State::Comment;
      return;
    // A further dash leaves the state alone, so "--->" closes a comment as "-->" does.
    case State::CommentEnd:
      if (c == '>') {
        state_ = State::Data;
      } else if (c == '!') {
        state_ = State::CommentEndBang;
      } else if (c != '-') {
        state_ = State::Comment;
      }
      return;
    // "--!>" closes a comment too. A dash after the '!' may begin a new "-->", hence
    // CommentEndDash.
    case State::CommentEndBang:
      if (c == '>') {
        state_ = State::Data;
      } else {
        state_ = c == '-' ? State::CommentEndDash : State::Comment;
      }
      return;
    case State::CData:
      if (c == ']') state_ = State::CDataBracket;
      return;
    case State::CDataBracket:
      state_ = c == ']' ? State::CDataEnd : State::CData;
      return;
    // A third ']' stays here, since the last two before the '>' are what count: "]]]>" ends the
    // section.
    default:  // CDataEnd
      if (c == '>') {
        state_ = State::Data;
      } else if (c != ']') {
        state_ = State::CData;
      }
      return;
  }
}

void MarkupFollower::StepInText(char c) noexcept {
  switch (state_) {
    case State::Text:
      if (c == '<') state_ = State::TextLessThan;
      return;
    case State::TextLessThan:
      if (c == '/') {
        state_ = State::TextEndTagOpen;
      } else {
        state_ = State::Text;
        Step(c);
      }
      return;
    // Step runs in both cases: a letter must reach StepInEndTagName to be counted as the first of
    // the name, and another byte may be a '<' that starts a new attempt. The match is reset first,
    // since matched_ and mismatched_ are shared by the name matchers.
    case State::TextEndTagOpen:
      if (IsLetter(c)) {
        state_ = State::TextEndTagName;
        matched_ = 0;
        mismatched_ = false;
      } else {
        state_ = State::Text;
      }
      Step(c);
      return;
    default:  // TextEndTagName
      StepInEndTagName(c, State::Text);
      return;
  }
}

// Differs from StepInText in one way out: "<!--" leads to the escaped states, where "<script"
// changes what the next end tag does.
void MarkupFollower::StepInScript(char c) noexcept {
  switch (state_) {
    case State::Script:
      if (c == '<') state_ = State::ScriptLessThan;
      return;
    case State::ScriptLessThan:
      if (c == '/') {
        state_ = State::ScriptEndTagOpen;
      } else if (c == '!') {
        state_ = State::ScriptEscapeStart;
      } else {
        state_ = State::Script;
        Step(c);
      }
      return;
    case State::ScriptEndTagOpen:
      if (IsLetter(c)) {
        state_ = State::ScriptEndTagName;
        matched_ = 0;
        mismatched_ = false;
      } else {
        state_ = State::Script;
      }
      Step(c);
      return;
    case State::ScriptEndTagName:
      StepInEndTagName(c, State::Script);
      return;
    // The second dash goes straight to EscapedDashDash, so the dashes that open the comment can
    // also close it: "<!-->" is back in Script at its '>'.
    case State::ScriptEscapeStart:
    case State::ScriptEscapeStartDash:
      if (c != '-') {
        state_ = State::Script;
        Step(c);
      } else {
        state_ = state_ == State::ScriptEscapeStart
                     ? State::ScriptEscapeStartDash
                     : State::EscapedDashDash;
      }
      return;
    default:
      return;
  }
}

// After "<!--" in a script: its end tag still ends it, and "-->" returns to
// its plain text; "<script" starts the double-escaped state.
void MarkupFollower::StepInEscaped(char c) noexcept {
  switch (state_) {
    case State::Escaped:
    case State::EscapedDash:
    case State::EscapedDashDash:
      if (c == '<') {
        state_ = State::EscapedLessThan;
      } else if (c == '-') {
        state_ = state_ == State::Escaped ? State::EscapedDash
                                          : State::EscapedDashDash;
      } else if (c == '>' && state_ == State::EscapedDashDash) {
        state_ = State::Script;
      } else {
        state_ = State::Escaped;
      }
      return;
    case State::EscapedLessThan:
      if (c == '/') {
        state_ = State::EscapedEndTagOpen;
        return;
      }
      // Reset for DoubleEscapeStart, where MatchScript compares the name after '<' with "script".
      // Step then gives it the first letter, which has not been counted yet.
      matched_ = 0;
      mismatched_ = false;
      state_ = IsLetter(c) ? State::DoubleEscapeStart : State::Escaped;
      Step(c);
      return;
    case State::EscapedEndTagOpen:
      if (IsLetter(c)) {
        state_ = State::EscapedEndTagName;
        matched_ = 0;
        mismatched_ = false;
      } else {
        state_ = State::Escaped;
      }
      Step(c);
      return;
    case State::EscapedEndTagName:
      StepInEndTagName(c, State::Escaped);
      return;
    default:  // DoubleEscapeStart
      MatchScript(c, State::DoubleEscaped, State::Escaped);
      return;
  }
}

// After "<!--<script": the script's end tag only returns to the escaped
// state, and "-->" to its plain text.
void MarkupFollower::StepInDoubleEscaped(char c) noexcept {
  switch (state_) {
    case State::DoubleEscaped:
    case State::DoubleEscapedDash:
    case State::DoubleEscapedDashDash:
      if (c == '<') {
        state_ = State::DoubleEscapedLessThan;
      } else if (c == '-') {
        state_ = state_ == State::DoubleEscaped ? State::DoubleEscapedDash
                                                : State::DoubleEscapedDashDash;
      } else if (c == '>' && state_ == State::DoubleEscapedDashDash) {
        state_ = State::Script;
      } else {
        state_ = State::DoubleEscaped;
      }
      return;
    // Unlike the other end tag openings, this one does not ask for a letter: after "</ "
    // MatchScript finds nothing matched and goes back to DoubleEscaped.
    case State::DoubleEscapedLessThan:
      if (c == '/') {
        state_ = State::DoubleEscapeEnd;
        matched_ = 0;
        mismatched_ = false;
      } else {
        state_ = State::DoubleEscaped;
        Step(c);
      }
      return;
    default:  // DoubleEscapeEnd
      MatchScript(c, State::Escaped, State::DoubleEscaped);
      return;
  }
}

// Compares the name with the element's as its letters arrive, with no buffer. In a title,
// "</title>" matches 5 letters and the '>' ends the text; in "</titles>" the sixth letter finds no
// place left and sets mismatched_, so the text goes on in `otherwise`.
void MarkupFollower::StepInEndTagName(char c, State otherwise) noexcept {
  const std::string_view element = textElement_.Text();
  if (IsLetter(c)) {
    if (!mismatched_ && matched_ < element.size() &&
        LowerAscii(c) == LowerAscii(element[matched_])) {
      ++matched_;
    } else {
      mismatched_ = true;
    }
    return;
  }
  if (EndsName(c) && !mismatched_ && matched_ == element.size()) {
    // From here the end tag is read like others, so attributes and quotes in it are passed over
    // until its '>'. endsText_ tells EmitTag that the tree has nothing to close for it.
    name_ = textElement_;
    endTag_ = true;
    selfClosing_ = false;
    endsText_ = true;
    state_ = State::TagName;
  } else {
    state_ = otherwise;
  }
  // The byte after the name has not been used: it may be the '>' of the tag or, in `otherwise`,
  // the '<' of the next one.
  Step(c);
}

// Shared by both directions: "<script" enters the double-escaped state and "</script" leaves it. A
// space, '/' or '>' after the name is used up here, since neither target state would act on it,
// while another byte that is not a letter is read again because a '-' or '<' matters there.
void MarkupFollower::MatchScript(char c, State matched,
                                 State otherwise) noexcept {
  if (EndsName(c)) {
    state_ = !mismatched_ && matched_ == HtmlParsing::kScript.size()
                 ? matched
                 : otherwise;
  } else if (IsLetter(c)) {
    if (!mismatched_ && matched_ < HtmlParsing::kScript.size() &&
        LowerAscii(c) == HtmlParsing::kScript[matched_]) {
      ++matched_;
    } else {
      mismatched_ = true;
    }
  } else {
    state_ = otherwise;
    Step(c);
  }
}

// Clears what the last tag left behind. A stale endsText_ would make EmitTag ignore this tag, and
// a stale fontBreaksOut_ would let a plain font end foreign content.
void MarkupFollower::StartTag(char first, bool endTag) noexcept {
  state_ = State::TagName;
  name_.Clear();
  name_.Add(first);
  endTag_ = endTag;
  selfClosing_ = false;
  endsText_ = false;
  fontBreaksOut_ = false;
}

void MarkupFollower::StartAttribute() noexcept { attribute_.Clear(); }

// The flag is set for these attributes on a tag of whatever name; TakeStartTag looks at it only
// for a font.
void MarkupFollower::EndAttributeName() noexcept {
  if (attribute_.IsOneOf(HtmlParsing::kFontBreakOutAttributes)) {
    fontBreaksOut_ = true;
  }
}

// Keeps the name for StepInEndTagName to match and for CloseState to write. It runs after EmitTag
// has set State::Data, which `text` replaces.
void MarkupFollower::EnterText(State text) noexcept {
  textElement_ = name_;
  state_ = text;
}

void MarkupFollower::EmitTag() noexcept {
  // Set before the handlers run, since some of them choose another state: Text, Script or
  // Plaintext.
  state_ = State::Data;
  // The rules that enter an element's text do not report it to foreign_ as open, so its end tag
  // must not be counted against another element.
  if (endsText_) return;  // it ends the element's text, and with it the element
  if (endTag_) {
    TakeEndTag();
  } else {
    TakeStartTag();
  }
}

// The select has the first word, then foreign content, then HTML's rules. A tag that breaks out,
// such as a p directly in an svg, first ends the foreign content and is then taken as HTML; a font
// does so only with a color, face or size.
void MarkupFollower::TakeStartTag() noexcept {
  if (select_ && SelectTakesStartTag()) return;
  if (!foreign_.TakesAsHtml(name_)) {
    const bool breaksOut = name_.IsOneOf(HtmlParsing::kBreakOuts) ||
                           (name_.Is(HtmlParsing::kFont) && fontBreaksOut_);
    if (!breaksOut) {
      foreign_.Open(name_, selfClosing_);
      return;
    }
    foreign_.BreakOut();
  }
  TakeHtmlStartTag();
}

// In a select, other start tags are left out, so that no element's text
// starts there, but for a script's; a template opens there as in the head.
bool MarkupFollower::SelectTakesStartTag() noexcept {
  // A select does not nest: a second <select> acts as the end tag of the first and opens nothing.
  if (name_.Is(HtmlParsing::kSelect)) {
    select_ = false;
    return true;
  }
  if (name_.Is(HtmlParsing::kTemplate)) return false;
  // False hands the tag back to TakeStartTag with the select closed, so an input or a table's row
  // still has its usual effect. Parts of a table close the select only if it was opened with a
  // table open.
  if (name_.IsOneOf(HtmlParsing::kSelectClosers) ||
      (selectInTable_ && name_.IsOneOf(HtmlParsing::kTableParts))) {
    select_ = false;
    return false;
  }
  if (name_.Is(HtmlParsing::kScript)) EnterText(State::Script);
  return true;
}

bool MarkupFollower::SelectTakesEndTag() noexcept {
  if (name_.Is(HtmlParsing::kSelect)) {
    select_ = false;
    return true;
  }
  // A template's end tag has to reach CloseTemplate even from an open select, since it brings back
  // the tree around the template.
  if (name_.Is(HtmlParsing::kTemplate)) return false;
  if (selectInTable_ && name_.IsOneOf(HtmlParsing::kTableParts)) {
    select_ = false;
    return false;
  }
  return true;
}

// The branches decide what the end of the element will need. One whose text runs on sets the
// state, and a void one does nothing, as no end tag will come for it. The self-closing slash is
// passed on for svg and math alone; on other elements, as in <div/>, it changes nothing.
void MarkupFollower::TakeHtmlStartTag() noexcept {
  if (name_.IsOneOf(HtmlParsing::kTableParts)) {
    TakeTablePartStart();
  } else if (name_.Is(HtmlParsing::kSelect)) {
    select_ = true;
    selectInTable_ = tables_ > 0;
  } else if (name_.Is(HtmlParsing::kSvg) || name_.Is(HtmlParsing::kMath)) {
    foreign_.OpenRoot(name_, selfClosing_);
  } else if (name_.Is(HtmlParsing::kTemplate)) {
    OpenTemplate();
  } else if (name_.IsOneOf(HtmlParsing::kTextElements)) {
    EnterText(State::Text);
  } else if (name_.Is(HtmlParsing::kScript)) {
    EnterText(State::Script);
  } else if (name_.Is(HtmlParsing::kPlaintext)) {
    state_ = State::Plaintext;
  } else if (!name_.IsOneOf(HtmlParsing::kVoidElements)) {
    foreign_.OpenHtml();
  }
}

void MarkupFollower::TakeTablePartStart() noexcept {
  const bool table = name_.Is(HtmlParsing::kTable);
  // The first tag of a table tells what was open where the following began: <table> suggests none,
  // a part such as <tr> suggests one. In a template it tells nothing, since tables_ there counts
  // the template's own.
  if (!anchored_ && !InTemplate()) Anchor(table ? 0 : 1);
  if (table) {
    ++tables_;
    // A table inside foreign content counts in both tables_ and foreignTables_. While
    // foreignTables_ is above zero, rows and cells belong to that inner table and must leave the
    // foreign content around it open.
    if (!foreign_.Empty()) {
      foreign_.OpenHtml();
      ++foreignTables_;
    }
    return;
  }
  // A row or cell of the table around foreign content ends the cell that
  // holds it.
  if (foreignTables_ == 0 && tables_ > 0) foreign_.Clear();
}

// Where an HTML element is current inside foreign content, the end tag of
// svg or math closes nothing: no HTML element has the name, and the
// integration point below stops the search for one.
void MarkupFollower::TakeEndTag() noexcept {
  // A foreign element that matches is closed first. If Close finds none, the tag may still end a
  // template or a table, but it is not counted as the end of an HTML element.
  if (select_ && SelectTakesEndTag()) return;
  const bool foreign = foreign_.CurrentIsForeign();
  if (foreign && foreign_.Close(name_)) return;
  if (name_.Is(HtmlParsing::kTemplate)) {
    CloseTemplate();
  } else if (name_.IsOneOf(HtmlParsing::kTableParts)) {
    TakeTablePartEnd();
  } else if (!foreign && !name_.Is(HtmlParsing::kSvg) &&
             !name_.Is(HtmlParsing::kMath)) {
    foreign_.CloseHtml();
  }
}

// An end tag of a table where none is open changes nothing.
void MarkupFollower::TakeTablePartEnd() noexcept {
  const bool table = name_.Is(HtmlParsing::kTable);
  // A </table> before other table tags shows that one was open: Anchor sets tables_ to 1 and the
  // code below brings it to 0. End tags of rows and cells do not settle the count.
  if (table && !anchored_ && !InTemplate()) Anchor(1);
  // The reverse of TakeTablePartStart for a table in foreign content: </table> takes back all
  // three of its steps, and the end of an inner row or cell changes nothing.
  if (foreignTables_ > 0) {
    if (table) {
      foreign_.CloseHtml();
      --foreignTables_;
      --tables_;
    }
    return;
  }
  // Keeps tables_ from going below zero, and leaves foreign content alone where the tag has no
  // table to act on.
  if (tables_ == 0) return;
  foreign_.Clear();
  if (table) --tables_;
}

void MarkupFollower::OpenTemplate() noexcept {
  // templates_ has a fixed size. Deeper templates are only counted, so that their end tags pair up
  // with them and do not close one that is on the stack.
  if (templateCount_ == kMostTemplates) {
    ++templatesBeyond_;
    return;
  }
  // Saves the tree around the template, then starts an empty one: tables and selects outside it do
  // not affect what it holds. Enter's result is what Leave needs to bring the foreign content
  // back.
  templates_[templateCount_++] = OuterTree{tables_, foreignTables_, select_,
                                           selectInTable_, foreign_.Enter()};
  tables_ = 0;
  foreignTables_ = 0;
  select_ = false;
  selectInTable_ = false;
}

// An end tag of a template where none is open changes nothing.
void MarkupFollower::CloseTemplate() noexcept {
  // The templates beyond the stack are the innermost, so they close first.
  if (templatesBeyond_ != 0) {
    --templatesBeyond_;
    return;
  }
  if (templateCount_ == 0) return;
  const OuterTree& outer = templates_[--templateCount_];
  tables_ = outer.tables;
  foreignTables_ = outer.foreignTables;
  select_ = outer.select;
  selectInTable_ = outer.selectInTable;
  foreign_.Leave(outer.foreignBase);
}

// Both callers test anchored_ first, so a later table tag cannot overwrite a count already
// settled.
void MarkupFollower::Anchor(int tables) noexcept {
  anchored_ = true;
  tables_ = tables;
}

// Each template's end tag closes all it holds, a select of its own
// included, and brings back the tree around it, where a select may be open.
MarkupFollower::Ending MarkupFollower::End() const noexcept {
  // Closing a cut token can itself change the tree, so the copy follows the bytes before its state
  // is read. For a cut "</table" CloseState adds '>', the copy takes the end tag, and openTables
  // is one less than tables_ here.
  Ending ending;
  CloseState(ending);
  MarkupFollower after = *this;
  after.Follow({ending.text, ending.length});
  // Nothing ends plaintext, so no bytes are offered. Testing the copy also finds a cut
  // "<plaintext", which the '>' just added would have completed.
  if (after.state_ == State::Plaintext) {
    ending.length = 0;
    ending.possible = false;
    return ending;
  }
  // Appends an end tag and lets the copy follow it, so that the next decision sees its effect.
  // Neither this nor CloseState checks for room: Ending::text must hold CloseState's longest
  // result, kMostTemplates template end tags and one for a select.
  const auto close = [&ending, &after](std::string_view endTag) {
    std::memcpy(ending.text + ending.length, endTag.data(), endTag.size());
    ending.length += endTag.size();
    after.Follow(endTag);
  };
  for (std::size_t i = 0; i < kMostTemplates && after.InTemplate(); ++i) {
    close(HtmlParsing::kTemplateEnd);
  }
  if (after.select_) close(HtmlParsing::kSelectEnd);
  ending.openTables = after.tables_;
  return ending;
}

// Writes what leads from the current state back to Data, or closes a cut tag. The bytes must work
// from each state of a group: "-->" also ends a comment cut after "--!", since the first dash
// returns to CommentEndDash. A state added to the machine needs a place here too.
void MarkupFollower::CloseState(Ending& ending) const noexcept {
  const auto add = [&ending](std::string_view text) {
    std::memcpy(ending.text + ending.length, text.data(), text.size());
    ending.length += text.size();
  };
  const auto addEndTag = [&add](std::string_view element) {
    add(HtmlParsing::kEndTagOpen);
    add(element);
    add(HtmlParsing::kTagClose);
  };
  switch (state_) {
    case State::Data:
    case State::TagOpen:  // a '<' the next '<' shows to be text
    case State::Plaintext:
      return;
    case State::EndTagOpen:
    case State::MarkupOpen:
    case State::MarkupDash:
    case State::CDataOpen:
    case State::BogusComment:
      add(HtmlParsing::kTagClose);
      return;
    case State::CommentStart:
    case State::CommentStartDash:
    case State::Comment:
    case State::CommentEndDash:
    case State::CommentEnd:
    case State::CommentEndBang:
      add(HtmlParsing::kCommentEnd);
      return;
    case State::CData:
    case State::CDataBracket:
    case State::CDataEnd:
      add(HtmlParsing::kCDataEnd);
      return;
    case State::Text:
    case State::TextLessThan:
    case State::TextEndTagOpen:
    case State::TextEndTagName:
    case State::Script:
    case State::ScriptLessThan:
    case State::ScriptEndTagOpen:
    case State::ScriptEndTagName:
    case State::ScriptEscapeStart:
    case State::ScriptEscapeStartDash:
    case State::Escaped:
    case State::EscapedDash:
    case State::EscapedDashDash:
    case State::EscapedLessThan:
    case State::EscapedEndTagOpen:
    case State::EscapedEndTagName:
    case State::DoubleEscapeStart:
      // A partial end tag is not completed but written anew: after "</ti" the new '<' ends the
      // failed match and opens a full "</title>".
      addEndTag(textElement_.Text());
      return;
    case State::DoubleEscaped:
    case State::DoubleEscapedDash:
    case State::DoubleEscapedDashDash:
    case State::DoubleEscapedLessThan:
    case State::DoubleEscapeEnd:
      // In the double-escaped state "</script>" would only return to the escaped one, so "-->" has
      // to bring back plain script text first.
      add(HtmlParsing::kCommentEnd);
      addEndTag(textElement_.Text());
      return;
    default:
      break;
  }
  // The quote must come before the '>', which would otherwise be part of the value.
  if (state_ == State::DoubleQuoted) add(HtmlParsing::kDoubleQuote);
  if (state_ == State::SingleQuoted) add(HtmlParsing::kSingleQuote);
  add(HtmlParsing::kTagClose);
  // The element of a cut start tag is closed at once: it may be any prefix
  // of a name, so it means nothing that should reach the next run.
  if (!endTag_ && !name_.Text().empty() &&
      !name_.IsOneOf(HtmlParsing::kVoidElements)) {
    // A cut "<title" becomes "<title></title>"; without the end tag, what follows would be read as
    // the title's text. A cut "<br" gets its '>' alone.
    addEndTag(name_.Text());
  }
}

}  // namespace tablelog::detail
