// Test support: the committed first frame of the standard settings, and the comparison every run of the game
// that draws it is held to.
#pragma once

#include "PpmImage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <iostream>

// Compares with the committed reference frame (under sourceDirectory), channel by channel with a tolerance for
// rounding.
inline void expectMatchesReferenceFrame(const PpmImage& frame, const std::filesystem::path& sourceDirectory)
{
    const PpmImage reference = readPpm(sourceDirectory / "tests/game/reference/first_frame.ppm");
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(frame.width, reference.width);
    ASSERT_EQ(frame.height, reference.height);
    constexpr int tolerance = 3;
    const ImageDifference difference = compareImages(frame, reference, tolerance);
    std::cout << "first frame against the reference: largest channel difference " << difference.maxChannelDifference
              << ", pixels over tolerance " << tolerance << ": " << difference.pixelsOverTolerance << " of "
              << frame.width * frame.height << "\n";
    // A few pixels on silhouette edges may round the other way on another rasteriser.
    EXPECT_LE(difference.pixelsOverTolerance, static_cast<std::size_t>(frame.width * frame.height / 1000));
}
