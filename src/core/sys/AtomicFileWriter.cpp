#include "sys/AtomicFileWriter.h"

#include "sys/WriteAll.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace {

[[noreturn]] void Fail(const std::string& fileName, int error)
{
    throw std::runtime_error("ファイル '" + fileName + "' に保存できません: " +
                             std::generic_category().message(error));
}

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

// A replaced file keeps its permission bits; a new one gets what creat() would give it.
mode_t TargetMode(const std::string& fileName)
{
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}

// The temporary sits beside the target, hidden, named after it; long names are
// cut so that the suffix still fits into one path component.
std::string TemporaryTemplate(const std::string& fileName, std::string& folder)
{
    const std::size_t slash = fileName.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (base.size() > 200)
        base.resize(200);
    const std::string prefix = slash == std::string::npos ? std::string() : folder;
    return prefix + "." + base + ".XXXXXX";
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

    const mode_t mode = TargetMode(fileName);
    std::string folder;
    std::string tempName = TemporaryTemplate(fileName, folder);
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(fileName, errno);

    // A failed system call inside the sink, carried out of `produce`.
    struct TSystemFailure {
        int error;
    };
    int error = 0;
    try {
        if (::fchmod(fd, mode) != 0)
            throw TSystemFailure{errno};
        produce([fd](std::string_view piece) {
            if (const int writeError = WriteAll(fd, piece); writeError != 0)
                throw TSystemFailure{writeError};
        });
        if (::fsync(fd) != 0)
            throw TSystemFailure{errno};
    } catch (const TSystemFailure& failure) {
        error = failure.error;
    } catch (...) {
        ::close(fd);
        ::unlink(tempName.c_str());
        throw;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(tempName.c_str(), fileName.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(tempName.c_str());
        Fail(fileName, error);
    }

    // Make the new name itself durable; the file is in place either way.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}
