// End-to-end runs of the built tavrin-matrix on small files, compared
// byte for byte with result files worked out by hand.
#include "calc/EKernelChoice.h"
#include "calc/TExactSums.h"
#include "read/AnsiCodePage.h"
#include "read/TextEncoding.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path Fixtures = fs::path(TAVRIN_TEST_DIR) / "fixtures";

std::string Fixture(const std::string& name)
{
    return (Fixtures / name).string();
}

// The small files that the reader mends or tells of, shared with the main window's tests.
std::string ReaderFixture(const std::string& name)
{
    return (fs::path(TAVRIN_TEST_DIR) / ".." / "support" / "fixtures" / name).string();
}

std::string Read(const fs::path& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TRun {
    int status = -1;  // exit code, or 128 + signal
    std::string out;
    std::string err;
};

// Standard output: a file opened with > or with >> (the caller fills it
// first), a file deleted once opened, a pipe, one whose reader is gone, a
// socket, or none at all.
enum class TStdout { File, Append, Deleted, Pipe, ClosedPipe, Socket, Closed };

class TavrinMatrixTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = fs::path(testing::TempDir()) / "tavrin-matrix-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // Starts the program (or `program` with the arguments) in the C locale
    // (a full stop as decimal separator, system messages in English) with
    // nothing on standard input, or with `input` through a pipe; with
    // `addressSpaceKb`, under that limit of its address space. Finish waits
    // for it.
    pid_t Start(const std::vector<std::string>& args, TStdout stdoutKind = TStdout::File, long addressSpaceKb = 0,
                const std::optional<std::string>& input = std::nullopt, const char* program = TAVRIN_MATRIX)
    {
        const std::string outName = (folder / "stdout").string();
        const std::string errName = (folder / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int inputEnds[2] = {-1, -1};
        if (input) {
            EXPECT_EQ(::pipe2(inputEnds, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, inputEnds[0], 0);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        int pipeEnds[2] = {-1, -1};
        switch (stdoutKind) {
        case TStdout::File:
            posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case TStdout::Append:
            posix_spawn_file_actions_addopen(&actions, 1, outName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            break;
        case TStdout::Deleted:
            deletedOutput = ::open(outName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            EXPECT_GE(deletedOutput, 0);
            ::unlink(outName.c_str());
            posix_spawn_file_actions_adddup2(&actions, deletedOutput, 1);
            break;
        case TStdout::Socket:
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds), 0);
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
            break;
        case TStdout::Pipe:
        case TStdout::ClosedPipe:
            EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
            if (stdoutKind == TStdout::ClosedPipe) {
                // Nobody will ever read: the reading end is gone before the program starts.
                ::close(pipeEnds[0]);
                pipeEnds[0] = -1;
            }
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
            break;
        case TStdout::Closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
        }
        posix_spawn_file_actions_addopen(&actions, 2, errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        std::vector<std::string> words = {program};
        if (addressSpaceKb > 0)
            words = {"/bin/sh", "-c", "ulimit -v " + std::to_string(addressSpaceKb) + " && exec \"$0\" \"$@\"",
                     program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = {"LC_ALL=C"};
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char*> env;
        for (std::string& variable : variables)
            env.push_back(variable.data());
        env.push_back(nullptr);

        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
        if (input) {
            ::close(inputEnds[0]);
            for (std::size_t done = 0; spawned == 0 && done < input->size();) {
                const ssize_t n = ::write(inputEnds[1], input->data() + done, input->size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::close(inputEnds[1]);
        }
        stdoutPipe = pipeEnds[0];
        EXPECT_EQ(spawned, 0) << "cannot start " << TAVRIN_MATRIX;
        return spawned == 0 ? pid : -1;
    }

    TRun Finish(pid_t pid)
    {
        TRun run;
        const bool piped = stdoutPipe >= 0;
        if (piped) {
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(stdoutPipe, buffer, sizeof buffer)) > 0)
                run.out.append(buffer, static_cast<std::size_t>(n));
            ::close(stdoutPipe);
            stdoutPipe = -1;
        }
        if (pid < 0)
            return run;
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (deletedOutput >= 0) {
            char buffer[65536];
            ssize_t n;
            for (off_t at = 0; (n = ::pread(deletedOutput, buffer, sizeof buffer, at)) > 0; at += n)
                run.out.append(buffer, static_cast<std::size_t>(n));
            ::close(deletedOutput);
            deletedOutput = -1;
        } else if (!piped) {
            run.out = Read(folder / "stdout");
        }
        run.err = Read(folder / "stderr");
        return run;
    }

    TRun Run(const std::vector<std::string>& args, TStdout stdoutKind = TStdout::File, long addressSpaceKb = 0,
             const std::optional<std::string>& input = std::nullopt, const char* program = TAVRIN_MATRIX)
    {
        return Finish(Start(args, stdoutKind, addressSpaceKb, input, program));
    }

    // Names in the test folder that start with a dot: temporaries.
    bool HasTemporary() const
    {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with('.'))
                return true;
        }
        return false;
    }

    // Whether the process `pid` is writing a result into the test folder:
    // a hidden temporary there, or an unnamed file of the folder open in it
    // (its link in /proc reads "FOLDER/#INODE (deleted)").
    bool IsWritingResult(pid_t pid) const
    {
        if (HasTemporary())
            return true;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            const std::string target = fs::read_symlink(entry.path(), error).string();
            if (target.starts_with((fs::canonical(folder) / "#").string()) && target.ends_with(" (deleted)"))
                return true;
        }
        return false;
    }

    // Failed with `status`, said so in one line that holds `fragment`, wrote nothing else.
    static void ExpectError(const TRun& run, int status, const std::string& fragment)
    {
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tavrin-matrix: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.back(), '\n');
        EXPECT_NE(run.err.find(fragment), std::string::npos) << "no '" << fragment << "' in " << run.err;
    }

    static void ExpectOutput(const TRun& run, const std::string& expectedFile)
    {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, Read(Fixtures / expectedFile));
    }

    fs::path folder;
    int stdoutPipe = -1;
    // Variables the program gets besides LC_ALL=C, such as "TAVRIN_KERNEL=avx2".
    std::vector<std::string> environment;
    int deletedOutput = -1;  // the test's own descriptor of a deleted standard output
};

}  // namespace

TEST_F(TavrinMatrixTest, ValueSimilarityOfAllItemsByDefault)
{
    ExpectOutput(Run({Fixture("value.csv")}), "value-all.expected.csv");
    ExpectOutput(Run({"-m", "value", Fixture("value.csv")}), "value-all.expected.csv");
}

