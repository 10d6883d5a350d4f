/* stb_image_write, kept only as the baseline the PNG writer's benchmark measures against. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"
