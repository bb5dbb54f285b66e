#include "png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace zcheck {

namespace {

// The encoder hands over the whole file in one piece; we write it with our own file stream so
// that paths are treated the same way as everywhere else in the tool.
void Append(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<char>*>(context);
    const char* p = static_cast<const char*>(data);
    bytes->insert(bytes->end(), p, p + size);
}

// The encoder counts bytes in int: a filtered picture must stay below 2 GiB.
bool FitsEncoder(int width, int height, int channels) {
    const std::int64_t row = std::int64_t{width} * channels + 1;
    return width > 0 && height > 0 && row * height < (std::int64_t{1} << 31) - 1;
}

// The system's reason when writing fails.
bool Save(const std::string& path, const std::vector<char>& bytes, std::string& why) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
    const int error = errno;
    if (std::fclose(f) != 0 || !written) {
        why = std::strerror(written ? errno : error);
        return false;
    }
    return true;
}

}  // namespace

bool WritePngRgb(const std::string& path, const zorbelin::core::Image& image, std::string& why) {
    if (image.empty() || !FitsEncoder(image.width, image.height, 3)) {
        why = "the picture is too large for a PNG file";
        return false;
    }
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (const std::uint32_t p : image.pixels) {
        rgb.push_back(static_cast<std::uint8_t>(p >> 16));
        rgb.push_back(static_cast<std::uint8_t>(p >> 8));
        rgb.push_back(static_cast<std::uint8_t>(p));
    }
    std::vector<char> bytes;
    if (!stbi_write_png_to_func(Append, &bytes, image.width, image.height, 3, rgb.data(),
                                image.width * 3)) {
        why = "the PNG encoder failed";
        return false;
    }
    return Save(path, bytes, why);
}

bool WritePngGray(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& levels, std::string& why) {
    if (!FitsEncoder(width, height, 1)) {
        why = "the picture is too large for a PNG file";
        return false;
    }
    std::vector<char> bytes;
    if (!stbi_write_png_to_func(Append, &bytes, width, height, 1, levels.data(), width)) {
        why = "the PNG encoder failed";
        return false;
    }
    return Save(path, bytes, why);
}

}  // namespace zcheck
