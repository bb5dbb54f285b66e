// stb_image, the decode benchmark's reference (Debian's libstb-dev).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb_image.h>
