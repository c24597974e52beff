#pragma once
// What every process of tavrin-matrix-mpi holds of the calculation: the
// settings, where the persons' blocks begin, and its own block of persons
// as the calculator compares them (missing answers marked, items scaled
// over all persons by rank 0). Rank 0 also holds every label.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TMatrixCommandLine.h"
#include "TMpiComm.h"
#include "calc/CalculatorFactory.h"
#include "data/TTextList.h"
#include "text/TNumberFormat.h"

// Messages of the run, one tag each.
enum TTag : int {
    TagBlock = 1,
    TagLabels,
    TagVisitor,
    TagVisitorLists,
    TagLists,
    TagRows,
    TagTransposed,
};

class TShare {
public:
    TShare(const TMpiComm& comm, const TMatrixCommandLine& command, TNumberFormat numberFormat)
        : Comm(comm), Command(command), NumberFormat(numberFormat)
    {
    }

    const TMpiComm& Comm;
    const TMatrixCommandLine& Command;
    const TNumberFormat NumberFormat;
    // The options as the processes' calculators take them.
    TCalcOptions Options;
    // Threads each process computes on.
    unsigned Threads = 1;
    std::uint64_t Persons = 0;
    std::vector<std::int32_t> Items;
    TSumPath Path = TSumPath::Fastest;
    // The persons of this process: [Start(rank), Start(rank + 1)), without
    // labels.
    TPersonList Own;
    // Rank 0: every person's label, in file order.
    std::shared_ptr<const TTextList> Labels;
    // The file fields of the labels of this process's persons (for the
    // matrix).
    std::vector<std::string> OwnLabelFields;
    // --checkpoint: the folder; empty without.
    std::string Checkpoint;

    // The first person of process `rank`'s block; Start(Size()) is Persons.
    std::uint32_t Start(int rank) const
    {
        return static_cast<std::uint32_t>(Persons * static_cast<std::uint64_t>(rank) /
                                          static_cast<std::uint64_t>(Comm.Size()));
    }
    std::uint32_t BlockSize(int rank) const { return Start(rank + 1) - Start(rank); }

    // The ring's steps after the own block: at step s = 1 .. Steps()
    // process r borrows the block of r + s and lends its own to r - s.
    // With an even number of processes the last step pairs each process
    // with the one half-way round, and the two share that pair of blocks.
    int Steps() const { return Comm.Size() / 2; }

    // What a process compares at a step: rows [RowsFirst, RowsEnd) of the
    // earlier of the two blocks (in file order) against every person of the
    // later one.
    struct TStepPairs {
        int Lender = 0;  // whose block comes here
        int Borrower = 0;  // where the own block goes
        bool OwnFirst = true;  // the own block is the earlier one
        std::uint32_t RowsFirst = 0;
        std::uint32_t RowsEnd = 0;
    };
    TStepPairs PairsAt(int step) const
    {
        const int rank = Comm.Rank();
        const int size = Comm.Size();
        TStepPairs pairs;
        pairs.Lender = (rank + step) % size;
        pairs.Borrower = (rank - step + size) % size;
        pairs.OwnFirst = rank < pairs.Lender;
        const int first = pairs.OwnFirst ? rank : pairs.Lender;
        pairs.RowsEnd = BlockSize(first);
        if (size % 2 == 0 && step == Steps()) {
            const std::uint32_t half = BlockSize(first) / 2;
            (pairs.OwnFirst ? pairs.RowsEnd : pairs.RowsFirst) = half;
        }
        return pairs;
    }

    // The persons a step compares, in file order: the rows of the earlier
    // block, then the later block; the split is at RowsEnd - RowsFirst.
    TPersonList StepPersons(const TStepPairs& pairs, const TPersonList& visitor) const
    {
        const TPersonList& first = pairs.OwnFirst ? Own : visitor;
        const TPersonList& second = pairs.OwnFirst ? visitor : Own;
        TPersonList persons;
        persons.reserve(pairs.RowsEnd - pairs.RowsFirst + second.size());
        persons.insert(persons.end(), first.begin() + pairs.RowsFirst, first.begin() + pairs.RowsEnd);
        persons.insert(persons.end(), second.begin(), second.end());
        return persons;
    }

    // A calculator on the given persons (blocks in file order) with the
    // run's options and path.
    std::unique_ptr<TCalculator> Calculator(TPersonList persons, TPairStore store) const
    {
        TCalcOptions options = Options;
        options.Store = store;
        return CreatePreparedCalculator(options, std::move(persons), Items, Path);
    }
};

// For the tests of a lost process: TAVRIN_MPI_TEST_KILL=RANK:POINT makes
// that process kill itself at that point (a step's number once the step is
// done, or "lines" once it has sent its first lines). At a point that every
// process passes (`everyProcess`), they all get there first, so that what
// the others have done by then is the same every time.
void KillForTest(const TShare& share, const std::string& point, bool everyProcess);

// Rank 0's persons as bytes, and back: the values of the items only.
std::string PersonsToWire(const TPersonList& persons, std::size_t first, std::size_t end, std::size_t items);
TPersonList PersonsFromWire(std::string_view bytes);

// The nearest-persons run (--top) and the matrix run; each returns the
// error text of this process (empty when none) after the run's last
// message, for the caller to agree on.
std::string RunNearest(TShare& share);
std::string RunMatrix(TShare& share);
