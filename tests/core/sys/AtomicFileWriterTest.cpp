#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "sys/AtomicFileWriter.h"
#include "sys/EFileSaveError.h"
#include "sys/TFileDescriptor.h"

namespace fs = std::filesystem;

namespace {

// The user and group "nobody".
constexpr uid_t kNobody = 65534;

// Every case runs twice: with the unnamed temporary that the file systems
// of today give, and with one named from the start, as on those without.
class AtomicFileWriterTest : public testing::TestWithParam<bool> {
protected:
    bool NamedTemporaries() const { return GetParam(); }
    // Whether the writes here take an unnamed temporary: asked for, and
    // the test folder's file system has unnamed files.
    bool UnnamedTemporaries() const
    {
        const TFileDescriptor probe(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        return !NamedTemporaries() && probe.IsOpen();
    }

    void SetUp() override
    {
        UseNamedTemporariesOnly(NamedTemporaries());
        std::string pattern = fs::path(testing::TempDir()) / "atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        UseNamedTemporariesOnly(false);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }

    static std::string Read(const std::string& fileName)
    {
        std::ifstream in(fileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void Write(const std::string& fileName, const std::string& bytes, mode_t mode)
    {
        std::ofstream(fileName, std::ios::binary) << bytes;
        ::chmod(fileName.c_str(), mode);
    }

    static mode_t ModeOf(const std::string& fileName)
    {
        struct stat st { };
        ::stat(fileName.c_str(), &st);
        return st.st_mode & 07777;
    }

    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The write fails with an error that names the file and a reason, and the folder is as before.
    void ExpectFailure(const std::string& fileName, const std::string& bytes)
    {
        const std::set<std::string> before = Entries();
        try {
            WriteFileAtomically(fileName, bytes);
            ADD_FAILURE() << "no error writing " << fileName;
        } catch (const EFileSaveError& e) {
            EXPECT_EQ(e.FileName(), fileName);
            EXPECT_NE(e.code().value(), 0);
        }
        EXPECT_EQ(Entries(), before) << "a temporary was left behind or the target changed";
    }

    fs::path folder;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileWriterTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(AtomicFileWriterTest, NewFileGetsTheBytesAndTheDefaultPermissions)
{
    const mode_t saved = ::umask(027);
    WriteFileAtomically(PathOf("new.csv"), std::string("a,b\r\n\0x", 7));
    ::umask(saved);

    EXPECT_EQ(Read(PathOf("new.csv")), std::string("a,b\r\n\0x", 7));
    EXPECT_EQ(ModeOf(PathOf("new.csv")), 0640u);
    EXPECT_EQ(Entries(), std::set<std::string>{"new.csv"});
}

TEST_P(AtomicFileWriterTest, ReplacedFileKeepsItsPermissions)
{
    Write(PathOf("out.csv"), "an older and longer text", 0604);
    WriteFileAtomically(PathOf("out.csv"), "new");

    EXPECT_EQ(Read(PathOf("out.csv")), "new");
    EXPECT_EQ(ModeOf(PathOf("out.csv")), 0604u);
    EXPECT_EQ(Entries(), std::set<std::string>{"out.csv"});
}

TEST_P(AtomicFileWriterTest, RelativeNameWritesIntoTheWorkingFolder)
{
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    WriteFileAtomically("plain.csv", "x");
    fs::current_path(saved);
    EXPECT_EQ(Read(PathOf("plain.csv")), "x");
    EXPECT_EQ(Entries(), std::set<std::string>{"plain.csv"});
}

TEST_P(AtomicFileWriterTest, FailuresLeaveEverythingAsItWas)
{
    Write(PathOf("kept.csv"), "old", 0644);
    fs::create_directory(folder / "sub");

    ExpectFailure(PathOf("missing/out.csv"), "x");
    ExpectFailure(PathOf("sub"), "x");  // a folder is not replaced by a file
    ExpectFailure(PathOf("sub/"), "x");

    // A write that stops half-way (here: past the file size limit) keeps the old file.
    struct rlimit saved { };
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &small);
    ExpectFailure(PathOf("kept.csv"), std::string(100, 'y'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Read(PathOf("kept.csv")), "old");
}

// A folder that takes no new file: the writable file in it is written in
// place; one that is not writable keeps its bytes. Run as an ordinary user
// (the superuser's child drops to "nobody" for it).
TEST_P(AtomicFileWriterTest, ReadOnlyFolderWritesAWritableFileInPlace)
{
    Write(PathOf("open.csv"), "old", 0644);
    Write(PathOf("locked.csv"), "old", 0444);
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const char* name : {"", "open.csv", "locked.csv"})
            ASSERT_EQ(::chown(PathOf(name).c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto check = [&]() -> int {
        int failures = 0;
        try {
            WriteFileAtomically(PathOf("open.csv"), "new");
        } catch (const std::exception&) {
            ++failures;
        }
        try {
            WriteFileAtomically(PathOf("locked.csv"), "new");
            ++failures;
        } catch (const EFileSaveError& e) {
            failures += e.FileName() != PathOf("locked.csv");
        }
        failures += Read(PathOf("open.csv")) != "new";
        failures += Read(PathOf("locked.csv")) != "old";
        failures += Entries() != std::set<std::string>{"open.csv", "locked.csv"};
        return failures;
    };
    if (!root) {
        EXPECT_EQ(check(), 0);
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            _exit(100);
        _exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks that failed as an ordinary user (100: could not become one)";
}

// A link is followed to its final file; the links stay links.
TEST_P(AtomicFileWriterTest, LinksAreWrittenThrough)
{
    fs::create_directory(folder / "runs");
    Write(PathOf("runs/2026.csv"), "old", 0640);
    fs::create_symlink("runs/2026.csv", folder / "latest.csv");
    fs::create_symlink(folder / "latest.csv", folder / "runs" / "chain.csv");

    WriteFileAtomically(PathOf("latest.csv"), "new");
    EXPECT_TRUE(fs::is_symlink(folder / "latest.csv"));
    EXPECT_EQ(Read(PathOf("runs/2026.csv")), "new");
    EXPECT_EQ(ModeOf(PathOf("runs/2026.csv")), 0640u);

    WriteFileAtomically(PathOf("runs/chain.csv"), "newer");
    EXPECT_TRUE(fs::is_symlink(folder / "runs" / "chain.csv"));
    EXPECT_TRUE(fs::is_symlink(folder / "latest.csv"));
    EXPECT_EQ(Read(PathOf("runs/2026.csv")), "newer");

    // A link to a file not there yet creates that file.
    fs::create_symlink("runs/2027.csv", folder / "next.csv");
    WriteFileAtomically(PathOf("next.csv"), "first");
    EXPECT_TRUE(fs::is_symlink(folder / "next.csv"));
    EXPECT_EQ(Read(PathOf("runs/2027.csv")), "first");

    EXPECT_EQ(Entries(), (std::set<std::string>{"latest.csv", "next.csv", "runs"}));
    std::set<std::string> runs;
    for (const auto& entry : fs::directory_iterator(folder / "runs"))
        runs.insert(entry.path().filename().string());
    EXPECT_EQ(runs, (std::set<std::string>{"2026.csv", "2027.csv", "chain.csv"}));
}

// A reader waiting on a FIFO gets the bytes; the FIFO stays a FIFO.
TEST_P(AtomicFileWriterTest, FifoIsWrittenThrough)
{
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes(300000, 'z');  // more than the pipe holds at once
    std::string received;
    std::thread reader([&] { received = Read(fifo); });
    WriteFileAtomically(fifo, bytes);
    reader.join();
    EXPECT_EQ(received, bytes);
    struct stat st { };
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(), std::set<std::string>{"pipe"});
}

// A terminal (the far side of a pseudo-terminal) is a device: written
// through, never replaced.
TEST_P(AtomicFileWriterTest, DeviceIsWrittenThrough)
{
    const TFileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY));
    ASSERT_TRUE(master.IsOpen());
    ASSERT_EQ(::grantpt(master.Get()), 0);
    ASSERT_EQ(::unlockpt(master.Get()), 0);
    const std::string terminal = ::ptsname(master.Get());
    // Held open in raw mode, so that the bytes arrive unchanged.
    const TFileDescriptor keep(::open(terminal.c_str(), O_RDWR | O_NOCTTY));
    ASSERT_TRUE(keep.IsOpen());
    termios raw{};
    ASSERT_EQ(::tcgetattr(keep.Get(), &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(keep.Get(), TCSANOW, &raw), 0);

    WriteFileAtomically(terminal, "a,b\r\n");
    std::string received;
    char buffer[64];
    while (received.size() < 5) {
        const ssize_t n = ::read(master.Get(), buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(received, "a,b\r\n");
    struct stat st { };
    ASSERT_EQ(::stat(terminal.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A device that takes nothing more reports it. (Not as the superuser: a
    // writer that replaced devices would break the machine.)
    if (::geteuid() != 0)
        ExpectFailure("/dev/full", "x");
}

TEST_P(AtomicFileWriterTest, ReplacedFileKeepsItsOwnerWherePermitted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may give a file to another user";
    Write(PathOf("theirs.csv"), "old", 0640);
    ASSERT_EQ(::chown(PathOf("theirs.csv").c_str(), kNobody, kNobody), 0);
    WriteFileAtomically(PathOf("theirs.csv"), "new");
    struct stat st { };
    ASSERT_EQ(::stat(PathOf("theirs.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(PathOf("theirs.csv")), "new");
}

// What a signal handler calls: the temporary being written goes at once (an
// unnamed one shows nowhere while it is written).
TEST_P(AtomicFileWriterTest, UnfinishedTemporaryCanBeRemovedAtAnyMoment)
{
    Write(PathOf("out.csv"), "old", 0644);
    std::set<std::string> seen;
    bool removed = false;
    EXPECT_THROW(WriteFileAtomically(PathOf("out.csv"),
                                     [&](const TByteSink& sink) {
                                         sink("half");
                                         seen = Entries();
                                         RemoveUnfinishedTemporaryFile();
                                         removed = Entries() == std::set<std::string>{"out.csv"};
                                         throw std::runtime_error("interrupted");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(seen.size(), UnnamedTemporaries() ? 1u : 2u);
    EXPECT_TRUE(removed);
    EXPECT_EQ(Read(PathOf("out.csv")), "old");
    RemoveUnfinishedTemporaryFile();  // nothing pending: nothing happens
    EXPECT_EQ(Entries(), std::set<std::string>{"out.csv"});
}

// A process killed while it writes, by a signal that no handler sees: the
// old file stays, and an unnamed temporary leaves nothing behind.
TEST_P(AtomicFileWriterTest, ProcessKilledWhileWritingLeavesTheOldFileAlone)
{
    if (!UnnamedTemporaries())
        GTEST_SKIP() << "a temporary named from the start stays after SIGKILL";
    Write(PathOf("out.csv"), "old", 0644);
    int writing[2];
    ASSERT_EQ(::pipe(writing), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WriteFileAtomically(PathOf("out.csv"), [&](const TByteSink& sink) {
            sink("half of the new bytes");
            (void)!::write(writing[1], "w", 1);
            ::pause();
        });
        _exit(0);
    }
    ::close(writing[1]);
    char byte = 0;
    ASSERT_EQ(::read(writing[0], &byte, 1), 1);
    ::close(writing[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Read(PathOf("out.csv")), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"out.csv"});
}

TEST_P(AtomicFileWriterTest, PiecesAreJoinedAndAnErrorWhileProducingKeepsTheOldFile)
{
    WriteFileAtomically(PathOf("out.csv"), [](const TByteSink& sink) {
        sink("a,");
        sink("");
        sink("b\r\n");
    });
    EXPECT_EQ(Read(PathOf("out.csv")), "a,b\r\n");

    EXPECT_THROW(WriteFileAtomically(PathOf("out.csv"),
                                     [](const TByteSink& sink) {
                                         sink("half of it");
                                         throw std::logic_error("the producer gave up");
                                     }),
                 std::logic_error);
    EXPECT_EQ(Read(PathOf("out.csv")), "a,b\r\n");
    EXPECT_EQ(Entries(), std::set<std::string>{"out.csv"});
}

// Names of the process's own descriptors stand for the descriptor; other
// names, and links to those names, are files.
TEST(OwnDescriptorNamedTest, KnowsTheNamesOfTheDescriptors)
{
    const std::pair<const char*, int> cases[] = {
        {"/dev/stdin", 0},
        {"/dev/stdout", 1},
        {"/dev/stderr", 2},
        {"/dev/fd/1", 1},
        {"/dev/fd/12", 12},
        {"/proc/self/fd/1", 1},
        {"/proc/self/fd/7", 7},
        {"/proc/thread-self/fd/2", 2},
        {"/dev/fd/", -1},
        {"/dev/fd/01", -1},
        {"/dev/fd/1x", -1},
        {"/dev/fd/1/", -1},
        {"/dev/stdout2", -1},
        {"dev/stdout", -1},
        {"/proc/1/fd/1", -1},
        {"out.csv", -1},
        {"-", -1},
        {"/dev/fd/9999999999", -1},
    };
    for (const auto& [name, fd] : cases)
        EXPECT_EQ(OwnDescriptorNamed(name), fd) << name;
}

// Written where the descriptor stands: a file opened for appending keeps what
// it held and its inode, a deleted file gets the bytes and no new file
// appears, and the descriptor stays open.
TEST_P(AtomicFileWriterTest, OwnDescriptorIsWrittenWhereItStands)
{
    Write(PathOf("log.csv"), "before,", 0644);
    struct stat before { };
    ASSERT_EQ(::stat(PathOf("log.csv").c_str(), &before), 0);
    const TFileDescriptor appending(::open(PathOf("log.csv").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(appending.IsOpen());
    WriteFileAtomically("/proc/self/fd/" + std::to_string(appending.Get()), "after");
    WriteFileAtomically("/dev/fd/" + std::to_string(appending.Get()), "!");
    EXPECT_EQ(Read(PathOf("log.csv")), "before,after!");
    struct stat after { };
    ASSERT_EQ(::stat(PathOf("log.csv").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    const TFileDescriptor deleted(::open(PathOf("gone.csv").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(deleted.IsOpen());
    ASSERT_EQ(::unlink(PathOf("gone.csv").c_str()), 0);
    WriteFileAtomically("/proc/self/fd/" + std::to_string(deleted.Get()), "kept");
    char buffer[16] = {};
    EXPECT_EQ(::pread(deleted.Get(), buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::string(buffer), "kept");
    EXPECT_EQ(Entries(), std::set<std::string>{"log.csv"});

    // A link to such a name leads to the descriptor too.
    fs::create_symlink("/dev/fd/" + std::to_string(appending.Get()), folder / "current");
    WriteFileAtomically(PathOf("current"), "+");
    EXPECT_EQ(Read(PathOf("log.csv")), "before,after!+");
    EXPECT_TRUE(fs::is_symlink(folder / "current"));

    // A descriptor that is not open is an error, and no file is made.
    int unused[2];
    ASSERT_EQ(::pipe(unused), 0);
    ::close(unused[0]);
    ::close(unused[1]);
    ExpectFailure("/dev/fd/" + std::to_string(unused[1]), "x");
}

// The folder renamed while the bytes are written: the new file lands in it
// under its name, and no temporary is left anywhere.
TEST_P(AtomicFileWriterTest, FolderRenamedDuringTheWriteKeepsNoTemporary)
{
    fs::create_directory(folder / "runs");
    Write(PathOf("runs/out.csv"), "old", 0644);
    WriteFileAtomically(PathOf("runs/out.csv"), [&](const TByteSink& sink) {
        sink("new ");
        fs::rename(folder / "runs", folder / "moved");
        sink("bytes");
    });
    EXPECT_EQ(Entries(), std::set<std::string>{"moved"});
    std::set<std::string> moved;
    for (const auto& entry : fs::directory_iterator(folder / "moved"))
        moved.insert(entry.path().filename().string());
    EXPECT_EQ(moved, std::set<std::string>{"out.csv"});
    EXPECT_EQ(Read(PathOf("moved/out.csv")), "new bytes");

    // Cut short instead: the temporary goes from the renamed folder.
    EXPECT_THROW(WriteFileAtomically(PathOf("moved/out.csv"),
                                     [&](const TByteSink& sink) {
                                         sink("half");
                                         fs::rename(folder / "moved", folder / "again");
                                         throw std::runtime_error("interrupted");
                                     }),
                 std::runtime_error);
    moved.clear();
    for (const auto& entry : fs::directory_iterator(folder / "again"))
        moved.insert(entry.path().filename().string());
    EXPECT_EQ(moved, std::set<std::string>{"out.csv"});
}

// As an ordinary user (the superuser's child drops to "nobody"): a file the
// user may not write is refused, with EACCES, as a shell's > refuses it,
// although the folder would let it be replaced; another user's writable file
// in a sticky folder, which cannot be replaced, is written in place and stays
// theirs.
TEST_P(AtomicFileWriterTest, UnwritableFileIsRefusedAndAnIrreplaceableOneWrittenInPlace)
{
    const bool root = ::geteuid() == 0;
    Write(PathOf("locked.csv"), "old", 0444);
    if (root) {
        ASSERT_EQ(::chown(PathOf("").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(PathOf("locked.csv").c_str(), kNobody, kNobody), 0);
        // A sticky folder like /tmp, holding the superuser's world-writable file.
        fs::create_directory(folder / "shared");
        ASSERT_EQ(::chmod(PathOf("shared").c_str(), 01777), 0);
        Write(PathOf("shared/theirs.csv"), "their old text", 0666);
    }
    struct stat theirs { };
    ::stat(PathOf("shared/theirs.csv").c_str(), &theirs);
    const auto check = [&]() -> int {
        int failures = 0;
        try {
            WriteFileAtomically(PathOf("locked.csv"), "new");
            ++failures;
        } catch (const EFileSaveError& e) {
            failures += e.code().value() != EACCES;
        }
        failures += Read(PathOf("locked.csv")) != "old";
        failures += Entries() != std::set<std::string>{"locked.csv", root ? "shared" : "locked.csv"};
        if (root) {
            try {
                WriteFileAtomically(PathOf("shared/theirs.csv"), "mine");
            } catch (const std::exception&) {
                failures += 10;
            }
            struct stat now { };
            ::stat(PathOf("shared/theirs.csv").c_str(), &now);
            failures += Read(PathOf("shared/theirs.csv")) != "mine";
            failures += now.st_ino != theirs.st_ino || now.st_uid != 0;
            failures += std::distance(fs::directory_iterator(folder / "shared"), fs::directory_iterator()) != 1;
        }
        return failures;
    };
    if (!root) {
        EXPECT_EQ(check(), 0);
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            _exit(100);
        _exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks that failed as an ordinary user (100: could not become one)";

    // The superuser may write any file, and so replaces the read-only one as a shell's > writes it.
    WriteFileAtomically(PathOf("locked.csv"), "root's");
    EXPECT_EQ(Read(PathOf("locked.csv")), "root's");
    EXPECT_EQ(ModeOf(PathOf("locked.csv")), 0444u);
}
