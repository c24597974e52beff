#pragma once
// Why TCsv::Load gave no table, as a typed reason; the front ends put it
// into words.
#include <cstdint>

enum class TCsvLoadError : std::uint8_t {
    None,
    AlreadyLoaded,  // the object holds a table already
    NotFound,  // nothing at that path (or an empty path)
    IsFolder,
    NoPermission,
    NotRegularFile,  // a pipe, device or socket where only regular files are read
    TooLarge,  // 4 GiB - 1 bytes or more
    ReadError,  // opening or reading failed otherwise
    Cancelled,  // the progress hook asked to stop
};

struct TCsvLoadResult {
    TCsvLoadError Error = TCsvLoadError::None;
    // The system's error number behind NotFound, IsFolder, NoPermission and
    // ReadError; 0 where the reader itself decided.
    int SystemError = 0;

    explicit operator bool() const { return Error == TCsvLoadError::None; }
};
