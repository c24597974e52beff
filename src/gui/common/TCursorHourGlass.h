#pragma once
// Shows the wait cursor for as long as the object lives, on every way out.
class TCursorHourGlass {
public:
    TCursorHourGlass();
    ~TCursorHourGlass();
    TCursorHourGlass(const TCursorHourGlass&) = delete;
    TCursorHourGlass& operator=(const TCursorHourGlass&) = delete;
};
