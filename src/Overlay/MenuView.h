// The front end's screens as the overlay draws them: a centred panel with a title, lines of text, rows to choose
// from (buttons, switches, sliders, key bindings) and a line of keys. Filled by the front end each frame it shows
// one; the overlay draws it and tells which row the mouse chose or moved, nothing more.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct MenuRowView {
    std::string label;
    std::string value;      // the row's value as text ("1.25", "on", "W"), empty for a button
    bool selected = false;  // where the keyboard and the pad are
    bool warning = false;   // drawn in the warning colour (a key bound twice)
    bool slider = false;    // the value is a slider at fraction, 0 to 1, that the mouse may drag
    float fraction = 0.0f;
};

struct MenuView {
    std::string title;
    std::vector<std::string> lines;  // above the rows
    std::vector<MenuRowView> rows;
    std::vector<std::string> footer;  // below the rows: the keys of the screen, a note
    // The pointer for the mouse's part: where it is in the image's pixels and whether its button is down.
    float cursorX = -1.0f;
    float cursorY = -1.0f;
    bool mouseDown = false;
};

// What the mouse did to the menu in the frame drawn: a row clicked, a slider dragged to a fraction.
struct MenuAnswer {
    std::optional<std::size_t> clicked;
    std::optional<std::size_t> dragged;
    float fraction = 0.0f;
};
