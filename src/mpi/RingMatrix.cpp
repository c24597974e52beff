// The full matrix across processes. Each process holds the lines of its
// own persons (a band of the matrix: its persons against everybody). The
// blocks meet as for --top: step 0 fills the band's square of the own block,
// step s the pairs of the own block with the block of process r + s
// (TShare::PairsAt), whose mirror image goes to that process for its band.
// Every pair is computed once. Then each process turns its band into the file's lines,
// and rank 0 writes the header line, its own lines and then every other
// process's lines as they arrive, in rank order: the file in file order.
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>

#include "ErrorWords.h"
#include "MatrixInput.h"
#include "TShare.h"
#include "output/TResultMatrixText.h"
#include "run/TParallelRunner.h"
#include "sys/AtomicFileWriter.h"

namespace {

// The lines of a band go to rank 0 in pieces of about this many bytes.
constexpr std::size_t PieceBytes = std::size_t{1} << 20;

// The band of this process: row p (its p-th person) against every person.
class TBand {
public:
    TBand(std::size_t rows, std::size_t columns) : columns(columns), values(rows * columns) { }
    long double& At(std::size_t row, std::size_t column) { return values[row * columns + column]; }
    const long double* Row(std::size_t row) const { return values.data() + row * columns; }

private:
    std::size_t columns;
    std::vector<long double> values;
};

// Computes the pairs of persons `rows` x `columns` of a calculator, row by
// row on the share's threads: put(row, column, value) for each; a row from
// `first` on (the upper triangle) when `within`.
template<class Put>
std::uint64_t ComputeRows(TCalculator& calculator, std::uint32_t rows, std::uint32_t columnsFirst,
                          std::uint32_t columnsEnd, bool within, unsigned threads, Put put)
{
    std::atomic<std::uint64_t> without{0};
    TRunOptions options;
    options.Threads = threads;
    options.ThreadSafe = calculator.IsThreadSafe();
    TParallelRunner runner(
        rows,
        [&](TParallelRunner::TPiece& piece) {
            const auto i = static_cast<std::uint32_t>(piece.Index());
            const std::uint32_t from = within ? i + 1 : columnsFirst;
            if (from >= columnsEnd)
                return;
            thread_local std::vector<long double> values;
            const std::size_t count = columnsEnd - from;
            values.resize(count);
            for (std::size_t done = 0; done < count;)
                done += calculator.ComputeRun(i, static_cast<std::uint32_t>(from + done), count - done,
                                              values.data() + done);
            std::uint64_t none = 0;
            for (std::size_t c = 0; c < count; ++c) {
                none += std::isnan(values[c]) ? 1 : 0;
                put(i, static_cast<std::uint32_t>(from + c), values[c]);
            }
            if (none != 0)
                without.fetch_add(none);
        },
        std::move(options));
    runner.Run();
    return without.load();
}

}  // namespace

