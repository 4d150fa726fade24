// An image as RGBA pixels: four bytes a pixel (red, green, blue, alpha, not premultiplied), row after
// row from the top. The default window icon is one, generated when the program is built
// (tools/draw_icons.cpp). Pure values, any thread.
#pragma once

#include <cstdint>
#include <span>

namespace platform::webview {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> pixels;  // width * height * 4 bytes
};

} // namespace platform::webview
