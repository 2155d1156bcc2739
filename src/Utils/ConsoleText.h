// Text from outside the game (a path, a value from the command line) as a console line quotes it.
#pragma once

#include <string>
#include <string_view>

// The text with every control byte (below 0x20, and 0x7f) written as \xNN, so that a name holding a newline or
// an escape sequence stays within its one console line and shows what it holds. Other bytes are kept.
std::string printableText(std::string_view text);
