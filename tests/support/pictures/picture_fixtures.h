#pragma once
// Pictures the picture tests put where the service reads them: ordinary JPEG and PNG files made with
// the real encoders, and pictures of any size that cost the test almost nothing to make (their files
// stay small however many pixels they declare, so they are what a device or a share can hold to
// make a decoder allocate and work). The writers create the parent folders and throw when they
// cannot write.
#include <filesystem>
#include <string>

namespace testsupport {

// A baseline RGB JPEG of width x height pixels at `quality`, with noise drawn from `seed`, so that
// pictures of one size differ and do not shrink to nothing when compressed again.
void writeJpeg(const std::filesystem::path& path, unsigned width, unsigned height, unsigned seed = 0, int quality = 95);

// An RGBA PNG of width x height pixels.
void writePng(const std::filesystem::path& path, unsigned width, unsigned height);

// A valid progressive JPEG of width x height pixels, `components` (1 or 3) at full resolution,
// every block a flat grey: each scan is a DC scan of one bit per block, repeated `scans` times.
// About width x height x components / 512 bytes per scan; decoding it keeps every coefficient
// (2 bytes per pixel and component).
std::string progressiveJpeg(unsigned width, unsigned height, int components = 3, int scans = 1);

// A valid 1-bit greyscale PNG of width x height black pixels (Adam7-interlaced when asked), written
// row by row: a 10000 x 10000 one takes about 12 KB.
void writeBilevelPng(const std::filesystem::path& path, unsigned width, unsigned height, bool interlaced = false);

}  // namespace testsupport