std::string RunMatrix(TShare& share)
{
    const TMpiComm& comm = share.Comm;
    const int rank = comm.Rank();
    const int size = comm.Size();
    const std::size_t n = share.Persons;
    const std::uint32_t own = share.Start(rank);
    const std::size_t ownCount = share.Own.size();
    TBand band(ownCount, n);
    std::uint64_t without = 0;
    std::string error;

    try {
        const std::unique_ptr<TCalculator> calculator = share.Calculator(share.Own, TPairStore::None);
        without +=
            ComputeRows(*calculator, static_cast<std::uint32_t>(ownCount), 0, static_cast<std::uint32_t>(ownCount),
                        true, share.Threads, [&](std::uint32_t i, std::uint32_t j, long double value) {
                            band.At(i, own + j) = value;
                            band.At(j, own + i) = value;
                        });
    } catch (const std::exception& e) {
        error = Words::ErrorText(e);
    }
    KillForTest(share, "0", true);

    for (int step = 1; step <= share.Steps(); ++step) {
        const TShare::TStepPairs pairs = share.PairsAt(step);
        std::string visitorBytes =
            comm.Exchange(pairs.Borrower, PersonsToWire(share.Own, 0, share.Own.size(), share.Items.size()),
                          pairs.Lender, TagVisitor);
        // The mirror image for the lender: the part of its persons' rows
        // computed here, against the own persons, after where it goes.
        std::string mirror;
        if (error.empty()) {
            try {
                const TPersonList visitor = PersonsFromWire(visitorBytes);
                visitorBytes.clear();
                const std::uint32_t visitorFirst = share.Start(pairs.Lender);
                const std::uint32_t split = pairs.RowsEnd - pairs.RowsFirst;
                const std::size_t secondCount = pairs.OwnFirst ? visitor.size() : ownCount;
                const std::unique_ptr<TCalculator> calculator =
                    share.Calculator(share.StepPersons(pairs, visitor), TPairStore::None);
                // The lender's rows [mirrorRow, + mirrorRows) against the own
                // persons [mirrorColumn, + mirrorColumns).
                const std::size_t mirrorRow = pairs.OwnFirst ? 0 : pairs.RowsFirst;
                const std::size_t mirrorRows = pairs.OwnFirst ? visitor.size() : split;
                const std::size_t mirrorColumn = own + (pairs.OwnFirst ? pairs.RowsFirst : 0);
                const std::size_t mirrorColumns = pairs.OwnFirst ? split : ownCount;
                std::vector<long double> mirrored(mirrorRows * mirrorColumns);
                without += ComputeRows(*calculator, split, split, static_cast<std::uint32_t>(split + secondCount),
                                       false, share.Threads, [&](std::uint32_t i, std::uint32_t j, long double value) {
                                           // Row i of the earlier block's part, person j - split
                                           // of the later block.
                                           const std::size_t o = pairs.OwnFirst ? pairs.RowsFirst + i : j - split;
                                           const std::size_t v = pairs.OwnFirst ? j - split : pairs.RowsFirst + i;
                                           band.At(o, visitorFirst + v) = value;
                                           mirrored[(v - mirrorRow) * mirrorColumns + (own + o - mirrorColumn)] = value;
                                       });
                TWireWriter wire;
                wire.Put<std::uint64_t>(mirrorRow);
                wire.Put<std::uint64_t>(mirrorRows);
                wire.Put<std::uint64_t>(mirrorColumn);
                wire.Put<std::uint64_t>(mirrorColumns);
                wire.Bytes().reserve(32 + mirrored.size() * 10);
                for (const long double value : mirrored)
                    wire.PutLongDouble(value);
                mirror = std::move(wire.Bytes());
            } catch (const std::exception& e) {
                error = Words::ErrorText(e);
                mirror.clear();
            }
        }
        const std::string back = comm.Exchange(pairs.Lender, mirror, pairs.Borrower, TagTransposed);
        if (!back.empty()) {
            TWireReader wire(back);
            const auto row = wire.Get<std::uint64_t>();
            const auto rows = wire.Get<std::uint64_t>();
            const auto column = wire.Get<std::uint64_t>();
            const auto columns = wire.Get<std::uint64_t>();
            for (std::size_t o = row; o < row + rows; ++o)
                for (std::size_t c = column; c < column + columns; ++c)
                    band.At(o, c) = wire.GetLongDouble();
        }
        KillForTest(share, std::to_string(step), true);
    }

    error = comm.FirstError(error);
    if (!error.empty())
        return error;
    without = comm.Sum(without);

    const TMatrixCommandLine& command = share.Command;
    TResultMatrixText text(share.NumberFormat);
    text.SetDecimals(command.Decimals);
    text.SetEncoding(command.OutputEncoding);
    // The own lines, a piece at a time.
    const auto ownLines = [&](const std::function<void(std::string_view)>& put) {
        std::string piece;
        for (std::size_t p = 0; p < ownCount; ++p) {
            piece += share.OwnLabelFields[p];
            text.AppendValueFields(piece, band.Row(p), n, own + p);
            piece += "\r\n";
            if (piece.size() >= PieceBytes || p + 1 == ownCount) {
                put(piece);
                piece.clear();
            }
        }
    };
    if (rank != 0) {
        ownLines([&](std::string_view piece) {
            comm.Send(0, TagRows, piece);
            KillForTest(share, "lines", false);
        });
        comm.Send(0, TagRows, {});
    } else {
        bool drained = false;
        const auto produce = [&](const TByteSink& sink) {
            // A sink that fails stops the writing, but every process's lines
            // are still taken, so that none waits for ever.
            std::exception_ptr failure;
            const auto put = [&](std::string_view bytes) {
                if (failure)
                    return;
                try {
                    sink(bytes);
                } catch (...) {
                    failure = std::current_exception();
                }
            };
            if (command.OutputEncoding == TResultEncoding::Utf8)
                put("\xEF\xBB\xBF");
            std::string header;
            for (std::size_t p = 0; p < n; ++p) {
                header += ',';
                header += TResultMatrixText::FileField((*share.Labels)[p], command.OutputEncoding);
            }
            header += "\r\n";
            put(header);
            ownLines(put);
            for (int from = 1; from < size; ++from)
                for (std::string piece; !(piece = comm.Receive(from, TagRows)).empty();)
                    put(piece);
            drained = true;
            if (failure)
                std::rethrow_exception(failure);
        };
        try {
            if (command.HasOutput && command.Output != "-")
                WriteFileAtomically(command.Output, produce);
            else
                produce(MatrixInput::WriteStandardOutput);
        } catch (const std::exception& e) {
            error = Words::ErrorText(e);
        }
        if (!drained)
            for (int from = 1; from < size; ++from)
                while (!comm.Receive(from, TagRows).empty()) { }
    }
    error = comm.FirstError(error);
    if (!error.empty())
        return error;
    if (rank == 0)
        MatrixInput::ReportPairsWithoutValue(command, without, "空のフィールドにしました");
    return {};
}