TEST_F(TavrinMatrixTest, OptionSpellingsGiveTheSameResult)
{
    const std::vector<std::vector<std::string>> spellings = {
        {"-i", "1,3", Fixture("value.csv")},
        {"--items=3,1,1", Fixture("value.csv")},
        {"-i3-3,1-1", Fixture("value.csv")},
        {Fixture("value.csv"), "--items", "1,3", "--decimals=2"},
        {"-i", "1,3", "-j", "1", Fixture("value.csv")},
        {"-i", "1,3", "--threads=3", "--measure=value", Fixture("value.csv")},
        {"-i", "1,3", "--", Fixture("value.csv")},
    };
    for (const auto& args : spellings) {
        SCOPED_TRACE(args.front());
        ExpectOutput(Run(args), "value-items13.expected.csv");
    }
}

TEST_F(TavrinMatrixTest, DecimalsAndMeasure)
{
    ExpectOutput(Run({"-i", "1,3", "-d", "0", Fixture("value.csv")}), "value-items13-d0.expected.csv");
    ExpectOutput(Run({"-i", "1,3", "-d10", Fixture("value.csv")}), "value-items13-d10.expected.csv");
    ExpectOutput(Run({"-m", "tendency", Fixture("tendency.csv")}), "tendency.expected.csv");
    ExpectOutput(Run({"--measure", "tendency", "-j", "2", Fixture("tendency.csv")}), "tendency.expected.csv");
}

// 佐藤 (1, 2, 3), 鈴木 (1, blank, 3), 高橋 (2, spaces, x), 田中 (3, 1, 2).
// Left out pair by pair, 佐藤 and 鈴木 agree; 高橋 shares one item with
// each: no value with at least 2, and a distance of 1 with at least 1.
TEST_F(TavrinMatrixTest, MissingAnswersLeftOutPairByPair)
{
    const auto expectOutput = [](const TRun& run, const std::string& expectedFile) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, Read(Fixtures / expectedFile));
    };
    expectOutput(Run({"-m", "tendency", "--missing", "pairwise", Fixture("gaps.csv")}),
                 "gaps-tendency-pairwise.expected.csv");
    expectOutput(Run({"--missing=pairwise", "--min-items=1", "-j", "2", Fixture("gaps.csv")}),
                 "gaps-value-pairwise-min1.expected.csv");
    const TRun zero = Run({"-m", "tendency", Fixture("gaps.csv")});
    EXPECT_EQ(zero.status, 0);
    EXPECT_EQ(zero.out, Run({"-m", "tendency", "--missing", "zero", "--min-items", "3", Fixture("gaps.csv")}).out)
        << "the least number of shared items only counts when answers are left out";
    EXPECT_NE(zero.out.find("0.65"), std::string::npos) << "佐藤 and 鈴木 with the blank as 0";
    EXPECT_NE(zero.err.find("0 として扱います"), std::string::npos) << zero.err;

    // Told once the file is written: the empty cells left out, the pairs without a value.
    const TRun pairwise =
        Run({"-m", "tendency", "--missing", "pairwise", "-o", (folder / "out.csv").string(), Fixture("gaps.csv")});
    EXPECT_EQ(pairwise.status, 0);
    EXPECT_EQ(Read(folder / "out.csv"), Read(Fixtures / "gaps-tendency-pairwise.expected.csv"));
    EXPECT_NE(pairwise.err.find("数値でないセルが 2 個あり、空欄としてペアごとに除外します"), std::string::npos)
        << pairwise.err;
    EXPECT_NE(pairwise.err.find("ペア 3 組は値がなく"), std::string::npos) << pairwise.err;
}

// Height and weight of three persons on different scales, scaled by hand:
// range gives (0, 0), (0.5, 0.5), (1, 1); z gives -1.2247, 0 and 1.2247 on
// both, and the two ends differ by 2.449 on each.
TEST_F(TavrinMatrixTest, ItemsScaledBeforeTheMeasure)
{
    const struct {
        std::string scale;
        std::string expected;
    } cases[] = {
        {"none", ",A,B,C\r\nA,,0.03,0.02\r\nB,0.03,,0.03\r\nC,0.02,0.03,\r\n"},
        {"range", ",A,B,C\r\nA,,0.59,0.41\r\nB,0.59,,0.59\r\nC,0.41,0.59,\r\n"},
        {"z", ",A,B,C\r\nA,,0.37,0.22\r\nB,0.37,,0.37\r\nC,0.22,0.37,\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const TRun run = Run({"--scale", c.scale, Fixture("scale.csv")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.expected);
    }
    EXPECT_EQ(Run({Fixture("scale.csv")}).out, cases[0].expected);

    // A spread beyond the long double is an error, as an overflow is
    // unscaled, not an item silently turned into 0.
    const struct {
        const char* values;
        const char* scale;
        const char* fragment;
    } beyond[] = {
        {"1e4932,-1e4932,0", "z", "浮動小数点数のオーバーフローです。"},
        {"1e4932,-1e4932,0", "range", "浮動小数点数のオーバーフローです。"},
        {"3e-2500,-3e-2500,0", "z", "浮動小数点数のアンダーフローです。"},
    };
    for (const auto& c : beyond) {
        SCOPED_TRACE(std::string(c.values) + " " + c.scale);
        std::string values = c.values;
        std::replace(values.begin(), values.end(), ',', ' ');
        std::istringstream split(values);
        std::ofstream file(folder / "beyond.csv", std::ios::binary);
        file << "n,a\n";
        char label = 'A';
        for (std::string value; split >> value; ++label)
            file << label << ',' << value << '\n';
        file.close();
        ExpectError(Run({"--scale", c.scale, (folder / "beyond.csv").string()}), 1, c.fragment);
    }
    // The same tiny values in range form keep their order: 1, 0 and 0.5.
    std::ofstream(folder / "tiny.csv", std::ios::binary) << "n,a\nA,3e-2500\nB,-3e-2500\nC,0\n";
    const TRun tiny = Run({"--scale", "range", "-m", "value", (folder / "tiny.csv").string()});
    EXPECT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_EQ(tiny.out, ",A,B,C\r\nA,,0.50,0.67\r\nB,0.50,,0.67\r\nC,0.67,0.67,\r\n");
}

// Each person's most similar others, checked by hand against the matrix
// files: labels quoted as there, the same number texts, equal values in file
// order, and every other person when --top goes beyond them.
TEST_F(TavrinMatrixTest, TopListsTheMostSimilarOthers)
{
    ExpectOutput(Run({"--top", "2", Fixture("value.csv")}), "value-top2.expected.csv");
    ExpectOutput(Run({"--top=2", "-j", "1", Fixture("value.csv")}), "value-top2.expected.csv");
    ExpectOutput(Run({"-m", "tendency", "-d", "1", "--top", "5", Fixture("tendency.csv")}),
                 "tendency-all-top-d1.expected.csv");

    const fs::path output = folder / "top.csv";
    const TRun toFile = Run({"-m", "tendency", "-d1", "--top", "3", "-o", output.string(), Fixture("tendency.csv")});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(Read(output), Read(Fixtures / "tendency-all-top-d1.expected.csv"));

    EXPECT_EQ(Run({"--top", "4", Fixture("one-person.csv")}).out, "person,rank,other,value\r\n");

    // A pair without a value ranks nowhere: 高橋 shares too few answers with anyone.
    const TRun gaps = Run({"--top", "3", "--missing", "pairwise", "-m", "tendency", Fixture("gaps.csv")});
    EXPECT_EQ(gaps.status, 0) << gaps.err;
    EXPECT_NE(gaps.err.find("ペア 3 組は値がなく、どの人の一覧にも入れませんでした"), std::string::npos) << gaps.err;
    EXPECT_EQ(gaps.out,
              Utf16ToAnsi(u"person,rank,other,value\r\n佐藤,1,鈴木,1.00\r\n佐藤,2,田中,-0.50\r\n"
                          u"鈴木,1,佐藤,1.00\r\n鈴木,2,田中,-1.00\r\n田中,1,佐藤,-0.50\r\n田中,2,鈴木,-1.00\r\n"));

    // UTF-8 as the matrix writes it, after a byte-order mark.
    EXPECT_EQ(Run({"--top", "2", "--output-encoding", "utf-8", Fixture("value.csv")}).out,
              "\xEF\xBB\xBF" + ToUtf8(AnsiToUtf16(Read(Fixtures / "value-top2.expected.csv"))));
}

// Answers 1-5 of 30 persons on 12 items, as written and moved by 1,000,000:
// exact arithmetic gives the same texts for both, at 10 decimals, matrix
// and nearest list; the 80-bit arithmetic loses digits to the level.
TEST_F(TavrinMatrixTest, ExactArithmeticDoesNotDependOnTheLevel)
{
    const auto write = [&](const std::string& name, long offset, bool blanks) {
        std::string text = "name";
        for (int k = 0; k < 12; ++k)
            text += ",q" + std::to_string(k);
        text += "\n";
        unsigned state = 12345;
        for (int p = 0; p < 30; ++p) {
            text += "p" + std::to_string(p);
            for (int k = 0; k < 12; ++k) {
                state = state * 1103515245u + 12345u;
                const unsigned draw = (state >> 16) % 7;
                text += draw < 5 || !blanks ? "," + std::to_string(offset + 1 + draw % 5) : ",";
            }
            text += "\n";
        }
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string();
    };
    // Blanks left out pair by pair move with the rest; blanks as 0 do not.
    const std::string plain = write("plain.csv", 0, true);
    const std::string moved = write("moved.csv", 1'000'000, true);
    const std::string full = write("full.csv", 0, false);
    const std::string fullMoved = write("full-moved.csv", 1'000'000, false);
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"-m", "tendency", "--missing", "pairwise"},
             {"-m", "tendency"},
             {"-m", "value", "--missing", "pairwise", "--min-items", "4"},
             {"-m", "tendency", "--top", "3"},
         }) {
        SCOPED_TRACE(options[1]);
        std::vector<std::string> exact = options;
        exact.insert(exact.end(), {"-d", "10", "--arithmetic", "exact"});
        std::vector<std::string> extended = options;
        extended.insert(extended.end(), {"-d", "10"});
        const auto run = [&](std::vector<std::string> args, const std::string& input) {
            args.push_back(input);
            const TRun result = Run(args);
            EXPECT_EQ(result.status, 0) << result.err;
            return result.out;
        };
        const bool pairwise = std::find(options.begin(), options.end(), "pairwise") != options.end();
        EXPECT_EQ(run(exact, pairwise ? plain : full), run(exact, pairwise ? moved : fullMoved));
        if (options[1] == "tendency" && options.size() == 4 && options[2] == "--missing") {
            EXPECT_NE(run(extended, plain), run(extended, moved));
        }
    }
}

