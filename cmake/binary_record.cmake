# Writes the record of a built module beside it, <module>.integrity.json: its
# size and SHA-256, which lib/native.js checks before it loads the module, so
# that a cut or damaged file is named and passed over instead of crashing the
# process that maps it.
#   cmake -DMODULE=<file> -P binary_record.cmake
file(SIZE "${MODULE}" size)
file(SHA256 "${MODULE}" sha256)
file(WRITE "${MODULE}.integrity.json.partial" "{\"size\": ${size}, \"sha256\": \"${sha256}\"}\n")
file(RENAME "${MODULE}.integrity.json.partial" "${MODULE}.integrity.json")
