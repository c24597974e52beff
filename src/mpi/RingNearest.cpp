// --top across processes. Each process keeps the K best of its own persons.
// Step 0 compares its own block within itself; at step s process r borrows
// the block of process r + s, compares the pairs across the two blocks
// (TShare::PairsAt) with a calculator on both blocks in file order, keeps
// what its own persons gained and sends the borrowed persons' best back to
// their owner.
// Every pair is compared once, and the K best of a person are the K best
// of everything offered to it in whatever order (TTopNeighbours), so the
// lists are those of one machine.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "ErrorWords.h"
#include "MatrixInput.h"
#include "ParallelWords.h"
#include "TShare.h"
#include "analysis/NearestNeighbours.h"
#include "output/TNeighbourListText.h"
#include "sys/AtomicFileWriter.h"

namespace {

using TLists = std::vector<std::vector<TNeighbour>>;

// Lists of persons [first, end) as bytes, each person's others as they are.
std::string ListsToWire(const TLists& lists, std::size_t first, std::size_t end)
{
    TWireWriter wire;
    wire.Put<std::uint64_t>(end - first);
    for (std::size_t p = first; p < end; ++p) {
        wire.Put<std::uint64_t>(lists[p].size());
        for (const TNeighbour& neighbour : lists[p]) {
            wire.Put<std::int32_t>(neighbour.Person);
            wire.PutLongDouble(neighbour.Value);
        }
    }
    return std::move(wire.Bytes());
}

// Calls take(p, neighbour) for each neighbour of the p-th person of the bytes.
template<class Take>
void ListsFromWire(std::string_view bytes, Take take)
{
    if (bytes.empty())
        return;
    TWireReader wire(bytes);
    const auto count = wire.Get<std::uint64_t>();
    for (std::uint64_t p = 0; p < count; ++p) {
        const auto size = wire.Get<std::uint64_t>();
        for (std::uint64_t k = 0; k < size; ++k) {
            TNeighbour neighbour;
            neighbour.Person = wire.Get<std::int32_t>();
            neighbour.Value = wire.GetLongDouble();
            take(static_cast<std::size_t>(p), neighbour);
        }
    }
}

// The kept lists without emptying the keepers.
TLists Snapshot(const std::vector<TTopNeighbours>& keepers)
{
    TLists lists;
    lists.reserve(keepers.size());
    for (TTopNeighbours copy : keepers)
        lists.push_back(copy.Take());
    return lists;
}

// The state of this process after a step, in the checkpoint folder: what
// the run is (so that another run's files are never taken), the step, the
// pairs without value counted so far and the own persons' lists.
class TCheckpoint {
public:
    explicit TCheckpoint(const TShare& share) : share(share)
    {
        TWireWriter key;
        key.PutBytes("tavrin-matrix-mpi --top 1");
        key.Put<std::uint64_t>(share.Persons);
        key.Put<std::uint64_t>(share.Items.size());
        key.Put<std::uint64_t>(share.Command.Top);
        key.Put<int>(share.Comm.Size());
        key.Put<int>(share.Comm.Rank());
        key.Put<int>(static_cast<int>(share.Options.Measure));
        key.Put<int>(static_cast<int>(share.Options.Missing));
        key.Put<std::uint32_t>(share.Options.MinItems);
        key.Put<int>(static_cast<int>(share.Options.Scaling));
        key.Put<int>(share.Path == TSumPath::Fastest ? 1 : 0);
        // The own persons' values, so that a changed input starts afresh.
        std::uint64_t hash = 14695981039346656037ull;
        for (const TPerson& person : share.Own) {
            for (const long double value : person.Values()) {
                const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
                for (int b = 0; b < 10; ++b)
                    hash = (hash ^ bytes[b]) * 1099511628211ull;
            }
        }
        key.Put<std::uint64_t>(hash);
        this->key = std::move(key.Bytes());
    }

    bool Enabled() const { return !share.Checkpoint.empty(); }

    // Makes the folder where it is missing.
    void MakeFolder() const
    {
        if (::mkdir(share.Checkpoint.c_str(), 0777) != 0 && errno != EEXIST)
            throw std::runtime_error(Words::CheckpointFolderText(share.Checkpoint, Words::SystemErrorText(errno)));
    }