TEST_F(TavrinMatrixTest, ExactArithmeticRefusesRoundedNumbers)
{
    std::ofstream(folder / "long.csv", std::ios::binary) << "h,a,b\nx,1,2\ny,3,1.00000000000000000000001\nz,2,1e-25\n";
    const std::string input = (folder / "long.csv").string();
    ExpectError(Run({"--arithmetic", "exact", input}), 1,
                "正確な値 (--arithmetic exact) では計算できません: 3 行 3 列");
    // The items chosen alone count; the default arithmetic takes every number.
    EXPECT_EQ(Run({"--arithmetic", "exact", "-i", "1", input}).status, 0);
    EXPECT_EQ(Run({input}).status, 0);
    ExpectError(Run({"--arithmetic", "fast", input}), 1, "計算精度 'fast'");
}

TEST_F(TavrinMatrixTest, SmallFilesGiveTheSmallShapes)
{
    TRun one = Run({Fixture("one-person.csv")});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, ",\x8d\x62\r\n\x8d\x62,\r\n");  // the label is 甲

    // The header row alone, also without a line feed.
    for (const char* headerOnly : {"header-only.csv", "no-line-feed.csv"}) {
        TRun none = Run({Fixture(headerOnly)});
        EXPECT_EQ(none.status, 0);
        EXPECT_EQ(none.out, "\"\"\r\n");
        EXPECT_EQ(none.err, "");
    }
}

TEST_F(TavrinMatrixTest, OutputFileGetsTheBytesAndReplacesAnOldOne)
{
    const fs::path output = folder / "結果.csv";
    std::ofstream(output) << "an older and much longer result file than the new one will be";
    const TRun run = Run({"-o", output.string(), "-m", "tendency", Fixture("tendency.csv")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Read(output), Read(Fixtures / "tendency.expected.csv"));
}

TEST_F(TavrinMatrixTest, HelpGoesToStandardOutput)
{
    const TRun run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--measure", "--missing zero|pairwise", "--min-items N", "--scale none|z|range"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_EQ(run.err, "");
}

// The product loop of the exact sums: the best by default, TAVRIN_KERNEL
// forces one; every loop this processor runs gives the same bytes, and a
// loop that does not exist or that the processor lacks is an error naming
// the choices.
TEST_F(TavrinMatrixTest, KernelIsNamedAndCanBeForced)
{
    const std::vector<std::string> kernels = TExactSums::SupportedKernels();
    const TRun version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tavrin-matrix ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("\nkernel: " + kernels.front() + "\n"), std::string::npos) << version.out;
    for (const std::string& kernel : kernels) {
        SCOPED_TRACE(kernel);
        environment = {"TAVRIN_KERNEL=" + kernel};
        EXPECT_NE(Run({"--version"}).out.find("\nkernel: " + kernel + "\n"), std::string::npos);
        ExpectOutput(Run({Fixture("value.csv")}), "value-all.expected.csv");
        ExpectOutput(Run({"-m", "tendency", Fixture("tendency.csv")}), "tendency.expected.csv");
        ExpectOutput(Run({"--top", "2", Fixture("value.csv")}), "value-top2.expected.csv");
    }
    const std::string choices = "(選べるのは " + EKernelChoice::Joined(kernels) + ")";
    environment = {"TAVRIN_KERNEL=sse5"};
    ExpectError(Run({"--version"}), 1, "TAVRIN_KERNEL の 'sse5' という計算ループはありません " + choices);
    ExpectError(Run({Fixture("value.csv")}), 1, choices);
    for (const std::string& kernel : TExactSums::KernelNames()) {
        if (std::find(kernels.begin(), kernels.end(), kernel) == kernels.end()) {
            environment = {"TAVRIN_KERNEL=" + kernel};
            ExpectError(Run({Fixture("value.csv")}), 1,
                        "TAVRIN_KERNEL の '" + kernel + "' はこのプロセッサでは使えません " + choices);
        }
    }
}

