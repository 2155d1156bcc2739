// Reads a model file (the handgun's OBJ) into one GeometryData per mesh.
#pragma once

#include "GeometryData.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One record per mesh of the file, in the file's mesh order; the path is used as given (already resolved).
// Meshes without texture coordinates get uvs (1, 1); lightmapUvs is (1, 1) once per index.
// A file that cannot be read or parsed is fatal ("Could not import mesh from \"<path>\"").
std::vector<GeometryData> importModelGeometry(const std::string& path);

// importModelGeometry in two steps, so that the reading can run beside other work: readModelQuietly does all of
// it but the console lines and the fatal end (it may run on any thread); finishModelImport then writes the same
// lines, and ends the game the same way, as importModelGeometry would have at that point.
struct PreparedModel {
    std::string path;
    bool fileFound = false;
    bool parsed = false;
    std::vector<GeometryData> meshes;
    std::vector<std::pair<unsigned, unsigned>> meshCounts;  // vertices and faces of each mesh
};
PreparedModel readModelQuietly(const std::string& path);
std::vector<GeometryData> finishModelImport(PreparedModel model);

// The same from a model file's bytes already in memory; formatHint is the file extension without the dot
// ("obj"). Files the model refers to (materials) are treated as missing. A model that cannot be parsed is fatal
// ("Could not import mesh from memory").
std::vector<GeometryData> importModelGeometryFromMemory(const void* data, std::size_t size, const char* formatHint);
