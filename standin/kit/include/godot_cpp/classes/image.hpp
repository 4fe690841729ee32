#pragma once

#include <cstdint>

#include "godot_cpp/classes/resource.hpp"

namespace godot {

class Image : public Resource {
    GDEXTENSION_CLASS(Image, Resource)

public:
    // A fixed underlying type: a script or a test may hand any number as a format, and reading it
    // back must be defined so that it can be refused.
    enum Format : int32_t {
        FORMAT_L8 = 0,
        FORMAT_LA8 = 1,
        FORMAT_R8 = 2,
        FORMAT_RG8 = 3,
        FORMAT_RGB8 = 4,
        FORMAT_RGBA8 = 5,
        FORMAT_RGBA4444 = 6,
        FORMAT_RGB565 = 7,
        FORMAT_RF = 8,
        FORMAT_RGF = 9,
        FORMAT_RGBF = 10,
        FORMAT_RGBAF = 11,
        FORMAT_RH = 12,
        FORMAT_RGH = 13,
        FORMAT_RGBH = 14,
        FORMAT_RGBAH = 15,
    };
    static constexpr int64_t MAX_WIDTH = int64_t(1) << 24;
    static constexpr int64_t MAX_PIXELS = int64_t(1) << 28;

    // Bytes of one pixel of an uncompressed format; 0 for a format the stand-in does not hold.
    static int64_t get_format_pixel_size(Format p_format);

    // An image of width x height pixels holding exactly the given bytes (width x height x pixel size).
    // Never a null Ref: a width or height of 0 or less, a too large size, mipmaps, a format without
    // a pixel size or a byte count that does not match give an empty image (0 x 0, FORMAT_L8), and
    // the error is reported through the engine.
    static Ref<Image> create_from_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Format p_format,
                                       const PackedByteArray& p_data);

    int32_t get_width() const { return width; }
    int32_t get_height() const { return height; }
    Format get_format() const { return format; }
    bool is_empty() const { return width == 0 || height == 0; }
    PackedByteArray get_data() const { return data; }
    const PackedByteArray& data_ref() const { return data; }

private:
    int32_t width = 0;
    int32_t height = 0;
    Format format = FORMAT_L8;
    PackedByteArray data;
};

}  // namespace godot

GODOT_KIT_ANNOUNCE_ENGINE_CLASS(Image)