TEST_F(TavrinMatrixTest, UsageErrorsExitWithTwo)
{
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
    };
    const std::string input = Fixture("value.csv");
    const Case cases[] = {
        {{"--bogus=1", input}, "'--bogus'"},
        {{"-x", input}, "'-x'"},
        {{input, "-d"}, "'-d'"},
        {{input, "--output"}, "'--output'"},
        {{input, "--top"}, "'--top'"},
        {{"-t", "3", input}, "'-t'"},
        {{}, "入力ファイル"},
        {{"-d", "2"}, "入力ファイル"},
        {{input, input}, "value.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        ExpectError(Run(c.args), 2, c.fragment);
    }
}

TEST_F(TavrinMatrixTest, OtherErrorsExitWithOne)
{
    struct Case {
        std::vector<std::string> args;
        std::string fragment;
    };
    const std::string input = Fixture("value.csv");
    const Case cases[] = {
        {{Fixture("missing.csv")}, "missing.csv' を読み込めません: ファイルがありません"},
        {{Fixtures.string()}, "' を読み込めません: フォルダーです"},
        {{Fixture("empty.csv")}, "empty.csv' は空です"},
        {{"/dev/null"}, "'/dev/null' は空です"},
        {{Fixture("label-only.csv")}, "項目の列がありません"},
        {{"-i", "4", input}, "項目番号 4 は範囲外です"},
        {{"-i", "2-9", input}, "項目番号 2-9 は範囲外です"},
        {{"-i", "0", input}, "項目リスト '0'"},
        {{"-i", "1,,2", input}, "項目リスト"},
        {{"-i", "3-1", input}, "項目リスト"},
        {{"-i", "1-", input}, "項目リスト"},
        {{"-i", " 1", input}, "項目リスト"},
        {{"-i", "", input}, "項目リスト"},
        {{"-i", "99999999999", input}, "項目リスト"},
        {{"-d", "11", input}, "小数桁数 '11'"},
        {{"-d", "-1", input}, "小数桁数"},
        {{"-d", "2.0", input}, "小数桁数"},
        {{"-d", "two", input}, "小数桁数"},
        {{"-j", "0", input}, "スレッド数 '0'"},
        {{"-j", "-2", input}, "スレッド数"},
        {{"-m", "values", input}, "測定方法 'values'"},
        {{"--missing", "skip", input}, "空欄の扱い 'skip'"},
        {{"--min-items", "0", input}, "共通項目の最少数 '0'"},
        {{"--min-items", "two", input}, "共通項目の最少数"},
        {{"--scale", "zscore", input}, "項目の標準化 'zscore'"},
        {{"--top", "0", input}, "上位の人数 '0' は 1 以上の整数"},
        {{"--top", "-1", input}, "上位の人数 '-1'"},
        {{"--top", "2.5", input}, "上位の人数 '2.5'"},
        {{"--top", "ten", input}, "上位の人数 'ten'"},
        {{"--top", "", input}, "上位の人数 ''"},
        {{"--top", "99999999999999999999999", input}, "上位の人数"},
        {{"--top", "2", Fixture("overflow.csv")}, "浮動小数点数のオーバーフローです。"},
        {{"-o", (folder / "missing" / "out.csv").string(), input},
         "missing/out.csv' に保存できません: No such file or directory"},
        {{Fixture("overflow.csv")}, "浮動小数点数のオーバーフローです。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.fragment);
        ExpectError(Run(c.args), 1, c.fragment);
    }
}

// A table that cannot fit is refused before it is built, with the memory it
// needs; one that fits may still be refused for its calculation.
TEST_F(TavrinMatrixTest, TableTooLargeForTheMemorySaysHowMuchItNeeds)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator cannot start under an address-space limit";
#endif
    // 16 million one-letter columns (32 MB) need some 50 MB as a data set.
    const auto write = [this](const char* name, int columns) {
        std::string bytes = "name";
        for (int k = 0; k < columns; ++k)
            bytes += ",a";
        bytes += "\nx,1\ny,2\n";
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    };
    const std::string wide = write("wide.csv", 16'000'000);
    ExpectError(Run({wide}, TStdout::File, 64 * 1024), 1, "この表を作るには約 ");
    const TRun run = Run({wide}, TStdout::File, 64 * 1024);
    EXPECT_NE(run.err.find(" MB 必要ですが、使えるのは約 "), std::string::npos) << run.err;

    // Two million columns fit as a data set (5 MB), but not the calculation
    // over every one of them; the short rows are told of first.
    const TRun narrower = Run({write("narrower.csv", 2'000'000)}, TStdout::File, 96 * 1024);
    EXPECT_EQ(narrower.status, 1);
    EXPECT_NE(narrower.err.find("tavrin-matrix: メモリが足りません: この計算には約 "), std::string::npos)
        << narrower.err;
}

TEST_F(TavrinMatrixTest, UnreadableFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path locked = folder / "locked.csv";
    fs::copy_file(Fixtures / "value.csv", locked);
    fs::permissions(locked, fs::perms::none);
    ExpectError(Run({locked.string()}), 1, "読み取りの許可がありません");
}

TEST_F(TavrinMatrixTest, FailedRunLeavesTheOutputFileAlone)
{
    const fs::path output = folder / "kept.csv";
    std::ofstream(output) << "old";
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"-o", output.string(), Fixture("overflow.csv")},
             std::vector<std::string>{"-o", output.string(), "-i", "9", Fixture("value.csv")},
             std::vector<std::string>{"-o", output.string(), "-d", "11", Fixture("value.csv")},
             std::vector<std::string>{"-o", output.string(), Fixture("empty.csv")},
         }) {
        EXPECT_EQ(Run(args).status, 1);
        EXPECT_EQ(Read(output), "old");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 3) << "kept.csv, stdout, stderr only";
}

TEST_F(TavrinMatrixTest, WriteErrorsOnStandardOutput)
{
    ExpectError(Run({Fixture("value.csv")}, TStdout::ClosedPipe), 1, "標準出力に書き込めません: Broken pipe");
    ExpectError(Run({Fixture("value.csv")}, TStdout::Closed), 1, "標準出力に書き込めません: Bad file descriptor");
}

