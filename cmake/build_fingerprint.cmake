# Writes OUTPUT, a header with a 64-bit fingerprint of the files in SOURCES (a
# list separated by '|'): the game's code, so that online play refuses a
# machine whose game could run differently.
string(REPLACE "|" ";" files "${SOURCES}")
list(SORT files)
set(all "")
foreach(file ${files})
  file(SHA256 "${file}" hash)
  get_filename_component(name "${file}" NAME)
  string(APPEND all "${name}:${hash};")
endforeach()
string(SHA256 total "${all}")
string(SUBSTRING "${total}" 0 16 fingerprint)
file(WRITE "${OUTPUT}.new"
  "#pragma once\n// Made by cmake/build_fingerprint.cmake from the game's sources.\n"
  "#include <cstdint>\n\nnamespace bkt {\n"
  "inline constexpr std::uint64_t build_fingerprint = 0x${fingerprint}ULL;\n}  // namespace bkt\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
