// Reads a model file (the handgun's OBJ) into one GeometryData per mesh.
#pragma once

#include "GeometryData.h"

#include <cstddef>
#include <string>
#include <vector>

// One record per mesh of the file, in the file's mesh order; the path is used as given (already resolved).
// Meshes without texture coordinates get uvs (1, 1); lightmapUvs is (1, 1) once per index.
// A file that cannot be read or parsed is fatal ("Could not import mesh from \"<path>\"").
std::vector<GeometryData> importModelGeometry(const std::string& path);

// The same from a model file's bytes already in memory; formatHint is the file extension without the dot
// ("obj"). Files the model refers to (materials) are treated as missing. A model that cannot be parsed is fatal
// ("Could not import mesh from memory").
std::vector<GeometryData> importModelGeometryFromMemory(const void* data, std::size_t size, const char* formatHint);