    void Save(int step, std::uint64_t without, const std::vector<TTopNeighbours>& keepers) const
    {
        TWireWriter wire;
        wire.PutBytes(key);
        wire.Put<int>(step);
        wire.Put<std::uint64_t>(without);
        const TLists lists = Snapshot(keepers);
        wire.PutBytes(ListsToWire(lists, 0, lists.size()));
        try {
            WriteFileAtomically(FileName(step), wire.Bytes());
        } catch (const std::exception& e) {
            throw std::runtime_error(Words::CheckpointFolderText(share.Checkpoint, Words::ErrorText(e)));
        }
        // The step before stays, for processes that have not saved this one.
        if (step >= 2)
            ::unlink(FileName(step - 2).c_str());
    }

    // The latest step saved by this run's process, or -1.
    int Latest() const
    {
        for (int step = share.Steps(); step >= 0; --step)
            if (Load(step, nullptr, nullptr))
                return step;
        return -1;
    }

    bool Load(int step, std::uint64_t* without, std::vector<TTopNeighbours>* keepers) const
    {
        std::string bytes;
        try {
            if (!ReadFile(FileName(step), bytes))
                return false;
            TWireReader wire(bytes);
            if (wire.GetBytes() != key || wire.Get<int>() != step)
                return false;
            const auto counted = wire.Get<std::uint64_t>();
            const std::string_view lists = wire.GetBytes();
            if (keepers != nullptr) {
                ListsFromWire(lists,
                              [&](std::size_t p, const TNeighbour& n) { (*keepers).at(p).Offer(n.Person, n.Value); });
                *without = counted;
            }
            return wire.AtEnd();
        } catch (const std::exception&) {
            return false;
        }
    }

    void RemoveAll() const
    {
        for (int step = 0; step <= share.Steps(); ++step)
            ::unlink(FileName(step).c_str());
    }

private:
    std::string FileName(int step) const
    {
        return share.Checkpoint + "/top-" + std::to_string(share.Comm.Size()) + "-" +
            std::to_string(share.Comm.Rank()) + "." + std::to_string(step);
    }

    static bool ReadFile(const std::string& name, std::string& bytes)
    {
        std::FILE* file = std::fopen(name.c_str(), "rb");
        if (file == nullptr)
            return false;
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        std::fclose(file);
        return true;
    }

    const TShare& share;
    std::string key;
};

}  // namespace

