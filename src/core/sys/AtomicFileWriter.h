#pragma once
// Saving a whole file.
//
// A regular file (or a new one) is written so that readers see the old file
// or the new one, never a mix: the bytes go to a hidden temporary beside the
// final file, which then replaces it, keeping its permission bits and, where
// the process may, its owner and group. A symbolic link is followed to its
// final file, and that file is what gets replaced; the link stays a link.
// When the folder lets no temporary be made but the existing file itself is
// writable, the file is written in place (then a failure half-way leaves it
// cut short, as any plain write would).
//
// Anything else that exists under the name (a device such as /dev/null or a
// terminal, a FIFO, /dev/stdout) is opened and written directly; it is never
// replaced.
#include <functional>
#include <string>
#include <string_view>

// Throws EFileSaveError naming the file and the reason; on failure a file
// that was to be replaced is untouched and no temporary is left.
void WriteFileAtomically(const std::string& fileName, std::string_view bytes);

// Receives the file's bytes piece by piece, in order.
using TByteSink = std::function<void(std::string_view bytes)>;

// The same, for contents too large to hold twice: `produce` hands the bytes to
// the sink it is given. An exception from `produce` leaves the target as it
// was, removes the temporary and reaches the caller unchanged.
void WriteFileAtomically(const std::string& fileName, const std::function<void(const TByteSink&)>& produce);

// Removes the temporary being written at this moment, if any. Safe to call
// from a signal handler, so that an interrupted run leaves nothing behind.
void RemoveUnfinishedTemporaryFile() noexcept;
