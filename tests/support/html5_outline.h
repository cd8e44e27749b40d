#ifndef TABLELOG_TESTS_SUPPORT_HTML5_OUTLINE_H_
#define TABLELOG_TESTS_SUPPORT_HTML5_OUTLINE_H_

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One element of a document as html5lib, which parses as today's browsers
// do, reads it: a "table" and its parent's tag, a "tr" and the tags of its
// cells ("th th"), an "a" and its href.
struct OutlineItem {
  std::string element;
  std::string detail;
};
using Outline = std::vector<OutlineItem>;

// Whether this build has a Python with html5lib (html5_outline.py); when
// not, `why` says so.
bool Html5libFound(std::string& why);
// True when the environment asks html5lib's parses to fail instead of
// skipping (TABLELOG_REQUIRE_HTML5LIB=1).
bool Html5libRequired();

// The outline of each file of `paths`, in their order; nullopt, with
// `errors` saying why, when they cannot be parsed.
std::optional<std::vector<Outline>> Html5Outlines(
    const std::vector<std::string>& paths, std::string& errors);

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_HTML5_OUTLINE_H_
