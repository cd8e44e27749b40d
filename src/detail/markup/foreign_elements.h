#ifndef TABLELOG_DETAIL_MARKUP_FOREIGN_ELEMENTS_H_
#define TABLELOG_DETAIL_MARKUP_FOREIGN_ELEMENTS_H_

#include <cstddef>

#include "detail/markup/tag_name.h"

namespace tablelog::detail {

// The elements of foreign content (svg and MathML) open at a point of a
// document, innermost last, as far as an HTML tokenizer depends on them:
// whether a start tag is read by HTML's rules or inserted as a foreign
// element, and whether "<![CDATA[" opens a CDATA section. HTML elements
// opened inside them, at an integration point (svg's foreignObject, desc and
// title, MathML's token elements), are only counted. Past kMostElements the
// elements are only counted too, and any end tag closes one of those.
//
// A template read by HTML's rules holds content of its own: the elements
// open around it are out of its reach, and all it opens closes with it.
class ForeignElements {
 public:
  // Whether no foreign element is open here (inside the innermost template,
  // when one is open).
  bool Empty() const noexcept { return count_ == base_ && beyond_ == 0; }
  // Whether the current node is a foreign element, not HTML's: there
  // "<![CDATA[" opens a CDATA section, and an end tag closes a foreign
  // element of its name first.
  bool CurrentIsForeign() const noexcept;
  // Whether a start tag named `name` is read by HTML's rules here, not
  // inserted as a foreign element.
  bool TakesAsHtml(const TagName& name) const noexcept;

  // A start tag of svg or math read by HTML's rules: the root of foreign
  // content, or nothing when it closes itself.
  void OpenRoot(const TagName& name, bool selfClosing) noexcept;
  // A start tag inserted as a foreign element, kept open unless it closes
  // itself.
  void Open(const TagName& name, bool selfClosing) noexcept;
  // A start tag read by HTML's rules, of an element that stays open.
  void OpenHtml() noexcept;
  // A start tag that breaks out of foreign content (p, table, a font with a
  // colour, ...): closes foreign elements up to an HTML one or an
  // integration point.
  void BreakOut() noexcept;
  // An end tag read as foreign content's: closes the innermost foreign
  // element of its name, if one is open above every HTML element. False when
  // none is: HTML's rules then read the tag.
  bool Close(const TagName& name) noexcept;
  // An HTML end tag inside foreign content: closes the innermost HTML
  // element, if one is open.
  void CloseHtml() noexcept;
  // Everything inside a table's cell is closed with it.
  void Clear() noexcept {
    count_ = base_;
    beyond_ = 0;
  }

  // A template opens: the elements open so far stay as they are, out of
  // reach, until Leave, given what Enter returned, closes all that was
  // opened inside it.
  std::size_t Enter() noexcept;
  void Leave(std::size_t outerBase) noexcept;

 private:
  static constexpr std::size_t kMostElements = 16;

  enum class Kind : unsigned char {
    Svg,         // an element of svg
    Math,        // an element of MathML
    SvgPoint,    // foreignObject, desc or title of svg: HTML inside
    MathText,    // mi, mo, mn, ms or mtext: HTML inside, but mglyph, malignmark
    Annotation,  // annotation-xml, where an svg start tag is HTML's
  };
  struct Element {
    TagName name;
    Kind kind = Kind::Svg;
    int html = 0;  // HTML elements open inside it
  };

  void Push(const TagName& name, bool svg) noexcept;

  Element elements_[kMostElements];
  std::size_t count_ = 0;
  std::size_t beyond_ = 0;  // elements open past kMostElements
  std::size_t base_ = 0;    // elements open around the innermost template
};

}  // namespace tablelog::detail

#endif  // TABLELOG_DETAIL_MARKUP_FOREIGN_ELEMENTS_H_
