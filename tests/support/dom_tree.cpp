/*
 * Turns serialised HTML into a tree of DomNode values and answers queries on it.
 * ParseSerializedDom moves a Reader through the text and keeps a stack of open elements: a start
 * tag pushes, its end tag pops, and text goes to the element on top. Markup that does not nest
 * exactly is refused, not repaired as a browser would. Names and text are copied out of the input,
 * so the tree does not need it afterwards. The queries return pointers into the tree, which must
 * outlive them and stay unchanged.
 */
#include "dom_tree.h"

#include <algorithm>
#include <cctype>

namespace testsupport {

namespace {

// These elements have no end tag. Were "br" pushed on the parser's stack, the next end tag would
// not match it and the parse would fail.
bool IsVoidElement(std::string_view tag) {
  static const std::string_view kVoid[] = {
      "area",  "base", "br",   "col",   "embed",  "hr",    "img",
      "input", "link", "meta", "param", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' ||
         c == '_';
}

// Decodes in a single pass, so the result of one replacement is not decoded again: "&amp;lt;"
// becomes "&lt;", not "<". An entity outside the table is copied unchanged.
std::string DecodeEntities(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&amp;", "&"},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&nbsp;", "\xC2\xA0"}};
  std::string decoded;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, byte] : kEntities) {
      if (text.substr(i, entity.size()) == entity) {
        decoded += byte;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) decoded += text[i++];
  }
  return decoded;
}

// A cursor over the serialised text.
class Reader {
 public:
  explicit Reader(std::string_view html) : html(html) {}

  bool AtEnd() const { return position >= html.size(); }
  bool LooksAt(std::string_view prefix) const {
    // Near the end substr returns fewer characters, which then compare unequal, so no length check
    // is needed.
    return html.substr(position, prefix.size()) == prefix;
  }
  bool Skip(std::string_view prefix) {
    if (!LooksAt(prefix)) return false;
    position += prefix.size();
    return true;
  }
  void SkipSpaces() {
    while (!AtEnd() && std::isspace(static_cast<unsigned char>(html[position])))
      ++position;
  }
  // Everything up to `end`, which is consumed; false when `end` is missing.
  bool ReadUntil(std::string_view end, std::string_view& read) {
    const std::size_t found = html.find(end, position);
    // A miss leaves both `position` and `read` as they were.
    if (found == std::string_view::npos) return false;
    read = html.substr(position, found - position);
    position = found + end.size();
    return true;
  }
  std::string_view ReadName() {
    const std::size_t start = position;
    while (!AtEnd() && IsNameChar(html[position])) ++position;
    return html.substr(start, position - start);
  }
  std::string_view ReadText() {
    const std::size_t start = position;
    while (!AtEnd() && html[position] != '<') ++position;
    return html.substr(start, position - start);
  }

 private:
  std::string_view html;
  std::size_t position = 0;
};

// Reads the rest of a start tag after its name; false when it is malformed.
bool ReadAttributes(Reader& reader, DomNode& element) {
  for (;;) {
    reader.SkipSpaces();
    if (reader.Skip(">")) return true;
    const std::string_view name = reader.ReadName();
    if (name.empty()) return false;
    std::string_view value;
    // An attribute without a value, as in "<input disabled>", is kept with an empty one. An
    // unquoted value such as a=b fails on the next turn, where "=" yields an empty name.
    if (reader.Skip("=\"") && !reader.ReadUntil("\"", value)) return false;
    element.attributes.emplace_back(std::string(name), DecodeEntities(value));
  }
}

}  // namespace

std::optional<std::string> DomNode::Attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string DomNode::TextContent() const {
  // The parser gives text to text nodes only and children to elements only, so one formula serves
  // both kinds.
  std::string content = text;
  for (const DomNode& child : children) content += child.TextContent();
  return content;
}

std::vector<const DomNode*> DomNode::FindAll(std::string_view tagName) const {
  std::vector<const DomNode*> found;
  for (const DomNode& child : children) {
    // Adding the child before its own descendants is what gives document order.
    if (child.tag == tagName) found.push_back(&child);
    const std::vector<const DomNode*> below = child.FindAll(tagName);
    found.insert(found.end(), below.begin(), below.end());
  }
  return found;
}

std::vector<const DomNode*> DomNode::Elements() const {
  std::vector<const DomNode*> elements;
  for (const DomNode& child : children) {
    if (!child.tag.empty()) elements.push_back(&child);
  }
  return elements;
}

std::optional<DomNode> ParseSerializedDom(std::string_view html) {
  DomNode root;
  // The open elements; each points into its parent's children, which do not
  // move while the element is open.
  std::vector<DomNode*> open{&root};
  Reader reader(html);
  std::string_view skipped;
  while (!reader.AtEnd()) {
    DomNode& parent = *open.back();
    // The longer prefixes must be tried first. If "<!" came before "<!--", a comment holding ">"
    // would end too early.
    if (reader.Skip("<!--")) {
      if (!reader.ReadUntil("-->", skipped)) return std::nullopt;
    } else if (reader.Skip("<!")) {
      if (!reader.ReadUntil(">", skipped)) return std::nullopt;
    } else if (reader.Skip("</")) {
      // The size check protects the root: its tag is empty, so "</>" would otherwise match it and
      // pop it.
      if (open.size() == 1 || reader.ReadName() != parent.tag ||
          !reader.Skip(">")) {
        return std::nullopt;
      }
      open.pop_back();
    } else if (reader.Skip("<")) {
      // Growing this vector may move earlier siblings, but those are already closed, so no pointer
      // in `open` refers to them.
      DomNode& element = parent.children.emplace_back();
      element.tag = std::string(reader.ReadName());
      if (element.tag.empty() || !ReadAttributes(reader, element)) {
        return std::nullopt;
      }
      // "<" and "&" are literal in these elements, so everything up to the end tag becomes one
      // undecoded text child. The element is complete at once and never enters `open`.
      if (element.tag == "script" || element.tag == "style") {
        std::string_view raw;
        if (!reader.ReadUntil("</" + element.tag + ">", raw)) {
          return std::nullopt;
        }
        element.children.push_back(DomNode{{}, {}, std::string(raw), {}});
      } else if (!IsVoidElement(element.tag)) {
        open.push_back(&element);
      }
    } else {
      // The next character is not "<" here, so ReadText takes at least one and the loop moves on.
      parent.children.push_back(
          DomNode{{}, {}, DecodeEntities(reader.ReadText()), {}});
    }
  }
  // More than the root left means some element was never closed.
  if (open.size() != 1) return std::nullopt;
  return root;
}

}  // namespace testsupport
