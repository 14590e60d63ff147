// PNG files of host pictures, written without a compression library: the image data is a
// zlib stream of stored (uncompressed) deflate blocks, which every PNG reader accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a W x H picture of 32-bit host pixels (blue, green, red, unused), bottom-up with rows
// 4 x W apart, as an 8-bit RGB PNG, top row first. The file is written under a temporary name
// beside `path` and renamed when whole, so a full disk never leaves a cut-short PNG. False,
// with the system's reason in `why`, when it cannot be written.
bool WriteHostPicturePng(const std::string& path, const uint8_t* pixels, int32_t width,
                         int32_t height, std::string* why);

// The PNG file's bytes, for the same picture.
std::vector<uint8_t> EncodeHostPicturePng(const uint8_t* pixels, int32_t width, int32_t height);
