#ifndef TABLELOG_TESTS_SUPPORT_SHOWN_TEXT_H_
#define TABLELOG_TESTS_SUPPORT_SHOWN_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace testsupport {

// The tests' own model of what an escaped log text shows for its bytes
// from 0x80 on, worked out from code points rather than from the byte
// ranges the library looks at.

// What a log's text shows for the bytes of `text` from `at`, a byte of
// 0x80 or more, and how many bytes that takes (`taken`): a well-formed
// character as it is, a C1 control (U+0080 to U+009F) as its code in
// brackets ("[U+0085]"), a noncharacter and each maximal subpart of an
// ill-formed sequence (the longest start of a well-formed one, else one
// byte) as U+FFFD.
std::string ShownNonAscii(std::string_view text, std::size_t at,
                          std::size_t& taken);

// `text` with every byte from 0x80 on shown as ShownNonAscii says, the
// others as they are.
std::string ShownUtf8(std::string_view text);

}  // namespace testsupport

#endif  // TABLELOG_TESTS_SUPPORT_SHOWN_TEXT_H_
