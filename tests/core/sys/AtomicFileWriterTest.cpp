#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include "sys/AtomicFileWriter.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileWriterTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = fs::path(testing::TempDir()) / "atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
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
        struct stat st {};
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

    // The write fails with a message that names the file, and the folder is as before.
    void ExpectFailure(const std::string& fileName, const std::string& bytes)
    {
        const std::set<std::string> before = Entries();
        try {
            WriteFileAtomically(fileName, bytes);
            ADD_FAILURE() << "no error writing " << fileName;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(fileName), std::string::npos) << e.what();
        }
        EXPECT_EQ(Entries(), before) << "a temporary was left behind or the target changed";
    }

    fs::path folder;
};

}  // namespace

TEST_F(AtomicFileWriterTest, NewFileGetsTheBytesAndTheDefaultPermissions)
{
    const mode_t saved = ::umask(027);
    WriteFileAtomically(PathOf("new.csv"), std::string("a,b\r\n\0x", 7));
    ::umask(saved);

    EXPECT_EQ(Read(PathOf("new.csv")), std::string("a,b\r\n\0x", 7));
    EXPECT_EQ(ModeOf(PathOf("new.csv")), 0640u);
    EXPECT_EQ(Entries(), std::set<std::string>{"new.csv"});
}

TEST_F(AtomicFileWriterTest, ReplacedFileKeepsItsPermissions)
{
    Write(PathOf("out.csv"), "an older and longer text", 0604);
    WriteFileAtomically(PathOf("out.csv"), "new");

    EXPECT_EQ(Read(PathOf("out.csv")), "new");
    EXPECT_EQ(ModeOf(PathOf("out.csv")), 0604u);
    EXPECT_EQ(Entries(), std::set<std::string>{"out.csv"});
}

TEST_F(AtomicFileWriterTest, RelativeNameWritesIntoTheWorkingFolder)
{
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    WriteFileAtomically("plain.csv", "x");
    fs::current_path(saved);
    EXPECT_EQ(Read(PathOf("plain.csv")), "x");
    EXPECT_EQ(Entries(), std::set<std::string>{"plain.csv"});
}

TEST_F(AtomicFileWriterTest, FailuresLeaveEverythingAsItWas)
{
    Write(PathOf("kept.csv"), "old", 0644);
    fs::create_directory(folder / "sub");

    ExpectFailure(PathOf("missing/out.csv"), "x");
    ExpectFailure(PathOf("sub"), "x");   // a folder is not replaced by a file
    ExpectFailure(PathOf("sub/"), "x");

    // A write that stops half-way (here: past the file size limit) keeps the old file.
    struct rlimit saved {};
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

TEST_F(AtomicFileWriterTest, ReadOnlyFolderKeepsTheOldFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    Write(PathOf("kept.csv"), "old", 0644);
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ExpectFailure(PathOf("kept.csv"), "new");
    EXPECT_EQ(Read(PathOf("kept.csv")), "old");
}

TEST_F(AtomicFileWriterTest, PiecesAreJoinedAndAnErrorWhileProducingKeepsTheOldFile)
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
