// Command-line tool that regenerates the committed sound effects.
#include "GameSounds.h"

#include <cstdio>

// Usage: sound_generator <assets/sounds directory>
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: %s <assets/sounds directory>\n", argv[0]);
        return 2;
    }
    const auto sounds = soundgen::generateGameSounds();
    if (!soundgen::writeGeneratedSounds(sounds, argv[1])) return 1;
    std::printf("wrote %zu sounds into %s\n", sounds.size(), argv[1]);
    return 0;
}