// -o names what to write to: a link's final file, a FIFO's reader, the
// standard output; none of them is replaced by a regular file.
TEST_F(TavrinMatrixTest, OutputIsWrittenThroughLinksFifosAndStandardOutput)
{
    const std::string expected = Read(Fixtures / "tendency.expected.csv");
    const std::vector<std::string> args = {"-m", "tendency", Fixture("tendency.csv")};
    auto withOutput = [&](const fs::path& output) {
        std::vector<std::string> all = {"-o", output.string()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };

    fs::create_directory(folder / "runs");
    std::ofstream(folder / "runs" / "2026.csv") << "old";
    fs::create_symlink("runs/2026.csv", folder / "latest.csv");
    TRun run = Run(withOutput(folder / "latest.csv"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(folder / "latest.csv"));
    EXPECT_EQ(Read(folder / "runs" / "2026.csv"), expected);

    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::atomic<bool> readerDone = false;
    std::thread reader([&] {
        received = Read(fifo);
        readerDone = true;
    });
    run = Run(withOutput(fifo));
    // A command that failed before opening the FIFO leaves the reader waiting
    // for a writer: one that opens and closes it gives the reader its end.
    while (!readerDone) {
        if (const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(fs::is_fifo(fifo));

    run = Run(withOutput("/dev/stdout"), TStdout::Pipe);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
    EXPECT_FALSE(HasTemporary());
}

// -o naming a standard descriptor writes to it where it stands, whatever it
// is open on: the same bytes as without -o, after what a file opened with >>
// held, into the same file, and no file of any other name appears.
TEST_F(TavrinMatrixTest, StandardDescriptorNamesWriteToTheOpenDescriptor)
{
    const std::string expected = Read(Fixtures / "tendency.expected.csv");
    const std::string before = "before\r\n";
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "-"}) {
        for (const TStdout kind : {TStdout::File, TStdout::Append, TStdout::Deleted, TStdout::Pipe, TStdout::Socket}) {
            SCOPED_TRACE(name + " onto kind " + std::to_string(static_cast<int>(kind)));
            ino_t inode = 0;  // of the file opened with >>
            if (kind == TStdout::Append) {
                std::ofstream(folder / "stdout", std::ios::binary) << before;
                struct stat st { };
                ::stat((folder / "stdout").c_str(), &st);
                inode = st.st_ino;
            }
            const TRun run = Run({"-m", "tendency", "-o", name, Fixture("tendency.csv")}, kind);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, kind == TStdout::Append ? before + expected : expected);
            if (kind == TStdout::Append) {
                struct stat st { };
                ::stat((folder / "stdout").c_str(), &st);
                EXPECT_EQ(st.st_ino, inode) << "standard output's file was replaced";
            }
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder))
                names.insert(entry.path().filename().string());
            names.erase("stdout");
            EXPECT_EQ(names, std::set<std::string>{"stderr"});
        }
    }
    for (const std::string name : {"/dev/stderr", "/dev/fd/2"}) {
        const TRun run = Run({"-m", "tendency", "-o", name, Fixture("tendency.csv")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, expected);
    }
}

// Past the file size limit the write fails with a message (not a silent
// death by SIGXFSZ), and the old file stays.
TEST_F(TavrinMatrixTest, FileSizeLimitIsReported)
{
    const fs::path output = folder / "out.csv";
    std::ofstream(output) << "old";
    struct rlimit saved { };
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 200;  // below the result's 258 bytes, above the message's
    ::setrlimit(RLIMIT_FSIZE, &small);  // inherited by the program
    const pid_t pid = Start({"-d", "10", "-o", output.string(), Fixture("value.csv")});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    const TRun run = Finish(pid);
    ExpectError(run, 1, "File too large");
    EXPECT_EQ(Read(output), "old");
    EXPECT_FALSE(HasTemporary());
}

// Any signal that ends the program while the result is being written
// (SIGINT, SIGTERM, SIGHUP, and those that end it by default without a
// handler of their own in mind: SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, ..., and
// SIGKILL, which none sees): the program dies of the signal, the old file
// stays and no temporary is left.
TEST_F(TavrinMatrixTest, InterruptedWriteLeavesNoTemporary)
{
    // Big enough that writing takes a while: 2,500 persons, 10 decimals.
    const fs::path input = folder / "big.csv";
    {
        std::ofstream out(input, std::ios::binary);
        out << "name,a,b\n";
        for (int p = 0; p < 2500; ++p)
            out << 'p' << p << ',' << p % 97 << ',' << p % 89 << '\n';
    }
    const fs::path output = folder / "out.csv";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                             SIGPWR, SIGRTMIN + 1, SIGKILL}) {
        SCOPED_TRACE(signal);
        std::ofstream(output) << "old";
        // SIGQUIT and SIGXCPU would leave a core file: none is written.
        struct rlimit savedCore { };
        ::getrlimit(RLIMIT_CORE, &savedCore);
        struct rlimit noCore = savedCore;
        noCore.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &noCore);
        const pid_t pid = Start({"-d", "10", "-o", output.string(), input.string()});
        ::setrlimit(RLIMIT_CORE, &savedCore);
        ASSERT_GT(pid, 0);
        bool sent = false;
        bool named = false;
        int status = 0;
        while (!sent && ::waitpid(pid, &status, WNOHANG) == 0) {
            if (IsWritingResult(pid)) {
                named = HasTemporary();
                sent = ::kill(pid, signal) == 0;
            }
        }
        if (!sent)
            GTEST_SKIP() << "the run ended before it could be interrupted";
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (signal == SIGKILL && named) {
            // A file system without unnamed files: the temporary, named from
            // the start, stays after SIGKILL, which no handler sees.
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().starts_with('.'))
                    fs::remove(entry.path());
        }
        EXPECT_FALSE(HasTemporary());
        // On a busy machine the run may finish its write between our look and
        // the signal's arrival; then it has replaced the file as it should.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            continue;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Read(output), "old");
    }
}

// 400,000 persons need about 1.2 TB for their 8e10 pairs: refused before
// any pair is computed, with both figures.
TEST_F(TavrinMatrixTest, CalculationTooBigForMemoryIsRefusedAtOnce)
{
    const fs::path input = folder / "huge.csv";
    {
        std::ofstream out(input, std::ios::binary);
        out << "name,a\n";
        for (int p = 0; p < 400000; ++p)
            out << 'p' << p << ",1\n";
    }
    const fs::path output = folder / "out.csv";
    const TRun run = Run({"-o", output.string(), input.string()});
    ExpectError(run, 1, "メモリが足りません: この計算には約 745.2 GB 必要ですが、使えるのは約 ");
    EXPECT_FALSE(fs::exists(output));
}

