# Writes OUTPUT, a C++ file holding the bytes of INPUT as kPreviewPage.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Made from page.html at build time.\n#include \"preview/page.h\"\n\nnamespace kv::preview {\n\nconst char kPreviewPage[] = {\n${bytes}0};\nconst size_t kPreviewPageSize = ${size};\n\n}  // namespace kv::preview\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
