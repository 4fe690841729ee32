/*
 * Builds an image from raw pixel bytes and gives the byte size of each pixel format.
 * create_from_data checks size, mipmaps, format and byte count in that order, reports the first
 * failure through internal::report_error, and copies the fields in only when every check passes.
 */
#include "godot_cpp/classes/image.hpp"

#include <string>

#include "internal.hpp"

namespace godot {

// Bytes per pixel of each listed format; any other format gets 0.
int64_t Image::get_format_pixel_size(Format p_format) {
    switch (p_format) {
        case FORMAT_L8:
        case FORMAT_R8: return 1;
        case FORMAT_LA8:
        case FORMAT_RG8:
        case FORMAT_RGBA4444:
        case FORMAT_RGB565:
        case FORMAT_RH: return 2;
        case FORMAT_RGB8: return 3;
        case FORMAT_RGBA8:
        case FORMAT_RF:
        case FORMAT_RGH: return 4;
        case FORMAT_RGBH: return 6;
        case FORMAT_RGF:
        case FORMAT_RGBAH: return 8;
        case FORMAT_RGBF: return 12;
        case FORMAT_RGBAF: return 16;
    }
    // A size of 0 is what create_from_data takes as an unknown format.
    return 0;
}

Ref<Image> Image::create_from_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Format p_format,
                                   const PackedByteArray& p_data) {
    // As the engine: the answer is always an image; one that cannot be made is left empty and the
    // reason goes to the engine's error output.
    Ref<Image> image(memnew(Image));
    const char* where = "Image::create_from_data";
    // The size is looked up before any check, but a 0 is only rejected after the size and mipmap
    // checks, so those errors are reported first.
    const int64_t pixel = get_format_pixel_size(p_format);
    if (p_width <= 0 || p_height <= 0) {
        internal::report_error(("image size " + std::to_string(p_width) + " x " + std::to_string(p_height) +
                                " pixels: both must be greater than 0")
                                   .c_str(),
                               where);
    } else if (p_width > MAX_WIDTH || p_height > MAX_WIDTH || int64_t(p_width) * p_height > MAX_PIXELS) {
        internal::report_error("image size out of range", where);
    } else if (p_use_mipmaps) {
        internal::report_error("mipmaps are not supported", where);
    } else if (pixel == 0) {
        internal::report_error("unknown image format", where);
    } else if (const int64_t expected = int64_t(p_width) * p_height * pixel; p_data.size() != expected) {
        internal::report_error(("expected " + std::to_string(expected) + " bytes of image data, got " +
                                std::to_string(p_data.size()))
                                   .c_str(),
                               where);
    } else {
        // On every failed branch the returned image keeps its default empty fields.
        image->width = p_width;
        image->height = p_height;
        image->format = p_format;
        image->data = p_data;
    }
    return image;
}

}  // namespace godot