// --top never holds the matrix: 12,000 persons, whose matrix (1.2 GB) is
// refused under a 512 MB address space, get their lists within it.
TEST_F(TavrinMatrixTest, TopNeedsNoRoomForTheMatrix)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator cannot start under an address-space limit";
#endif
    const fs::path input = folder / "large.csv";
    {
        std::ofstream out(input, std::ios::binary);
        out << "name,a\n";
        for (int p = 0; p < 12000; ++p)
            out << 'p' << p << ',' << p % 97 << "\n";
    }
    constexpr long Limit = 512 * 1024;
    ExpectError(Run({input.string()}, TStdout::File, Limit), 1, "メモリが足りません");
    const TRun top = Run({"--top", "3", input.string()}, TStdout::File, Limit);
    EXPECT_EQ(top.status, 0) << top.err;
    EXPECT_EQ(std::count(top.out.begin(), top.out.end(), '\n'), 1 + 3 * 12000);
    // p0 is 0 like p97, p194 and p291, the first of its equals.
    const std::string first = "person,rank,other,value\r\np0,1,p97,1.00\r\np0,2,p194,1.00\r\np0,3,p291,1.00\r\n";
    EXPECT_EQ(top.out.substr(0, first.size()), first);
}

// --top weighs its memory before it copies the chosen items: 200 persons
// over two million (empty) items would take gigabytes of copies, and the
// run is refused with both figures instead of running out on the way.
TEST_F(TavrinMatrixTest, TopOfAWideTableIsRefusedBeforeItsCopies)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator cannot start under an address-space limit";
#endif
    const fs::path input = folder / "wide.csv";
    {
        std::ofstream out(input, std::ios::binary);
        out << 'n' << std::string(2'000'000, ',') << "\r\n";
        for (int p = 0; p < 200; ++p)
            out << 'p' << p << ',' << p % 5 << "\r\n";
    }
    // The short rows are told of first.
    const TRun run = Run({"--top", "3", input.string()}, TStdout::File, 512 * 1024);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("\ntavrin-matrix: メモリが足りません: この計算には約 "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" GB 必要ですが、使えるのは約 "), std::string::npos) << run.err;
}

// Under an address-space limit, a run that fits fits under every higher
// limit too: the heap's reserves do not grow with the threads that happened
// to start.
TEST_F(TavrinMatrixTest, MemoryCheckUnderALimitIsMonotonic)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator cannot start under an address-space limit";
#endif
    const fs::path input = folder / "tall.csv";
    {
        std::ofstream out(input, std::ios::binary);
        out << "name,a,b,c,d,e\n";
        for (int p = 0; p < 3000; ++p)
            out << 'p' << p << ',' << p % 5 << ',' << p % 7 << ',' << p % 3 << ',' << p % 11 << ',' << p % 2 << "\n";
    }
    std::string outcomes;
    for (long limitMb = 48; limitMb <= 200; limitMb += 8) {
        const TRun run =
            Run({"--top", "3", "-o", (folder / "top.csv").string(), input.string()}, TStdout::File, limitMb * 1024);
        EXPECT_TRUE(run.status == 0 || run.err.find("メモリが足りません: この計算には約 ") != std::string::npos)
            << limitMb << " MB: " << run.err;
        outcomes += run.status == 0 ? '+' : '-';
    }
    EXPECT_EQ(outcomes.find('-', outcomes.find('+')), std::string::npos) << outcomes;
    EXPECT_EQ(outcomes.back(), '+') << outcomes;
}

