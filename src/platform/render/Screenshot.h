#pragma once
// PNG files of the screen: written from GL's bottom-up RGBA rows, read back the same way.
#include <string>
#include <vector>

namespace sky {

/// Writes RGBA pixels (bottom row first, as GL reads them) to a PNG file, opaque whatever their
/// alpha; false with a one-line reason in `error`.
bool WritePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
              std::string& error);
/// Reads a PNG file into RGBA pixels, bottom row first; false with a one-line reason in `error`.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgba, std::string& error);

}  // namespace sky
