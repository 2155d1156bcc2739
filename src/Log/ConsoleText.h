// Text from outside the game (a path, a settings value, a name from the command line or a device) as a console
// line quotes it: the one escaping of every such text, so that each console line stays one line of printable
// text.
#pragma once

#include <string>
#include <string_view>

// How much of the text is kept as it stands.
enum class PrintableBytes {
    utf8,   // printable UTF-8 is kept (a name in any script stays readable)
    ascii,  // only printable ASCII but the backslash is kept (script text quoted in an error)
};

// The text with every byte that would not show as itself written as \xNN: control bytes (below 0x20, and 0x7f),
// the C1 controls of UTF-8 (U+0080 to U+009F, which some terminals obey as escape sequences) and every byte of
// invalid UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate, a code beyond U+10FFFF).
// A name holding a newline or an escape sequence thus stays within its one console line and shows what it holds.
// With PrintableBytes::ascii every byte from 0x80 up and the backslash are written as \xNN as well.
std::string printableText(std::string_view text, PrintableBytes keep = PrintableBytes::utf8);