std::string RunNearest(TShare& share)
{
    const TMpiComm& comm = share.Comm;
    const int rank = comm.Rank();
    const int size = comm.Size();
    const std::uint64_t n = share.Persons;
    const std::size_t limit = n < 2 ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(share.Command.Top, n - 1));
    const std::uint32_t own = share.Start(rank);
    std::vector<TTopNeighbours> keepers(share.Own.size(), TTopNeighbours(limit));
    std::uint64_t without = 0;
    std::string error;

    const TCheckpoint checkpoint(share);
    int done = -1;
    if (checkpoint.Enabled()) {
        try {
            checkpoint.MakeFolder();
        } catch (const std::exception& e) {
            error = e.what();
        }
        error = comm.FirstError(error);
        if (!error.empty())
            return error;
        done = comm.Min(checkpoint.Latest());
        if (done >= 0) {
            const bool loaded = checkpoint.Load(done, &without, &keepers);
            if (comm.Min(loaded ? 1 : 0) == 0) {
                done = -1;
                without = 0;
                keepers.assign(share.Own.size(), TTopNeighbours(limit));
            }
        }
        if (done >= 0 && rank == 0)
            MatrixInput::Report(Words::ResumedText(share.Checkpoint, done + 1, share.Steps() + 1));
    }

    const auto offer = [&keepers](std::size_t p, const TNeighbour& neighbour) {
        keepers[p].Offer(neighbour.Person, neighbour.Value);
    };
    const auto saveStep = [&](int step) {
        if (checkpoint.Enabled() && error.empty()) {
            try {
                checkpoint.Save(step, without, keepers);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        KillForTest(share, std::to_string(step), true);
    };

    // Step 0: the own block within itself.
    if (done < 0 && limit > 0) {
        try {
            const std::unique_ptr<TCalculator> calculator = share.Calculator(share.Own, TPairStore::None);
            std::uint64_t none = 0;
            TLists lists = FindNearestNeighbours(*calculator, limit, share.Threads, {}, &none);
            without += none;
            for (std::size_t p = 0; p < lists.size(); ++p)
                for (const TNeighbour& neighbour : lists[p])
                    keepers[p].Offer(neighbour.Person + static_cast<std::int32_t>(own), neighbour.Value);
        } catch (const std::exception& e) {
            error = Words::ErrorText(e);
        }
    }
    if (done < 0)
        saveStep(0);

    for (int step = std::max(1, done + 1); step <= share.Steps(); ++step) {
        const TShare::TStepPairs pairs = share.PairsAt(step);
        std::string visitorBytes =
            comm.Exchange(pairs.Borrower, PersonsToWire(share.Own, 0, share.Own.size(), share.Items.size()),
                          pairs.Lender, TagVisitor);
        // The borrowed persons' best, for their owner.
        std::string returned;
        if (error.empty() && limit > 0) {
            try {
                const TPersonList visitor = PersonsFromWire(visitorBytes);
                visitorBytes.clear();
                const std::uint32_t split = pairs.RowsEnd - pairs.RowsFirst;
                const std::unique_ptr<TCalculator> calculator =
                    share.Calculator(share.StepPersons(pairs, visitor), TPairStore::None);
                std::uint64_t none = 0;
                TLists lists = FindNearestNeighboursAcross(*calculator, split, limit, share.Threads, {}, &none);
                without += none;
                // Local persons to persons of the file, and to their places
                // in the own and the borrowed block.
                const std::uint32_t visitorFirst = share.Start(pairs.Lender);
                const std::uint32_t firstStart = (pairs.OwnFirst ? own : visitorFirst) + pairs.RowsFirst;
                const std::uint32_t secondStart = pairs.OwnFirst ? visitorFirst : own;
                for (auto& list : lists)
                    for (TNeighbour& neighbour : list)
                        neighbour.Person = static_cast<std::int32_t>(
                            static_cast<std::uint32_t>(neighbour.Person) < split
                                ? firstStart + static_cast<std::uint32_t>(neighbour.Person)
                                : secondStart + static_cast<std::uint32_t>(neighbour.Person) - split);
                TLists visitorLists(visitor.size());
                for (std::size_t local = 0; local < lists.size(); ++local) {
                    const bool inFirst = local < split;
                    const std::size_t place = inFirst ? pairs.RowsFirst + local : local - split;
                    if (inFirst == pairs.OwnFirst) {
                        for (const TNeighbour& neighbour : lists[local])
                            keepers[place].Offer(neighbour.Person, neighbour.Value);
                    } else {
                        visitorLists[place] = std::move(lists[local]);
                    }
                }
                returned = ListsToWire(visitorLists, 0, visitorLists.size());
            } catch (const std::exception& e) {
                error = Words::ErrorText(e);
                returned.clear();
            }
        }
        ListsFromWire(comm.Exchange(pairs.Lender, returned, pairs.Borrower, TagVisitorLists), offer);
        saveStep(step);
    }

    error = comm.FirstError(error);
    if (!error.empty())
        return error;
    without = comm.Sum(without);

    // Every list to rank 0, which writes them as tavrin-matrix does.
    TLists ownLists;
    ownLists.reserve(keepers.size());
    for (TTopNeighbours& keeper : keepers)
        ownLists.push_back(keeper.Take());
    keepers.clear();
    if (rank != 0) {
        comm.Send(0, TagLists, ListsToWire(ownLists, 0, ownLists.size()));
    } else {
        TLists lists(n);
        for (std::size_t p = 0; p < ownLists.size(); ++p)
            lists[p] = std::move(ownLists[p]);
        for (int from = 1; from < size; ++from) {
            const std::uint32_t first = share.Start(from);
            ListsFromWire(comm.Receive(from, TagLists),
                          [&](std::size_t p, const TNeighbour& neighbour) { lists[first + p].push_back(neighbour); });
        }
        try {
            const TMatrixCommandLine& command = share.Command;
            const TNeighbourListText text(*share.Labels, lists, share.NumberFormat, command.Decimals,
                                          command.OutputEncoding);
            if (command.HasOutput && command.Output != "-")
                text.SaveToCsvFile(command.Output, share.Threads);
            else
                text.WriteCsvFile(MatrixInput::WriteStandardOutput, share.Threads);
        } catch (const std::exception& e) {
            error = Words::ErrorText(e);
        }
    }
    error = comm.FirstError(error);
    if (!error.empty())
        return error;
    if (rank == 0)
        MatrixInput::ReportPairsWithoutValue(share.Command, without, "どの人の一覧にも入れませんでした");
    if (checkpoint.Enabled())
        checkpoint.RemoveAll();
    return {};
}
