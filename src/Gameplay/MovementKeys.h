// The six movement keys as the input callbacks record them: 1 while held, 0 otherwise.
#pragma once

#include <cstdint>

struct MovementKeys {
    uint8_t w = 0;
    uint8_t s = 0;
    uint8_t d = 0;
    uint8_t a = 0;
    uint8_t space = 0;
    uint8_t leftControl = 0;
};
static_assert(sizeof(MovementKeys) == 6);
