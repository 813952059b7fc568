// SPDX-License-Identifier: Zlib
#include "png_out.h"

#include <png.h>

// Passes the picture's pixel buffer to libpng's simplified write interface and turns its result
// into a bool.
bool write_png(const std::string& path, const Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    static_assert(sizeof(Rgb) == 3, "pixels are packed RGB");
    // A row stride of 0 tells libpng that rows are tightly packed, as they are in pixels.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}
