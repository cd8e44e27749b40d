/*
 * Keeps a fixed-size stack of open svg and MathML elements, by which a start tag is judged HTML's
 * or foreign. Push adds to it, Close and BreakOut pop from it, and HTML elements only raise a
 * counter on the foreign element that holds them. Nothing is popped below base_, so a template's
 * content cannot close what lies around it.
 */
#include "detail/markup/foreign_elements.h"

#include "detail/markup/html_parsing_names.h"

namespace tablelog::detail {

bool ForeignElements::CurrentIsForeign() const noexcept {
  if (beyond_ != 0) return true;
  return count_ != base_ && elements_[count_ - 1].html == 0;
}

bool ForeignElements::TakesAsHtml(const TagName& name) const noexcept {
  if (Empty()) return true;
  if (beyond_ != 0) return false;
  // Empty and beyond_ are ruled out by now, so count_ exceeds base_ and this index is valid.
  const Element& current = elements_[count_ - 1];
  if (current.html != 0) return true;
  switch (current.kind) {
    case Kind::SvgPoint:
      return true;
    case Kind::MathText:
      return !name.IsOneOf(HtmlParsing::kMathTextForeign);
    case Kind::Annotation:
      return name.Is(HtmlParsing::kSvg);
    case Kind::Svg:
    case Kind::Math:
      break;
  }
  return false;
}

void ForeignElements::OpenRoot(const TagName& name, bool selfClosing) noexcept {
  if (!selfClosing) Push(name, name.Is(HtmlParsing::kSvg));
}

void ForeignElements::Open(const TagName& name, bool selfClosing) noexcept {
  if (selfClosing) return;
  // A child takes its parent's vocabulary, so whatever opens under annotation-xml is pushed as
  // MathML.
  const Kind parent = count_ == base_ ? Kind::Svg : elements_[count_ - 1].kind;
  Push(name, parent == Kind::Svg || parent == Kind::SvgPoint);
}

void ForeignElements::Push(const TagName& name, bool svg) noexcept {
  if (count_ == kMostElements || beyond_ != 0) {
    ++beyond_;
    return;
  }
  Kind kind = svg ? Kind::Svg : Kind::Math;
  if (svg && name.IsOneOf(HtmlParsing::kSvgIntegrationPoints))
    kind = Kind::SvgPoint;
  if (!svg && name.IsOneOf(HtmlParsing::kMathTextPoints)) kind = Kind::MathText;
  if (!svg && name.Is(HtmlParsing::kAnnotationXml)) kind = Kind::Annotation;
  elements_[count_++] = Element{name, kind, 0};
}

void ForeignElements::OpenHtml() noexcept {
  if (beyond_ == 0 && count_ != base_) ++elements_[count_ - 1].html;
}

void ForeignElements::BreakOut() noexcept {
  beyond_ = 0;
  while (count_ != base_) {
    const Element& current = elements_[count_ - 1];
    // An annotation-xml without open HTML is no stop and is popped like a plain element.
    if (current.html != 0 || current.kind == Kind::SvgPoint ||
        current.kind == Kind::MathText) {
      return;
    }
    --count_;
  }
}

bool ForeignElements::Close(const TagName& name) noexcept {
  if (beyond_ != 0) {
    --beyond_;
    return true;
  }
  for (std::size_t i = count_; i-- > base_;) {
    if (elements_[i].name.SameAs(name)) {
      // Drops the match and all above it: with svg, g and path open, an end tag of g leaves count_
      // at 1.
      count_ = i;
      return true;
    }
    // Below it lies an HTML element, or the HTML outside.
    if (i == base_ || elements_[i - 1].html != 0) return false;
  }
  return false;
}

void ForeignElements::CloseHtml() noexcept {
  // The test for zero keeps a stray end tag from driving the counter negative.
  if (beyond_ == 0 && count_ != base_ && elements_[count_ - 1].html != 0) {
    --elements_[count_ - 1].html;
  }
}

// A template opens only where HTML's rules read its tag, so never among the
// elements counted past kMostElements, which are all foreign.
std::size_t ForeignElements::Enter() noexcept {
  // The caller holds the outer floor, so nested templates must be left in reverse order.
  const std::size_t outerBase = base_;
  base_ = count_;
  return outerBase;
}

void ForeignElements::Leave(std::size_t outerBase) noexcept {
  count_ = base_;
  beyond_ = 0;
  base_ = outerBase;
}

}  // namespace tablelog::detail
