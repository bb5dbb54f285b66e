// The implementation of stb's PNG writer (public domain, Debian's libstb-dev). Third-party code:
// built here once, with our warnings off for this file only.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
