// Text from outside the game as a console line quotes it.
#include "ConsoleText.h"

std::string printableText(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string printable;
    printable.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            printable.push_back(c);
        } else {
            printable += "\\x";
            printable.push_back(digits[byte >> 4]);
            printable.push_back(digits[byte & 0xf]);
        }
    }
    return printable;
}
