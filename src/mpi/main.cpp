// tavrin-matrix-mpi: tavrin-matrix shared out among the processes of an MPI
// run (mpirun, srun), writing the very bytes that tavrin-matrix writes.
//
// Rank 0 reads the input, checks it and tells what tavrin-matrix tells,
// prepares the persons (missing answers, scaling over all of them) and
// hands each process its block of persons; the blocks then meet in a ring
// (TShare), and rank 0 writes the result.
#include <mpi.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ErrorWords.h"
#include "MatrixInput.h"
#include "ParallelWords.h"
#include "TMatrixCommandLine.h"
#include "TShare.h"
#include "TavrinVersion.h"
#include "calc/TExactSums.h"
#include "output/TResultMatrixText.h"
#include "sys/AtomicFileWriter.h"
#include "sys/MemoryEstimate.h"
#include "sys/WriteAll.h"

namespace {

using MatrixInput::Report;

// What rank 0 says when the run is ended from outside: the launcher ends
// every process once one of them has died.
std::string lostLine;

extern "C" void OnEndedFromOutside(int signal)
{
    RemoveUnfinishedTemporaryFile();
    WriteAll(STDERR_FILENO, lostLine);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void TellWhenEndedFromOutside()
{
    lostLine = MatrixInput::ProgramName() + ": " + Words::ProcessLostText() + "\n";
    struct sigaction action { };
    action.sa_handler = OnEndedFromOutside;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
}

// Takes --checkpoint DIR (or --checkpoint=DIR) out of the arguments: the
// rest is tavrin-matrix's command line.
std::string TakeCheckpoint(std::vector<std::string>& args)
{
    std::string folder;
    for (std::size_t k = 1; k < args.size(); ++k) {
        if (args[k] == "--")
            break;
        if (args[k] == "--checkpoint") {
            if (k + 1 >= args.size())
                throw EUsageError("--checkpoint にはフォルダを指定してください");
            folder = args[k + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(k),
                       args.begin() + static_cast<std::ptrdiff_t>(k) + 2);
            --k;
        } else if (args[k].rfind("--checkpoint=", 0) == 0) {
            folder = args[k].substr(std::strlen("--checkpoint="));
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(k));
            --k;
        }
    }
    return folder;
}

std::string HelpText()
{
    std::string text = TMatrixCommandLine::HelpText();
    // The same options, under this program's name.
    for (std::size_t at = 0; (at = text.find("tavrin-matrix ", at)) != std::string::npos; at += 18)
        text.replace(at, 14, "tavrin-matrix-mpi ");
    text += "\n"
            "tavrin-matrix-mpi は mpirun や srun で複数のプロセスに分けて計算し、tavrin-matrix と同じ結果を書きます:\n"
            "  mpirun -n 4 tavrin-matrix-mpi --top 10 -o nearest.csv answers.csv\n"
            "      --checkpoint DIR           --top の途中経過を DIR に残し、中断した計算を同じプロセス数で再開する\n"
            "  -j N は各プロセスのスレッド数です (既定 1)。--groups と --arithmetic exact は使えません。\n";
    return text;
}

void WriteVersion()
{
    char library[MPI_MAX_LIBRARY_VERSION_STRING] = {};
    int length = 0;
    MPI_Get_library_version(library, &length);
    std::string mpi(library, static_cast<std::size_t>(length));
    mpi = mpi.substr(0, mpi.find_first_of(",\n"));
    MatrixInput::WriteStandardOutput(std::string("tavrin-matrix-mpi ") + TavrinVersion +
                                     "\nkernel: " + TExactSums::ChosenKernel() + "\nmpi: " + mpi + "\n");
}

std::string PersonsFromRank0(TShare& share)
{
    const TMpiComm& comm = share.Comm;
    const TMatrixCommandLine& command = share.Command;
    std::string error;
    TPersonList all;
    if (comm.Rank() == 0) {
        try {
            TDataSet dataSet = MatrixInput::ReadDataSet(command, share.NumberFormat);
            const std::vector<std::int32_t> items =
                command.ItemIndices(static_cast<std::uint32_t>(dataSet.ItemCount()));
            TChosenItems chosen = ChooseItems(dataSet, items);
            share.Labels = dataSet.Labels();
            dataSet = TDataSet();
            share.Persons = chosen.Persons.size();
            share.Items = chosen.Items;
            all = PreparePersons(share.Options, std::move(chosen.Persons), share.Items, chosen.Missing);
            share.Path = SumPathFor(share.Options, all, share.Items);
            if (command.OutputEncoding == TResultEncoding::Cp932)
                MatrixInput::ReportLabelsNotInCp932(
                    command, TResultMatrixText::FindLabelsNotInCp932(*share.Labels, share.Persons));
        } catch (const std::exception& e) {
            error = Words::ErrorText(e);
        }
    }
    error = comm.FirstError(error);
    if (!error.empty())
        return error;

    TWireWriter header;
    header.Put<std::uint64_t>(share.Persons);
    header.Put<std::uint64_t>(share.Items.size());
    header.Put<int>(share.Path == TSumPath::Fastest ? 1 : 0);
    const std::string headerBytes = comm.Broadcast(header.Bytes());
    TWireReader read(headerBytes);
    share.Persons = read.Get<std::uint64_t>();
    share.Items.resize(read.Get<std::uint64_t>());
    for (std::size_t k = 0; k < share.Items.size(); ++k)
        share.Items[k] = static_cast<std::int32_t>(k);
    share.Path = read.Get<int>() == 1 ? TSumPath::Fastest : TSumPath::Loops;

    const bool matrix = command.Top == 0;
    const auto labelFields = [&](int rank) {
        TWireWriter fields;
        for (std::uint32_t p = share.Start(rank); p < share.Start(rank + 1); ++p)
            fields.PutBytes(TResultMatrixText::FileField((*share.Labels)[p], command.OutputEncoding));
        return fields.Bytes();
    };
    const auto takeFields = [&](std::string_view bytes) {
        TWireReader fields(bytes);
        while (!fields.AtEnd())
            share.OwnLabelFields.emplace_back(fields.GetBytes());
    };
    if (comm.Rank() == 0) {
        for (int rank = 1; rank < comm.Size(); ++rank) {
            comm.Send(rank, TagBlock, PersonsToWire(all, share.Start(rank), share.Start(rank + 1), share.Items.size()));
            if (matrix)
                comm.Send(rank, TagLabels, labelFields(rank));
        }
        all.erase(all.begin() + share.Start(1), all.end());
        share.Own = std::move(all);
        if (matrix)
            takeFields(labelFields(0));
    } else {
        share.Own = PersonsFromWire(comm.Receive(0, TagBlock));
        if (matrix)
            takeFields(comm.Receive(0, TagLabels));
    }
    return {};
}

int Run(const TMpiComm& comm, const TMatrixCommandLine& command, TNumberFormat numberFormat,
        const std::string& checkpoint)
{
    TShare share(comm, command, numberFormat);
    share.Options = command.Options;
    share.Threads = command.Threads == 0 ? 1 : command.Threads;
    share.Checkpoint = checkpoint;
    std::string error = PersonsFromRank0(share);
    if (error.empty()) {
        try {
            error = command.Top > 0 ? RunNearest(share) : RunMatrix(share);
        } catch (const std::exception& e) {
            error = Words::ErrorText(e);
        }
        error = comm.FirstError(error);
    }
    if (error.empty())
        return 0;
    if (comm.Rank() == 0)
        Report(error);
    return 1;
}

// Whether this process is rank 0 of its run, or runs alone, as the launchers
// tell it before MPI starts.
bool FirstOfTheRun()
{
    for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK", "SLURM_PROCID"}) {
        const char* rank = std::getenv(name);
        if (rank != nullptr && std::string_view(rank) != "0")
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // The decimal separator follows the user's locale, as in tavrin-matrix.
    std::setlocale(LC_ALL, "");
    const TNumberFormat numberFormat = TNumberFormat::FromProcessLocale();
    MatrixInput::SetProgramName("tavrin-matrix-mpi");
    RemoveTemporaryOnFatalSignals();
    ShareOneHeapUnderAddressLimit();

    // The command line first, without MPI: --help, --version and a wrong
    // command need no run (and no launcher). Every process reads the same
    // command line; the first one tells what is wrong.
    const bool tells = FirstOfTheRun();
    std::optional<TMatrixCommandLine> command;
    std::string checkpoint;
    try {
        std::vector<std::string> args(argv, argv + argc);
        checkpoint = TakeCheckpoint(args);
        command = TMatrixCommandLine::Parse(args);
        if (command->Help) {
            if (tells)
                MatrixInput::WriteStandardOutput(HelpText());
            return 0;
        }
        // The product loop: TAVRIN_KERNEL or the best this processor runs.
        TExactSums::ChosenKernel();
        if (command->Version) {
            if (tells)
                WriteVersion();
            return 0;
        }
        if (command->HasGroups)
            throw std::runtime_error(Words::NotAcrossProcessesText("--groups"));
        if (command->Options.Arithmetic == TArithmetic::Exact)
            throw std::runtime_error(Words::NotAcrossProcessesText("--arithmetic exact"));
        if (!checkpoint.empty() && command->Top == 0)
            throw EUsageError("--checkpoint は --top と一緒に使います");
    } catch (const EUsageError& e) {
        if (tells)
            Report(std::string(e.what()) + " (使い方は --help)");
        return 2;
    } catch (const std::exception& e) {
        if (tells)
            Report(Words::ErrorText(e));
        return 1;
    }

    MPI_Init(&argc, &argv);
    int status = 1;
    int rank = 0;
    {
        const TMpiComm comm;
        rank = comm.Rank();
        if (rank == 0)
            TellWhenEndedFromOutside();
        try {
            status = Run(comm, *command, numberFormat, checkpoint);
        } catch (const std::exception& e) {
            // Outside the run's agreed steps (memory gone while passing
            // messages, say): the others cannot be told, so the run ends.
            Report(Words::ErrorText(e));
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
    }
    MPI_Finalize();
    // Every process ends with the same outcome, which rank 0 has told; only
    // its status counts, so that the launcher does not end rank 0 from
    // outside while it finishes, nor add a notice of its own.
    return rank == 0 ? status : 0;
}
