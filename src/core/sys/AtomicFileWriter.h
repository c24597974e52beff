#pragma once
// Saving a whole file.
//
// A regular file (or a new one) is written so that readers see the old file
// or the new one, never a mix: the bytes go to a temporary beside the final
// file, which then replaces it, keeping its permission bits and, where the
// process may, its owner and group. Where the file system allows, the
// temporary has no name until it is complete, so that a process ended
// half-way, even by SIGKILL, leaves nothing behind; elsewhere it is a hidden
// file from the start. A symbolic link is followed to its
// final file, and that file is what gets replaced; the link stays a link.
// The temporary is made, renamed and removed through its folder, so a folder
// renamed while the bytes are written keeps the new file and no temporary.
//
// An existing file that the process may not write is refused (EACCES), as a
// shell's > refuses it, even where the folder would let it be replaced. A
// writable file that the process cannot replace is written in place (then a
// failure half-way leaves it cut short, as any plain write would): one in a
// folder that takes no new file, and another user's file in a folder with
// the sticky bit (/tmp).
//
// The process's own descriptors by name (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, or a link to one of them) are written as they
// stand, whatever they are open on: a terminal, a pipe, a socket, a file
// opened for appending or one already deleted; they are left open. Anything
// else that exists under the name (a device such as /dev/null or a terminal,
// a FIFO) is opened and written directly; it is never replaced.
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

// The descriptor that a name such as /dev/stdout or /proc/self/fd/3 stands
// for in this process, or -1 for any other name. Links are not followed.
int OwnDescriptorNamed(std::string_view fileName) noexcept;

// Removes the temporary being written at this moment, if any. Safe to call
// from a signal handler, so that an interrupted run leaves nothing behind.
void RemoveUnfinishedTemporaryFile() noexcept;

// For tests: write through a temporary named from the start, as on a file
// system without unnamed files (true), or as usual (false).
void UseNamedTemporariesOnly(bool namedOnly) noexcept;

// Makes every signal that ends the process by default and can be caught
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, the real-time
// signals, ...) remove the unfinished temporary first, then end the process
// as the signal would have. Signals ignored when the process started stay
// ignored; SIGPIPE and SIGXFSZ are ignored, so that a reader gone away or a
// file grown past its size limit is a write error to report. Call once, at
// the start of main, before any thread starts.
void RemoveTemporaryOnFatalSignals();
