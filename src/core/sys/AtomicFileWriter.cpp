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
#include <chrono>
#include <csignal>
#include <cstdint>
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

std::string BaseOf(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Where a name leads: a file by name (which need not exist: a dangling link
// names the file to create, as open() would create it), or one of the
// process's own descriptors.
struct TTarget {
    std::string fileName;
    int descriptor = -1;
};

// Follows a chain of symbolic links to its end, stopping early at a name
// that stands for one of the process's descriptors (/dev/stdout leads to
// /proc/self/fd/1, whose own link names whatever descriptor 1 is open on).
TTarget FollowLinks(std::string fileName)
{
    for (int hops = 0; hops < 40; ++hops) {
        if (const int fd = OwnDescriptorNamed(fileName); fd >= 0)
            return {std::string(), fd};
        struct stat st { };
        if (::lstat(fileName.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return {fileName};
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(fileName.c_str(), target.data(), target.size());
        if (length < 0)
            return {fileName};
        target.resize(static_cast<std::size_t>(length));
        const std::size_t slash = fileName.rfind('/');
        fileName =
            target.starts_with('/') || slash == std::string::npos ? target : fileName.substr(0, slash + 1) + target;
    }
    throw TSystemFailure{ELOOP};
}

// The temporary sits beside the target, hidden, named after it; long names are
// cut so that the suffix still fits into one path component.
std::string TemporaryName(const std::string& base, std::uint64_t salt)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(1, '.');
    name.append(base, 0, 200).push_back('.');
    for (int k = 0; k < 6; ++k) {
        name += kLetters[salt % 62];
        salt /= 62;
    }
    return name;
}

// Tries hidden names beside the target until `make` (given a name) succeeds
// or fails for another reason than the name being taken; `name` gets the
// name tried last. Returns what `make` returned, -1 with errno on failure.
template<class TMake>
int TryTemporaryNames(const std::string& base, std::string& name, TMake make)
{
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::uint64_t salt = now ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ULL);
        salt ^= salt >> 29;
        name = TemporaryName(base, salt * 0xBF58476D1CE4E5B9ULL);
        const int result = make(name);
        if (result >= 0 || errno != EEXIST)
            return result;
    }
    errno = EEXIST;
    return -1;
}

// Makes the temporary in the folder `folder` (created only by this call,
// readable and writable by the owner alone); `name` gets its name.
int MakeTemporary(int folder, const std::string& base, std::string& name)
{
    return TryTemporaryNames(base, name, [folder](const std::string& tried) {
        return ::openat(folder, tried.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    });
}

std::atomic<bool> gNamedTemporariesOnly{false};

std::string OwnDescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in the folder (readable and writable by the owner alone),
// or nothing where the file system has no such files or the process cannot
// name one later through /proc.
TFileDescriptor OpenUnnamed(int folder)
{
    if (gNamedTemporariesOnly.load())
        return TFileDescriptor();
    TFileDescriptor file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    struct stat st { };
    if (file.IsOpen() && ::stat(OwnDescriptorPath(file.Get()).c_str(), &st) != 0)
        return TFileDescriptor();
    return file;
}

// Gives the unnamed file a hidden name in the folder; `name` gets it.
int NameUnnamed(int fd, int folder, const std::string& base, std::string& name)
{
    const std::string path = OwnDescriptorPath(fd);
    return TryTemporaryNames(base, name, [&](const std::string& tried) {
        return ::linkat(AT_FDCWD, path.c_str(), folder, tried.c_str(), AT_SYMLINK_FOLLOW);
    });
}

// The temporary being written, for a signal handler to remove: its folder,
// held open, and its name there. One writer at a time claims the slot; the
// others go without.
char gPendingName[NAME_MAX + 1];
std::atomic<int> gPendingFolder{-1};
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
    TPendingTemporary(int folder, const std::string& name)
    {
        bool expected = false;
        if (name.size() < sizeof gPendingName && gSlotTaken.compare_exchange_strong(expected, true)) {
            std::memcpy(gPendingName, name.c_str(), name.size() + 1);
            gPendingFolder.store(folder);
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

// Writes to one of the process's descriptors where it stands (its offset,
// its append mode), leaving it open.
void WriteToDescriptor(int fd, const std::function<void(const TByteSink&)>& produce)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        throw TSystemFailure{errno};
    Produce(fd, produce);
    if (S_ISREG(st.st_mode) && ::fsync(fd) != 0 && errno != EINVAL)
        throw TSystemFailure{errno};
}

// Whether the folder's sticky bit keeps this process from replacing the
// existing file: another user's file in another user's sticky folder.
bool StickyFolderForbidsReplacing(int folder, const struct stat& existing)
{
    struct stat folderStatus { };
    const uid_t self = ::geteuid();
    return self != 0 && ::fstat(folder, &folderStatus) == 0 && (folderStatus.st_mode & S_ISVTX) != 0 &&
        existing.st_uid != self && folderStatus.st_uid != self;
}

// Gives the new file the existing one's permission bits, and its owner and
// group where the process may, then its bytes, safely on disk.
void FillReplacement(int fd, const struct stat* existing, const std::function<void(const TByteSink&)>& produce)
{
    mode_t mode = 0666 & ~CurrentUmask();
    if (existing) {
        mode = existing->st_mode & 07777;
        // Another user's or group's file stays theirs where the process may say so.
        if ((existing->st_uid != ::geteuid() || existing->st_gid != ::getegid()) &&
            ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // Not allowed: the new file belongs to this process's user.
        }
    }
    if (::fchmod(fd, mode) != 0)
        throw TSystemFailure{errno};
    Produce(fd, produce);
    if (::fsync(fd) != 0)
        throw TSystemFailure{errno};
}

// Closes the finished temporary, named `tempName` in `folder`, and renames
// it over the target; on failure it goes.
void ReplaceWith(TFileDescriptor file, int folder, const std::string& tempName, const std::string& base)
{
    try {
        if (const int error = file.Close(); error != 0)
            throw TSystemFailure{error};
        if (::renameat(folder, tempName.c_str(), folder, base.c_str()) != 0)
            throw TSystemFailure{errno};
    } catch (...) {
        ::unlinkat(folder, tempName.c_str(), 0);
        throw;
    }
}

// Writes a temporary in `folder` and renames it over the target, named `base`
// there. False, with nothing written, when no temporary can be made there.
//
// Where the file system allows, the temporary is an unnamed file that gets
// its hidden name only once it is complete, just before the rename: a
// process ended half-way, even by SIGKILL, leaves nothing behind. Elsewhere
// it is named from the start, and a signal handler may remove it.
bool WriteReplacing(int folder, const std::string& base, const struct stat* existing,
                    const std::function<void(const TByteSink&)>& produce)
{
    std::string tempName;
    // The temporary is named and claimed with signals held back, so that a
    // handler that removes it never runs between the two.
    std::optional<TPendingTemporary> pending;
    if (TFileDescriptor unnamed = OpenUnnamed(folder); unnamed.IsOpen()) {
        FillReplacement(unnamed.Get(), existing, produce);
        {
            const TSignalsHeld held;
            if (NameUnnamed(unnamed.Get(), folder, base, tempName) < 0)
                throw TSystemFailure{errno};
            pending.emplace(folder, tempName);
        }
        ReplaceWith(std::move(unnamed), folder, tempName, base);
        return true;
    }

    TFileDescriptor file;
    {
        const TSignalsHeld held;
        file = TFileDescriptor(MakeTemporary(folder, base, tempName));
        const int error = errno;
        if (file.IsOpen())
            pending.emplace(folder, tempName);
        errno = error;
    }
    if (!file.IsOpen()) {
        if (existing && (errno == EACCES || errno == EPERM || errno == EROFS))
            return false;
        throw TSystemFailure{errno};
    }
    try {
        FillReplacement(file.Get(), existing, produce);
    } catch (...) {
        ::unlinkat(folder, tempName.c_str(), 0);
        throw;
    }
    ReplaceWith(std::move(file), folder, tempName, base);
    return true;
}

// Every signal whose default action ends the process and that a handler may
// catch. SIGPIPE and SIGXFSZ are left out: they are ignored instead.
constexpr int kFatalSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                 SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                 SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// An interrupted run leaves no half-written temporary behind, then ends as
// the signal would have ended it.
extern "C" void RemoveTemporaryAndDie(int signal)
{
    const int saved = errno;
    RemoveUnfinishedTemporaryFile();
    errno = saved;
    // SA_RESETHAND has put the default action back; the signal, blocked
    // while this handler runs, ends the process once it returns (a fault
    // such as SIGSEGV comes back at once from the same instruction).
    ::raise(signal);
}

void CatchFatalSignal(int signal, const struct sigaction& action)
{
    struct sigaction previous { };
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
        ::sigaction(signal, &action, nullptr);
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
        const TTarget target = FollowLinks(fileName);
        if (target.descriptor >= 0) {
            WriteToDescriptor(target.descriptor, produce);
            return;
        }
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
        // What the user may not write is not replaced behind their back.
        if (exists && ::faccessat(AT_FDCWD, target.fileName.c_str(), W_OK, AT_EACCESS) != 0)
            throw TSystemFailure{errno};
        const TFileDescriptor folder(::open(FolderOf(target.fileName).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.IsOpen())
            throw TSystemFailure{errno};
        const std::string base = BaseOf(target.fileName);
        if (!(exists && StickyFolderForbidsReplacing(folder.Get(), st)) &&
            WriteReplacing(folder.Get(), base, exists ? &st : nullptr, produce)) {
            // Make the new name itself durable; the file is in place either way.
            const TFileDescriptor readable(::openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (readable.IsOpen())
                ::fsync(readable.Get());
            return;
        }
        // A writable file that cannot be replaced.
        TFileDescriptor file(::openat(folder.Get(), base.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
        if (!file.IsOpen())
            throw TSystemFailure{errno};
        WriteDirectly(std::move(file), true, produce);
    } catch (const TSystemFailure& failure) {
        Fail(fileName, failure.error);
    }
}

int OwnDescriptorNamed(std::string_view fileName) noexcept
{
    if (fileName == "/dev/stdin")
        return 0;
    if (fileName == "/dev/stdout")
        return 1;
    if (fileName == "/dev/stderr")
        return 2;
    std::string_view number;
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (fileName.starts_with(folder)) {
            number = fileName.substr(folder.size());
            break;
        }
    }
    if (number.empty() || number.size() > 9 || (number.size() > 1 && number.front() == '0'))
        return -1;
    int fd = 0;
    for (const char c : number) {
        if (c < '0' || c > '9')
            return -1;
        fd = fd * 10 + (c - '0');
    }
    return fd;
}

void RemoveUnfinishedTemporaryFile() noexcept
{
    if (gPending.load())
        ::unlinkat(gPendingFolder.load(), gPendingName, 0);
}

void UseNamedTemporariesOnly(bool namedOnly) noexcept
{
    gNamedTemporariesOnly.store(namedOnly);
}

void RemoveTemporaryOnFatalSignals()
{
    struct sigaction action { };
    action.sa_handler = RemoveTemporaryAndDie;
    action.sa_flags = SA_RESETHAND;
    // One handler at a time: a second signal waits until the first has
    // removed the temporary and ended the process.
    sigfillset(&action.sa_mask);
    for (const int signal : kFatalSignals)
        CatchFatalSignal(signal, action);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        CatchFatalSignal(signal, action);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
