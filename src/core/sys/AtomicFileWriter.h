#pragma once
// Writes a whole file so that readers see the old file or the new one, never
// a mix: the bytes go to a temporary file in the same folder, which then
// replaces the target.
#include <functional>
#include <string>
#include <string_view>

// Throws std::runtime_error with a UTF-8 message naming the file and the
// reason; on failure any existing file is untouched and no temporary is left.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes);

// Receives the file's bytes piece by piece, in order.
using TByteSink = std::function<void(std::string_view bytes)>;

// The same, for contents too large to hold twice: `produce` hands the bytes to
// the sink it is given. An exception from `produce` leaves the target as it
// was, removes the temporary and reaches the caller unchanged.
void WriteFileAtomically(const std::string& fileName, const std::function<void(const TByteSink&)>& produce);
