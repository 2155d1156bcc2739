// Text from outside the game as a console line quotes it.
#include "ConsoleText.h"

#include <cstddef>

namespace {

// Rewrites the text in one forward pass: what shows as itself is copied, and each other byte
// becomes four ASCII characters. printableText handles plain ASCII itself and, when UTF-8 is kept,
// asks printableSequenceLength about the rest.
void appendEscape(std::string& out, unsigned char byte)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xf]);
}

// The length of the well-formed, printable UTF-8 sequence at the start of text (2 to 4 bytes), or 0 when its
// first byte does not start one.
std::size_t printableSequenceLength(std::string_view text)
{
    // The cast matters where char is signed: a lead byte would compare as negative and match no
    // range. The caller must pass at least one byte.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    // 0xc0 and 0xc1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3fu);
    }
    // Rejects overlong forms: e0 80 af decodes to 0x2f, below the 0x800 that three bytes must
    // reach.
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    if (code <= 0x9f) return 0;  // a C1 control
    return length;
}

}  // namespace

std::string printableText(std::string_view text, PrintableBytes keep)
{
    std::string printable;
    printable.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f && (keep == PrintableBytes::utf8 || byte != '\\')) {
            printable.push_back(text[i]);
            ++i;
            continue;
        }
        const std::size_t length = keep == PrintableBytes::utf8 ? printableSequenceLength(text.substr(i)) : 0;
        if (length == 0) {
            appendEscape(printable, byte);
            // Only one byte is passed over, so in e2 41 the A after the broken lead is still kept.
            ++i;
        } else {
            printable.append(text.substr(i, length));
            i += length;
        }
    }
    return printable;
}
