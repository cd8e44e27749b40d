#ifndef TABLELOG_DETAIL_MARKUP_MARKUP_FOLLOWER_H_
#define TABLELOG_DETAIL_MARKUP_MARKUP_FOLLOWER_H_

#include <cstddef>
#include <string_view>

#include "detail/markup/foreign_elements.h"
#include "detail/markup/html_parsing_names.h"
#include "detail/markup/tag_name.h"

namespace tablelog::detail {

// Follows a document's bytes the way a browser's HTML parser reads them, as
// far as telling what their end leaves open needs. Of the tokenizer it
// follows tags and their attribute values, comments and other declarations,
// the text of the elements that runs to their end tag (RCDATA and RAWTEXT:
// title, textarea, style, xmp, iframe, noembed, noframes and noscript, read
// as a browser that runs scripts reads it), script with its escaped and
// double-escaped states, CDATA sections and plaintext. Of the tree it
// follows only what decides those states or what an end must close: the
// tables open, a select open, the elements of foreign content (svg,
// MathML), where CDATA sections open and the elements above are not HTML's,
// and templates, whose content is a tree of its own: a table's end tag
// inside one closes only a table it holds, and its own end tag closes all
// it holds. Templates nested more than kMostTemplates deep are counted, and
// only the innermost kMostTemplates are ended.
//
// Bytes that do not begin the document are read as text inside one table,
// until a tag of a table read as one (a start tag of a table or one of its
// parts, or a table's end tag) shows where they are: the log writes its
// rows and tables nowhere else, so from there on the count is known.
class MarkupFollower {
 public:
  static constexpr std::size_t kMostTemplates = 8;

  enum class Start {
    Document,  // at the document's first byte
    Unknown,   // anywhere after it
  };

  // What ends the document where the bytes followed end: text that closes
  // what is open there (a tag, a comment or section, an element's text, the
  // templates, a select), then an end tag for each of `openTables`. Nothing
  // ends plaintext: then `possible` is false.
  struct Ending {
    // A cut tag's quote, '>' and end tag, the templates' end tags, then a
    // select's end tag.
    static constexpr std::size_t kMostBytes =
        HtmlParsing::kDoubleQuote.size() + HtmlParsing::kTagClose.size() +
        HtmlParsing::kEndTagOpen.size() + TagName::kMostBytes +
        HtmlParsing::kTagClose.size() +
        kMostTemplates * HtmlParsing::kTemplateEnd.size() +
        HtmlParsing::kSelectEnd.size();

    char text[kMostBytes] = {};
    std::size_t length = 0;
    int openTables = 0;
    bool possible = true;
  };

  explicit MarkupFollower(Start start) noexcept;

  void Follow(std::string_view bytes) noexcept;

  // Whether the count of open tables is known: the bytes begin the document,
  // or a table's tag has been read.
  bool Anchored() const noexcept { return anchored_; }
  // Whether everything followed from the document's start is white space,
  // after a UTF-8 byte order mark or without one: no document yet.
  bool Blank() const noexcept;

  Ending End() const noexcept;

 private:
  enum class State {
    Data,
    TagOpen,     // after '<'
    EndTagOpen,  // after "</"
    TagName,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeValue,
    UnquotedValue,
    DoubleQuoted,
    SingleQuoted,
    AfterQuotedValue,
    SelfClosing,   // after a '/' in a tag
    MarkupOpen,    // after "<!"
    MarkupDash,    // after "<!-"
    CDataOpen,     // after "<![" in foreign content, matching "[CDATA["
    BogusComment,  // a doctype, "<?" or another declaration, up to '>'
    CommentStart,
    CommentStartDash,
    Comment,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    CData,
    CDataBracket,
    CDataEnd,
    // The text of textElement_ (RCDATA, RAWTEXT), up to its end tag.
    Text,
    TextLessThan,
    TextEndTagOpen,
    TextEndTagName,
    // The text of a script, and its escaped ("<!--") and double-escaped
    // ("<!--<script") states.
    Script,
    ScriptLessThan,
    ScriptEndTagOpen,
    ScriptEndTagName,
    ScriptEscapeStart,
    ScriptEscapeStartDash,
    Escaped,
    EscapedDash,
    EscapedDashDash,
    EscapedLessThan,
    EscapedEndTagOpen,
    EscapedEndTagName,
    DoubleEscapeStart,
    DoubleEscaped,
    DoubleEscapedDash,
    DoubleEscapedDashDash,
    DoubleEscapedLessThan,
    DoubleEscapeEnd,
    Plaintext,
  };