// The small files that the reader mends or tells of: the persons of the
// result, the warnings on standard error, and --strict failing on every
// file with a finding without writing anything.
TEST_F(TavrinMatrixTest, MendedAndDamagedFiles)
{
    struct TCase {
        const char* file;
        std::u16string labels;  // the result's first line
        std::vector<std::string> warnings;
    };
    std::u16string utf8Labels;  // 山田0 to 山田19, then Ren without its stray byte
    for (int p = 0; p < 20; ++p) {
        utf8Labels += u",山田";
        for (const char digit : std::to_string(p))
            utf8Labels += static_cast<char16_t>(digit);
    }
    utf8Labels += u",Ren";
    const TCase cases[] = {
        {"no-final-line-feed.csv", u",甲,乙", {}},
        {"half-width-kana.csv", u",\"ﾔﾏﾀﾞ ﾀﾛｳ\",\"ｽｽﾞｷ ﾊﾅｺ\"", {}},  // quoted for the space
        {"byte-ff.csv", u",甲,乙,丙", {"CP932 の文字でないバイト 1 個を読み飛ばしました (最初: 3 行目)"}},
        {"nul.csv", u",甲,乙", {"CP932 の文字でないバイト 1 個を読み飛ばしました (最初: 2 行目)"}},
        // The replacement character is written as '?'.
        {"unassigned-pair.csv",
         u",?藤,乙",
         {"CP932 の文字にならない符号 1 個を置換文字 (\xEF\xBF\xBD) として読みました (最初: 2 行目)"}},
        // A lead byte whose trail byte is dropped stands alone; the next letter reads intact.
        {"lead-byte-before-dropped.csv",
         u",?A,?Z",
         {"CP932 の文字でないバイト 2 個を読み飛ばしました (最初: 2 行目)",
          "CP932 の文字にならない符号 2 個を置換文字 (\xEF\xBF\xBD) として読みました (最初: 2 行目)"}},
        // Old Mac line ends: the whole file is its header row.
        {"cr-line-ends.csv",
         u"\"\"",
         {"CR だけの行末 (古い Mac の形式) が 3 個あり、行の区切りとして読んでいません (最初: 1 行目)"}},
        // UTF-8 despite a stray Latin-1 byte, which is dropped and told.
        {"utf8-stray-byte.csv", utf8Labels, {"UTF-8 の文字でないバイト 1 個を読み飛ばしました (最初: 22 行目)"}},
        {"unclosed-quote.csv",
         u",甲",
         {"3 行目で開いた引用符 (\") が閉じられていないため、そこからファイルの終わりまでの 2 行が一つのセルになり、"
          "行として読まれていません"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        const TRun run = Run({ReaderFixture(c.file)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\r')), Utf16ToAnsi(c.labels));
        std::string warnings;
        for (const std::string& warning : c.warnings)
            warnings += "tavrin-matrix: warning: " + warning + "\n";
        EXPECT_EQ(run.err, warnings);

        const TRun strict = Run({"--strict", ReaderFixture(c.file)});
        if (c.warnings.empty()) {
            EXPECT_EQ(strict.status, 0) << strict.err;
            EXPECT_EQ(strict.out, run.out);
            EXPECT_EQ(strict.err, "");
        } else {
            EXPECT_EQ(strict.status, 1);
            EXPECT_EQ(strict.out, "");
            EXPECT_EQ(strict.err.rfind("tavrin-matrix: " + c.warnings.front() + "\n", 0), 0u) << strict.err;
            EXPECT_NE(strict.err.find("に上の問題があるため中止しました (--strict)\n"), std::string::npos)
                << strict.err;
        }
    }
}

// One warning line for each kind of finding, the damage first; the run
// still succeeds, and --strict makes it fail without touching the output file.
TEST_F(TavrinMatrixTest, EachFindingIsOneWarningLine)
{
    const fs::path input = folder / "ragged.csv";
    std::ofstream(input, std::ios::binary) << "name,a,b\nx,1,,\ny,-,2\nz\nw,,x\x01\nv,1,\"2\n";
    const TRun run = Run({input.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        run.err,
        "tavrin-matrix: warning: 6 行目で開いた引用符 (\") が閉じられていないため、そこからファイルの終わりまでの 1 "
        "行が"
        "一つのセルになり、行として読まれていません\n"
        "tavrin-matrix: warning: CP932 の文字でないバイト 1 個を読み飛ばしました (最初: 5 行目)\n"
        "tavrin-matrix: warning: 見出し行よりセルの少ない行が 1 行あり、足りないセルは 0 として扱います (最初: 4 行)\n"
        "tavrin-matrix: warning: 見出し行よりセルの多い行が 1 行あり、見出しのない列も項目になります (最初: 2 行)\n"
        "tavrin-matrix: warning: 数値でないセルが 2 個あり、0 として扱います (最初: 3 行 2 列)\n"
        "tavrin-matrix: warning: 空のセルが 3 個あり、0 として扱います (最初: 2 行 3 列)\n");
    EXPECT_EQ(run.out.substr(0, run.out.find('\r')), ",x,y,z,w");

    const fs::path output = folder / "kept.csv";
    std::ofstream(output) << "old";
    const TRun strict = Run({"--strict", "-o", output.string(), input.string()});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(std::count(strict.err.begin(), strict.err.end(), '\n'), 7) << strict.err;
    EXPECT_EQ(Read(output), "old");
}

// Standard input, /dev/stdin and pipes are read to their end; a named pipe
// without a writer is not waited for.
TEST_F(TavrinMatrixTest, PipesAreReadToTheirEnd)
{
    const std::string bytes = Read(Fixtures / "value.csv");
    ExpectOutput(Run({"-"}, TStdout::File, 0, bytes), "value-all.expected.csv");
    ExpectOutput(Run({"/dev/stdin"}, TStdout::File, 0, bytes), "value-all.expected.csv");
    // Bigger than a pipe holds (long labels, few persons), ending without a line feed.
    std::string big = "name,a\n";
    int persons = 0;
    for (; big.size() < 200000; ++persons) {
        big.append("p").append(std::to_string(persons)).append(1000, 'x').append(",1\n");
    }
    big += "last,2";
    const TRun many = Run({"-"}, TStdout::File, 0, big);
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(std::count(many.out.begin(), many.out.end(), '\n'), persons + 2);
    EXPECT_NE(many.out.find("\r\nlast,"), std::string::npos);

    if (fs::exists("/bin/bash")) {
        const TRun substituted =
            Run({"-c", std::string("exec '") + TAVRIN_MATRIX + "' <(cat '" + Fixture("value.csv") + "')"},
                TStdout::File, 0, std::nullopt, "/bin/bash");
        ExpectOutput(substituted, "value-all.expected.csv");
    }

    const fs::path fifo = folder / "pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ExpectError(Run({fifo.string()}), 1, "pipe.csv' は空です");
    ExpectError(Run({"-"}), 1, "標準入力 は空です");
}

TEST_F(TavrinMatrixTest, HelpTellsOfStrictAndStandardInput)
{
    const TRun run = Run({"--help"});
    EXPECT_NE(run.out.find("--strict"), std::string::npos);
    EXPECT_NE(run.out.find("標準入力"), std::string::npos);
    ExpectError(Run({"-s", Fixture("value.csv")}), 2, "'-s'");
    ExpectError(Run({"--strict=yes", Fixture("value.csv")}), 2, "'--strict' は値をとりません");
}

// The same table saved in each encoding a user may have gives the same
// result, read by detection or by the encoding named; the default output
// is CP932, and --output-encoding utf-8 writes the same text as UTF-8
// behind a byte-order mark.
TEST_F(TavrinMatrixTest, EveryInputEncodingGivesTheSameResult)
{
    const TRun cp932 = Run({ReaderFixture("encoding-cp932.csv")});
    ASSERT_EQ(cp932.status, 0) << cp932.err;
    EXPECT_EQ(cp932.err, "");
    EXPECT_EQ(cp932.out.substr(0, cp932.out.find('\r')), Utf16ToAnsi(u",佐藤,\"山田, 花子\",ｽｽﾞｷ,髙橋"));
    struct TCase {
        const char* file;
        const char* encoding;
    };
    const TCase cases[] = {
        {"encoding-cp932.csv", "cp932"},    {"encoding-utf8-bom.csv", "utf-8"}, {"encoding-utf8.csv", "utf-8"},
        {"encoding-utf16le.csv", "utf-16"}, {"encoding-utf16be.csv", "utf-16"},
    };
    const std::string utf8 = "\xEF\xBB\xBF" + ToUtf8(AnsiToUtf16(cp932.out));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{ReaderFixture(c.file)},
              std::vector<std::string>{"--encoding", c.encoding, ReaderFixture(c.file)},
              std::vector<std::string>{"--encoding=auto", ReaderFixture(c.file)}}) {
            const TRun run = Run(args);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, cp932.out);
        }
        const TRun asUtf8 = Run({"--output-encoding", "utf-8", ReaderFixture(c.file)});
        EXPECT_EQ(asUtf8.status, 0) << asUtf8.err;
        EXPECT_EQ(asUtf8.out, utf8);
        EXPECT_EQ(Run({"--output-encoding=cp932", ReaderFixture(c.file)}).out, cp932.out);
    }
}

TEST_F(TavrinMatrixTest, LabelsThatCp932CannotHold)
{
    const std::string input = ReaderFixture("labels-not-in-cp932.csv");
    const std::string warning = "CP932 で書けない文字を含むラベルが 2 個あり、その文字は ? になります (最初: '森鷗外'、"
                                "--output-encoding utf-8 ならそのまま書けます)";
    const TRun run = Run({input});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tavrin-matrix: warning: " + warning + "\n");
    EXPECT_EQ(run.out.substr(0, run.out.find('\r')), Utf16ToAnsi(u",森?外,?,佐藤"));

    const TRun utf8 = Run({"--output-encoding", "utf-8", input});
    EXPECT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(utf8.err, "");
    EXPECT_EQ(utf8.out.substr(0, utf8.out.find('\r')), "\xEF\xBB\xBF" + ToUtf8(u",森鷗外,😀,佐藤"));

    const fs::path output = folder / "kept.csv";
    std::ofstream(output) << "old";
    const TRun strict = Run({"--strict", "-o", output.string(), input});
    ExpectError(strict, 1, warning + " (--strict)");
    EXPECT_EQ(Read(output), "old");
}

// Bytes that are no character of the encoding read are told of by the
// encoding's name; a UTF-8 file with a broken byte and no mark is CP932 to
// detection, and reads as UTF-8 when asked.
TEST_F(TavrinMatrixTest, DroppedBytesOfEachEncoding)
{
    const std::string table = "name,a\n" + ToUtf8(u"佐藤") + "\xFF,1\n" + ToUtf8(u"鈴木") + ",2\n";
    const fs::path withMark = folder / "mark.csv", withoutMark = folder / "plain.csv";
    std::ofstream(withMark, std::ios::binary) << "\xEF\xBB\xBF" << table;
    std::ofstream(withoutMark, std::ios::binary) << table;
    const std::string dropped =
        "tavrin-matrix: warning: UTF-8 の文字でないバイト 1 個を読み飛ばしました (最初: 2 行目)\n";
    const std::string labels = Utf16ToAnsi(u",佐藤,鈴木");

    const TRun marked = Run({withMark.string()});
    EXPECT_EQ(marked.status, 0);
    EXPECT_EQ(marked.err, dropped);
    EXPECT_EQ(marked.out.substr(0, marked.out.find('\r')), labels);

    const TRun chosen = Run({"--enc=utf-8", withoutMark.string()});
    EXPECT_EQ(chosen.err, dropped);
    EXPECT_EQ(chosen.out, marked.out);

    const TRun detected = Run({withoutMark.string()});
    EXPECT_NE(detected.err.find("CP932 の文字でないバイト"), std::string::npos) << detected.err;
    EXPECT_NE(detected.out.substr(0, detected.out.find('\r')), labels);
}

TEST_F(TavrinMatrixTest, EncodingOptionsTakeOnlyTheirValues)
{
    const std::string input = Fixture("value.csv");
    ExpectError(Run({"--encoding=sjis", input}), 1, "文字コード 'sjis' は auto、cp932、utf-8、utf-16");
    ExpectError(Run({"--output-encoding", "utf-16", input}), 1, "出力の文字コード 'utf-16' は cp932 か utf-8");
    ExpectError(Run({input, "--encoding"}), 2, "'--encoding' には値が必要です");
    ExpectError(Run({"--out", "x.csv", input}), 2, "'--out' はあいまいです (--output, --output-encoding)");
    const TRun help = Run({"--help"});
    EXPECT_NE(help.out.find("--encoding auto|cp932|utf-8|utf-16"), std::string::npos);
    EXPECT_NE(help.out.find("--output-encoding cp932|utf-8"), std::string::npos);
}

TEST_F(TavrinMatrixTest, GroupsInsteadOfTheMatrix)
{
    // Value similarity of value.csv: 田中 and 佐藤 are closest; average
    // linkage then joins 鈴木 and ソフィア, single linkage ソフィア to the first two.
    const std::u16string header = u"person,group\r\n";
    const std::u16string average =
        header + u"\"田中 太郎\",1\r\n佐藤　花子,1\r\n\"鈴木,\"\"表\"\"\",2\r\nソフィア,2\r\n";
    const std::u16string single =
        header + u"\"田中 太郎\",1\r\n佐藤　花子,1\r\n\"鈴木,\"\"表\"\"\",2\r\nソフィア,1\r\n";
    struct TCase {
        std::vector<std::string> Args;
        std::u16string Expected;
    };
    const TCase cases[] = {
        {{"--groups", "2"}, average},
        {{"--groups=2", "--linkage", "average", "-d", "5"}, average},
        {{"--groups", "2", "--linkage", "complete"}, average},
        {{"--groups", "2", "--linkage", "ward"}, average},
        {{"--groups", "2", "--linkage=single", "-j", "1"}, single},
        {{"--groups", "1"}, header + u"\"田中 太郎\",1\r\n佐藤　花子,1\r\n\"鈴木,\"\"表\"\"\",1\r\nソフィア,1\r\n"},
        {{"--groups", "4", "--items", "1-3"},
         header + u"\"田中 太郎\",1\r\n佐藤　花子,2\r\n\"鈴木,\"\"表\"\"\",3\r\nソフィア,4\r\n"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back(Fixture("value.csv"));
        const TRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, Utf16ToAnsi(c.Expected)) << testing::PrintToString(c.Args);
    }

    // UTF-8 with its byte-order mark, and to a file.
    EXPECT_EQ(Run({"--groups", "2", "--output-encoding", "utf-8", Fixture("value.csv")}).out,
              "\xEF\xBB\xBF" + ToUtf8(average));
    const fs::path output = folder / "groups.csv";
    const TRun toFile = Run({"--groups", "2", "-o", output.string(), Fixture("value.csv")});
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(Read(output), Utf16ToAnsi(average));
    EXPECT_EQ(Run({"--groups", "1", Fixture("one-person.csv")}).out, Utf16ToAnsi(header + u"甲,1\r\n"));

    // auto names the number it chose; pairs without a value are the farthest.
    const TRun gaps = Run({"--groups", "auto", "-m", "tendency", "--missing", "pairwise", Fixture("gaps.csv")});
    EXPECT_EQ(gaps.status, 0) << gaps.err;
    EXPECT_EQ(gaps.out, Utf16ToAnsi(header + u"佐藤,1\r\n鈴木,1\r\n高橋,2\r\n田中,3\r\n"));
    EXPECT_NE(gaps.err.find("グループ数 3 (平均シルエット幅 0.50) を選びました"), std::string::npos) << gaps.err;
    EXPECT_NE(gaps.err.find("ペア 3 組は値がなく、距離 2 (最も遠い) として扱いました"), std::string::npos) << gaps.err;
}

TEST_F(TavrinMatrixTest, GroupsRefuseWhatTheyCannotDo)
{
    const std::string value = Fixture("value.csv");
    ExpectError(Run({"--groups", "0", value}), 1, "グループ数 '0' は 1 以上の整数か auto で指定してください");
    ExpectError(Run({"--groups", "two", value}), 1, "グループ数 'two'");
    ExpectError(Run({"--groups", "-1", value}), 1, "グループ数 '-1'");
    ExpectError(Run({"--groups", "5", value}), 1, "グループ数 5 は人数 (4 人) 以下で指定してください");
    ExpectError(Run({"--groups", "auto", Fixture("one-person.csv")}), 1, "--groups auto には 3 人以上が必要です");
    ExpectError(Run({"--groups", "2", "--linkage", "centroid", value}), 1,
                "連結法 'centroid' は average、complete、single、ward のどれかで指定してください");
    ExpectError(Run({"--linkage", "ward", value}), 2, "--linkage は --groups と一緒に指定してください");
    ExpectError(Run({"--groups", "2", "--top", "1", value}), 2, "--groups と --top は一緒に指定できません");
    ExpectError(Run({"--groups", value}), 2, "入力ファイルが指定されていません");

    // The clustering's double a pair comes on top of the matrix, before anything is computed.
    const fs::path input = folder / "huge.csv";
    {
        std::ofstream out(input, std::ios::binary);
        out << "name,a\n";
        for (int p = 0; p < 400000; ++p)
            out << 'p' << p << ",1\n";
    }
    ExpectError(Run({"--groups", "3", input.string()}), 1, "メモリが足りません: この計算には約 1341.3 GB 必要ですが");
}
