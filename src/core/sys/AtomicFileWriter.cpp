#include "sys/AtomicFileWriter.h"

#include "sys/EFileSaveError.h"
#include "sys/TFileDescriptor.h"
#include "sys/WriteAll.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void Fail(const std::string& fileName, int error)
{
    throw EFileSaveError(fileName, error);
}

// A failed system call, carried out of the producer's sink.
struct TSystemFailure {
    int error;
};

// The process's file mode creation mask, read without changing it (umask()
// would set it for a moment for every thread).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

std::string FolderOf(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at, by name; the name itself when
// it is no link. The end need not exist (a dangling link names the file to
// create, as open() would create it).
std::string FollowLinks(std::string fileName)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st { };
        if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return fileName;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(fileName.c_str(), target.data(), target.size());
        if (length < 0)
            return fileName;
        target.resize(static_cast<std::size_t>(length));
        const std::size_t slash = fileName.rfind('/');
        fileName =
            target.starts_with('/') || slash == std::string::npos ? target : fileName.substr(0, slash + 1) + target;
    }
    throw TSystemFailure{ELOOP};
}

// The temporary sits beside the target, hidden, named after it; long names are
// cut so that the suffix still fits into one path component.
std::string TemporaryTemplate(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (base.size() > 200)
        base.resize(200);
    const std::string prefix = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
    return prefix + "." + base + ".XXXXXX";
}

// The temporary being written, for a signal handler to remove. One writer at
// a time claims the slot; the others go without.
char gPendingName[PATH_MAX + 1];
std::atomic<bool> gSlotTaken{false};
std::atomic<bool> gPending{false};

// Holds back every signal of the calling thread for its lifetime.
class TSignalsHeld {
public:
    TSignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &previous);
    }
    ~TSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t previous;
};

class TPendingTemporary {
public:
    explicit TPendingTemporary(const std::string& name)
    {
        bool expected = false;
        if (name.size() < sizeof gPendingName && gSlotTaken.compare_exchange_strong(expected, true)) {
            std::memcpy(gPendingName, name.c_str(), name.size() + 1);
            gPending.store(true);
            claimed = true;
        }
    }
    ~TPendingTemporary()
    {
        if (claimed) {
            gPending.store(false);
            gSlotTaken.store(false);
        }
    }
    TPendingTemporary(const TPendingTemporary&) = delete;
    TPendingTemporary& operator=(const TPendingTemporary&) = delete;

private:
    bool claimed = false;
};

// Hands the producer's bytes to `fd`; a failed write leaves as TSystemFailure.
void Produce(int fd, const std::function<void(const TByteSink&)>& produce)
{
    produce([fd](std::string_view piece) {
        if (const int error = WriteAll(fd, piece); error != 0)
            throw TSystemFailure{error};
    });
}

// Writes into an open file: a device, a FIFO, or a regular file in place.
void WriteDirectly(TFileDescriptor file, bool regular, const std::function<void(const TByteSink&)>& produce)
{
    Produce(file.Get(), produce);
    if (regular && ::fsync(file.Get()) != 0)
        throw TSystemFailure{errno};
    if (const int error = file.Close(); error != 0)
        throw TSystemFailure{error};
}

// Writes a temporary beside `target` and renames it over the target. False,
// with nothing written, when no temporary can be made there.
bool WriteReplacing(const std::string& target, const struct stat* existing,
                    const std::function<void(const TByteSink&)>& produce)
{
    std::string tempName = TemporaryTemplate(target);
    // The temporary is made and claimed with signals held back, so that a
    // handler that removes it never runs between the two.
    std::optional<TPendingTemporary> pending;
    TFileDescriptor file;
    {
        const TSignalsHeld held;
        file = TFileDescriptor(::mkostemp(tempName.data(), O_CLOEXEC));
        const int error = errno;
        if (file.IsOpen())
            pending.emplace(tempName);
        errno = error;
    }
    if (!file.IsOpen()) {
        if (existing && (errno == EACCES || errno == EPERM || errno == EROFS))
            return false;
        throw TSystemFailure{errno};
    }
    try {
        mode_t mode = 0666 & ~CurrentUmask();
        if (existing) {
            mode = existing->st_mode & 07777;
            // Another user's or group's file stays theirs where the process may say so.
            if ((existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
                ::fchown(file.Get(), existing->st_uid, existing->st_gid) != 0) {
                // Not allowed: the new file belongs to this process's user.
            }
        }
        if (::fchmod(file.Get(), mode) != 0)
            throw TSystemFailure{errno};
        Produce(file.Get(), produce);
        if (::fsync(file.Get()) != 0)
            throw TSystemFailure{errno};
        if (const int error = file.Close(); error != 0)
            throw TSystemFailure{error};
        if (::rename(tempName.c_str(), target.c_str()) != 0)
            throw TSystemFailure{errno};
    } catch (...) {
        ::unlink(tempName.c_str());
        throw;
    }

    // Make the new name itself durable; the file is in place either way.
    const TFileDescriptor folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen())
        ::fsync(folder.Get());
    return true;
}

}  // namespace

void WriteFileAtomically(const std::string& fileName, std::string_view bytes)
{
    WriteFileAtomically(fileName, [bytes](const TByteSink& sink) { sink(bytes); });
}

void WriteFileAtomically(const std::string& fileName, const std::function<void(const TByteSink&)>& produce)
{
    if (fileName.empty())
        Fail(fileName, ENOENT);
    if (fileName.back() == '/')
        Fail(fileName, EISDIR);

    try {
        struct stat st { };
        const bool exists = ::stat(fileName.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode))
            throw TSystemFailure{EISDIR};
        if (exists && !S_ISREG(st.st_mode)) {
            // Devices, FIFOs and sockets are written through, never replaced.
            TFileDescriptor file(::open(fileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
            if (!file.IsOpen())
                throw TSystemFailure{errno};
            WriteDirectly(std::move(file), false, produce);
            return;
        }
        const std::string target = FollowLinks(fileName);
        if (WriteReplacing(target, exists ? &st : nullptr, produce))
            return;
        // A folder that takes no new file, around a file that may be written.
        TFileDescriptor file(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
        if (!file.IsOpen())
            throw TSystemFailure{errno};
        WriteDirectly(std::move(file), true, produce);
    } catch (const TSystemFailure& failure) {
        Fail(fileName, failure.error);
    }
}

void RemoveUnfinishedTemporaryFile() noexcept
{
    if (gPending.load())
        ::unlink(gPendingName);
}
