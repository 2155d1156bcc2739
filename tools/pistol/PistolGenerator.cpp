// Writes the handgun model files: pistol_generator [output directory, default assets/models].
#include "PistolModel.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const std::string directory = argc > 1 ? argv[1] : "assets/models";
    if (!writePistolModel(directory)) {
        std::printf("Could not write the handgun model into \"%s\"\n", directory.c_str());
        return 1;
    }
    std::printf("Wrote %s/pistol.obj and %s/pistol.mtl\n", directory.c_str(), directory.c_str());
    return 0;
}
