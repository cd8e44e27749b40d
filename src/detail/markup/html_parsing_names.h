#ifndef TABLELOG_DETAIL_MARKUP_HTML_PARSING_NAMES_H_
#define TABLELOG_DETAIL_MARKUP_HTML_PARSING_NAMES_H_

#include <cstddef>
#include <string_view>

#include "detail/markup/tag_name.h"

namespace tablelog::detail {

// What HTML's parsing algorithm names, as far as MarkupFollower and
// ForeignElements follow it through the markup a caller writes into a cell:
// the elements its tokenizer and tree builder treat apart, and the bytes
// that close what a cut leaves open. These are HTML's rules, the same for
// every dialect the log writes, so they live apart from the dialect's own
// pieces (html32_markup.h). Element and attribute names are in lower case,
// as TagName::Is compares them.
struct HtmlParsing {
  // What a browser skips before the document: a UTF-8 byte order mark.
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

  // Elements that have no end tag.
  static constexpr std::string_view kVoidElements[] = {
      "area",  "base",  "basefont", "bgsound", "br",    "col",
      "embed", "frame", "hr",       "img",     "input", "keygen",
      "link",  "meta",  "param",    "source",  "track", "wbr"};
  // Elements whose text runs to their end tag: RCDATA (textarea, title) or
  // RAWTEXT, which only differ in entities. noscript's text is RAWTEXT where
  // scripts run, as they do in browsers by default.
  static constexpr std::string_view kTextElements[] = {
      "iframe", "noembed",  "noframes", "noscript",
      "style",  "textarea", "title",    "xmp"};
  // A table and its parts.
  static constexpr std::string_view kTableParts[] = {
      "caption", "table", "tbody", "td", "tfoot", "th", "thead", "tr"};
  static constexpr std::string_view kTable = "table";
  // Start tags that end foreign content, and a font's attributes that make
  // it one of them.
  static constexpr std::string_view kBreakOuts[] = {
      "b",      "big",    "blockquote", "body",    "br",    "center", "code",
      "dd",     "div",    "dl",         "dt",      "em",    "embed",  "h1",
      "h2",     "h3",     "h4",         "h5",      "h6",    "head",   "hr",
      "i",      "img",    "li",         "listing", "menu",  "meta",   "nobr",
      "ol",     "p",      "pre",        "ruby",    "s",     "small",  "span",
      "strong", "strike", "sub",        "sup",     "table", "tt",     "u",
      "ul",     "var"};
  static constexpr std::string_view kFont = "font";
  static constexpr std::string_view kFontBreakOutAttributes[] = {
      "color", "face", "size"};
  // A select, and the start tags that close it and are then read again.
  static constexpr std::string_view kSelect = "select";
  static constexpr std::string_view kSelectClosers[] = {"input", "keygen",
                                                        "textarea"};
  static constexpr std::string_view kScript = "script";
  static constexpr std::string_view kTemplate = "template";
  // Text from here to the document's end, which nothing closes.
  static constexpr std::string_view kPlaintext = "plaintext";

  // The roots of foreign content, svg and MathML.
  static constexpr std::string_view kSvg = "svg";
  static constexpr std::string_view kMath = "math";
  // Where HTML's rules read start tags and text again inside them: svg's
  // integration points, and MathML's token elements, but for two start
  // tags that stay MathML's there.
  static constexpr std::string_view kSvgIntegrationPoints[] = {
      "desc", "foreignobject", "title"};
  static constexpr std::string_view kMathTextPoints[] = {"mi", "mn", "mo", "ms",
                                                         "mtext"};
  static constexpr std::string_view kMathTextForeign[] = {"mglyph",
                                                          "malignmark"};
  // The MathML element where an svg start tag is HTML's.
  static constexpr std::string_view kAnnotationXml = "annotation-xml";

  // What follows "<!" in foreign content to open a CDATA section.
  static constexpr std::string_view kCDataOpen = "[CDATA[";

  // What opens a start tag, and an end tag.
  static constexpr std::string_view kTagOpen = "<";
  static constexpr std::string_view kEndTagOpen = "</";

  // What closes each thing a cut can leave open: a tag (or a declaration),
  // a comment, a CDATA section, an attribute's quoted value, and a select
  // and a template.
  static constexpr std::string_view kTagClose = ">";
  static constexpr std::string_view kCommentEnd = "-->";
  static constexpr std::string_view kCDataEnd = "]]>";
  static constexpr std::string_view kDoubleQuote = "\"";
  static constexpr std::string_view kSingleQuote = "'";
  static constexpr std::string_view kSelectEnd = "</select>";
  static constexpr std::string_view kTemplateEnd = "</template>";
};

// Whether `tag` is `open`, then `element` in any case, then `close`.
// Byte by byte: the sanitizers' checks keep string_view's comparisons from
// being constant expressions.
constexpr bool IsTagOf(std::string_view tag, std::string_view open,
                       std::string_view element,
                       std::string_view close = {}) noexcept {
  std::size_t at = 0;
  const auto matches = [&tag, &at](std::string_view piece, bool anyCase) {
    for (const char c : piece) {
      if (at == tag.size()) return false;
      const char byte = tag[at++];
      if ((anyCase ? LowerAscii(byte) : byte) != c) return false;
    }
    return true;
  };
  return matches(open, false) && matches(element, true) &&
         matches(close, false) && at == tag.size();
}
static_assert(IsTagOf(HtmlParsing::kSelectEnd, HtmlParsing::kEndTagOpen,
                      HtmlParsing::kSelect, HtmlParsing::kTagClose) &&
              IsTagOf(HtmlParsing::kTemplateEnd, HtmlParsing::kEndTagOpen,
                      HtmlParsing::kTemplate, HtmlParsing::kTagClose));

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_HTML_PARSING_NAMES_H_
