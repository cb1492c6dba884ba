# Turns a binary file into a C++ source with one byte array, so the fonts travel
# inside the binary and the game never has to find a data folder at run time.
# Called with -DINPUT=... -DOUTPUT=... -DSYMBOL=...
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "#include <cstddef>\n#include <cstdint>\nnamespace bkt::embedded {\n"
  "extern const std::uint8_t ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}_size;\n"
  "const std::uint8_t ${SYMBOL}[] = {${bytes}};\n"
  "const std::size_t ${SYMBOL}_size = sizeof(${SYMBOL});\n}\n")
