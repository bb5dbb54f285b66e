// bmpdump FILE...
// Decodes each file with our BMP decoder and writes its pixels in the form of bmpdump.h, for
// comparison with bmpref, which asks the platform's DIB engine under Wine.
#include "bmpdump.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zorbelin/core/bmp.h"

using zorbelin::core::BmpError;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bmpdump FILE...\n");
        return 2;
    }
    for (int a = 1; a < argc; ++a) {
        std::string out = bmpdump::Header(argv[a]);
        std::ifstream file(argv[a], std::ios::binary);
        if (!file) {
            out += bmpdump::Error("unreadable", "cannot open the file");
        } else {
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                                  std::istreambuf_iterator<char>());
            const auto result = zorbelin::core::DecodeBmp(bytes.data(), bytes.size());
            if (result.error != BmpError::None) {
                const char* kind =
                    result.error == BmpError::ReadError ? "read-error" : "invalid-picture";
                out += bmpdump::Error(kind, result.detail);
            } else {
                const auto& image = result.image;
                out += bmpdump::Pixels(image.width, image.height,
                                       [&](int x, int y) { return image.pixel(x, y); });
            }
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return 0;
}
