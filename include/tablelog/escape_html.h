#ifndef TABLELOG_ESCAPE_HTML_H_
#define TABLELOG_ESCAPE_HTML_H_

#include <string>
#include <string_view>

#include "tablelog/export.h"

namespace tablelog {

// The log writes every text byte for byte, so callers may put markup in a
// cell. Text from an untrusted source goes through one of these first: they
// replace & < > " ' by &amp; &lt; &gt; &quot; &#39; (HTML 3.2 knows no
// &apos;) and copy every other byte unchanged, line feeds included. (A log
// opened with escapeTexts escapes its texts the same way and also writes each
// line break of a cell or caption as <BR>, of the title as a space.)

// Appends the escaped `text` to `out`. False, with `out` unchanged, when
// memory runs out; never throws.
TABLELOG_API bool AppendEscapedHtml(std::string_view text,
                                    std::string& out) noexcept;

// Returns the escaped `text`. Like any std::string operation, throws
// std::bad_alloc when memory runs out; use AppendEscapedHtml where nothing
// may throw.
TABLELOG_API std::string EscapeHtml(std::string_view text);

}  // namespace tablelog

#endif  // TABLELOG_ESCAPE_HTML_H_
