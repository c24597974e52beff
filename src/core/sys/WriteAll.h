#pragma once
// Writing a whole buffer to a file descriptor.
#include <string_view>

// Writes every byte, going on after short writes and interrupted calls.
// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);
