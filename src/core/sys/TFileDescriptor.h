#pragma once
// An open file descriptor that is closed on every way out.

class TFileDescriptor {
public:
    TFileDescriptor() = default;
    // Takes ownership; a negative value holds nothing.
    explicit TFileDescriptor(int fd) noexcept : fd(fd) { }
    // Closes, ignoring the result; call Close() where it matters.
    ~TFileDescriptor();
    TFileDescriptor(TFileDescriptor&& other) noexcept;
    TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return fd; }
    bool IsOpen() const { return fd >= 0; }
    // Closes now: 0, or the errno of close() (a delayed write error).
    int Close();

private:
    int fd = -1;
};
