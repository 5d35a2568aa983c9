# Writes the bytes of INPUT as the C++ array res::kMainIconIco into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from velmora.ico; do not edit.\n#include \"Resources.h\"\n\nnamespace res {\nconst unsigned char kMainIconIco[] = {${bytes}};\nconst std::size_t kMainIconIcoSize = ${size};\n}  // namespace res\n")
