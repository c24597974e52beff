#pragma once
// Writes a whole file so that readers see the old file or the new one, never
// a mix: the bytes go to a temporary file in the same folder, which then
// replaces the target.
#include <string>
#include <string_view>

// Throws std::runtime_error with a UTF-8 message naming the file and the
// reason; on failure any existing file is untouched and no temporary is left.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes);
