// Our low-poly handgun, written as a Wavefront OBJ with its material file.
#pragma once

#include <string>

// Text of "pistol.obj": objects slide, frame (with grip, trigger guard and trigger) and barrel, in this
// order; about 3 units long, muzzle towards -z, y up; flat normals except the round barrel.
std::string pistolObjText();

// Text of "pistol.mtl": one material per object.
std::string pistolMtlText();

// Writes "pistol.obj" and "pistol.mtl" into an existing directory; false when a file cannot be written.
bool writePistolModel(const std::string& directory);