  // How many of the bytes at the start of `rest` cannot change the state.
  std::size_t Unchanging(std::string_view rest) const noexcept;
  void Take(char c) noexcept;
  void TakeBlank(char c) noexcept;
  // The byte `c` in the state it finds; a byte that ends a state is taken
  // again in the next one.
  void Step(char c) noexcept;
  void StepInTag(char c) noexcept;
  void StepInMarkup(char c) noexcept;
  void StepInText(char c) noexcept;
  void StepInScript(char c) noexcept;
  void StepInEscaped(char c) noexcept;
  void StepInDoubleEscaped(char c) noexcept;

  void StartTag(char first, bool endTag) noexcept;
  void StartAttribute() noexcept;
  void EndAttributeName() noexcept;
  // A letter or more after "</" in the text of textElement_: `c` continues
  // its end tag, ends it (which ends the text), or shows it to be text, to
  // be read as `otherwise`.
  void StepInEndTagName(char c, State otherwise) noexcept;
  // The byte after "<!--<" or "<!--<script...</": matches "script".
  void MatchScript(char c, State matched, State otherwise) noexcept;
  void EnterText(State text) noexcept;

  // The tag that '>' ends, as the tree builder takes it.
  void EmitTag() noexcept;
  void TakeStartTag() noexcept;
  // Whether a select that is open takes the start tag, or lets HTML's rules
  // read it (after closing itself).
  bool SelectTakesStartTag() noexcept;
  bool SelectTakesEndTag() noexcept;
  void TakeHtmlStartTag() noexcept;
  void TakeTablePartStart() noexcept;
  void TakeEndTag() noexcept;
  void TakeTablePartEnd() noexcept;
  void OpenTemplate() noexcept;
  void CloseTemplate() noexcept;
  bool InTemplate() const noexcept {
    return templateCount_ != 0 || templatesBeyond_ != 0;
  }
  void Anchor(int tables) noexcept;

  // What closes the tokenizer's state, appended to `ending`.
  void CloseState(Ending& ending) const noexcept;

  State state_ = State::Data;
  // The tag being read.
  TagName name_;
  bool endTag_ = false;
  bool selfClosing_ = false;
  // It is the end tag of textElement_, which only ends its text.
  bool endsText_ = false;
  // An attribute named color, face or size: a font that has one breaks out
  // of foreign content.
  TagName attribute_;
  bool fontBreaksOut_ = false;
  // The element whose text is read, and how much of its end tag, or of
  // "script" or "[CDATA[", has been matched.
  TagName textElement_;
  std::size_t matched_ = 0;
  bool mismatched_ = false;

  int tables_ = 0;
  bool anchored_ = false;
  bool select_ = false;
  bool selectInTable_ = false;
  ForeignElements foreign_;
  // Tables opened by HTML inside foreign content, at an integration point.
  int foreignTables_ = 0;

  // The tree around a template, which its content does not reach: a
  // template's tables, select and foreign elements are its own, counted
  // afresh, and the outer ones come back when it closes. The tables of a
  // template are no log's, so none of them anchors the count.
  struct OuterTree {
    int tables = 0;
    int foreignTables = 0;
    bool select = false;
    bool selectInTable = false;
    std::size_t foreignBase = 0;
  };
  OuterTree templates_[kMostTemplates];
  std::size_t templateCount_ = 0;
  std::size_t templatesBeyond_ = 0;  // nested past kMostTemplates

  bool blank_ = false;
  std::size_t followed_ = 0;   // bytes followed, counted up to a mark's size
  bool byteOrderMark_ = true;  // they are the first bytes of one
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_MARKUP_FOLLOWER_H_
