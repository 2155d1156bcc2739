// Command-line tool that regenerates the committed textures (and, on request, the fuzzing seed corpus).
#include "GameTextures.h"

#include <cstdio>
#include <string>

// Usage: texture_generator <textures directory> [<seed corpus directory>]
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::printf("usage: %s <assets/textures directory> [<fuzz seed corpus directory>]\n", argv[0]);
        return 2;
    }
    const auto textures = texgen::generateGameTextures();
    if (!texgen::writeGeneratedFiles(textures, argv[1])) {
        std::printf("could not write the textures into %s\n", argv[1]);
        return 1;
    }
    std::printf("wrote %zu textures into %s\n", textures.size(), argv[1]);
    if (argc == 3) {
        const auto seeds = texgen::generateFuzzSeeds();
        if (!texgen::writeGeneratedFiles(seeds, argv[2])) {
            std::printf("could not write the seed corpus into %s\n", argv[2]);
            return 1;
        }
        std::printf("wrote %zu seed files into %s\n", seeds.size(), argv[2]);
    }
    return 0;
}
