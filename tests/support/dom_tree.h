#ifndef TABLELOG_TESTS_SUPPORT_DOM_TREE_H_
#define TABLELOG_TESTS_SUPPORT_DOM_TREE_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// One node of a document as a browser serialises it after parsing: an
// element (lower-case tag, attributes, children) or a text node (empty tag).
struct DomNode {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<DomNode> children;

  // The attribute's value, or nullopt when the element has none of the name.
  std::optional<std::string> Attribute(std::string_view name) const;
  // All text below this node, in document order.
  std::string TextContent() const;
  // Every element below this node with the tag, in document order.
  std::vector<const DomNode*> FindAll(std::string_view tagName) const;
  // The child elements, text nodes left out.
  std::vector<const DomNode*> Elements() const;
};

// Reads the serialised DOM that `chromium --dump-dom` prints: every element
// closed or void, attribute values in double quotes, & < > " and no-break
// spaces as entities. Returns the document as a root node with an empty tag,
// or nullopt when the text is not of that form.
std::optional<DomNode> ParseSerializedDom(std::string_view html);

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_DOM_TREE_H_
