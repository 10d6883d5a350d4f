/* The one translation unit that holds stb's picture readers and writers. */
#include <stdlib.h>
#include <string.h>

/* Zeroed memory for the reader: on a damaged stream it can copy bytes it never wrote, which
   should then be zeros every time rather than whatever the heap held. */
static void* kv_stbi_realloc(void* p, size_t old_size, size_t new_size) {
    unsigned char* q = (unsigned char*)realloc(p, new_size);
    if (q != NULL && new_size > old_size) memset(q + old_size, 0, new_size - old_size);
    return q;
}
#define STBI_MALLOC(size) calloc(1, (size))
#define STBI_REALLOC_SIZED(p, old_size, new_size) kv_stbi_realloc((p), (old_size), (new_size))
#define STBI_FREE(p) free(p)

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include "stb_image.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"
