#pragma once
// The whole CSV file as a rectangular table of zero-terminated byte strings:
// CP932 when the file is read as CP932, UTF-8 when it is read as UTF-8 or
// UTF-16 (see CellsAreUtf8).
#include "read/TCsvLoadResult.h"
#include "read/TReadAccount.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCsv {
public:
    // Told, on the thread that reads, how far a read has come: after
    // accepted bytes of both passes, `done` accepted bytes so far of at most
    // `total` (the text's bytes, counted once for each pass). It returns how
    // many further accepted bytes the reader may take before it calls again
    // (0: after the very next accepted byte, so a hook that always returns 0
    // is called after every accepted byte; SIZE_MAX: not again in this
    // pass), or nothing to stop the read: Load then fails with Cancelled.
    // The table must not be read while Load runs.
    using TProgress = std::function<std::optional<std::size_t>(std::uint64_t done, std::uint64_t total)>;

    TCsv();
    ~TCsv();
    TCsv(const TCsv&) = delete;
    TCsv& operator=(const TCsv&) = delete;

    // What Load reads from.
    enum class TSources {
        RegularFiles,  // anything else fails with NotRegularFile before a byte is read
        Any,  // pipes, terminals and devices too, read to their end
    };

    // The encoding the next Load reads the text in; Auto (the default)
    // detects it (see ChooseEncoding). UTF-16 text is turned into UTF-8
    // first; the reader's rules then apply to the characters of the text as
    // they apply to CP932 bytes, and bytes that are no character of the
    // encoding are left out and counted like the dropped bytes of CP932.
    void SetEncoding(TEncodingChoice choice);

    // fileName: the native file-system path (on Linux the bytes as they are).
    // Fails when this object is already loaded or the file cannot be read
    // (missing, a directory, no permission, not a regular file where only
    // those are asked for, a read error, or 4 GiB - 1 bytes or more); a
    // failed read leaves the object empty. Opening never waits for the
    // writer of a named pipe: one without a writer reads as empty. Memory
    // running out while the table is built, or an exception from the progress hook,
    // leaves the object empty and reaches the caller; so does a stop asked
    // by the progress hook, as Cancelled.
    TCsvLoadResult Load(const char* fileName, const TProgress& progress = {},
                        TSources sources = TSources::RegularFiles);
    // The same from an open descriptor of any kind, read from where it
    // stands to its end; the descriptor stays open.
    TCsvLoadResult LoadDescriptor(int fd, const TProgress& progress = {});

    // What the text held, as far as the reader can tell (the cell counts
    // are left to the data set build); all zero while empty.
    const TReadAccount& GetAccount() const;

    // Whether the cells hold UTF-8 (the file was read as UTF-8 or UTF-16)
    // rather than CP932.
    bool CellsAreUtf8() const;

    std::uint32_t GetRowCount() const;
    std::uint32_t GetColCount() const;
    // The longest cell in bytes plus one; 0 while empty.
    std::uint32_t GetCellSize() const;
    // The cell's zero-terminated bytes, valid while the object lives; null
    // when row or col is out of range.
    const char* GetCell(std::uint32_t row, std::uint32_t col) const;
    // Exactly GetColCount() strings; row must be below GetRowCount() (an
    // empty vector otherwise). Cells that the row lacks read as empty.
    std::vector<std::string> GetRow(int row) const;
    // The same texts as GetRow, as views of the stored bytes (valid while the
    // object lives) put into `cells`, whose earlier contents are replaced: no
    // copies, and a caller that passes the same vector for every row does not
    // allocate after the first. `cells` is left empty when row is out of range.
    // Returns how many of the cells the file's row has; the others, up to
    // GetColCount(), are the empty ones of a short row.
    // Safe to call from several threads at once.
    std::uint32_t GetRowView(std::uint32_t row, std::vector<std::string_view>& cells) const;
    // The stored cells of a row back to back, each followed by its zero byte
    // (valid while the object lives): fewer than GetColCount() cells when the
    // row is short, the missing ones being empty. Empty when row is out of
    // range. Safe to call from several threads at once.
    std::string_view GetRowText(std::uint32_t row) const;

private:
    void Clear();
    TCsvLoadResult Read(int fd, TSources sources, const TProgress& progress);
    TCsvLoadResult ReadText(int fd, TSources sources);
    TCsvLoadResult ReadStream(int fd);
    TCsvLoadResult Decode();
    const char* Text() const;
    void Measure(const TProgress& progress);
    void Fill(const TProgress& progress);

    std::uint32_t rowCount = 0;
    std::uint32_t colCount = 0;
    std::uint32_t cellSize = 0;
    // While Load runs, the file's text (textSize bytes). Fill turns the same buffer into the cells: row r's cells lie
    // back to back in [rowStart[r], rowStart[r + 1]), each with its
    // terminator. A row may hold fewer cells than colCount; the missing ones
    // read as empty strings.
    struct TFreeBytes {
        void operator()(char* bytes) const;
    };
    std::unique_ptr<char[], TFreeBytes> arena;
    std::size_t textSize = 0;
    std::size_t textStart = 0;  // the text begins behind a byte-order mark
    TEncodingChoice encodingChoice = TEncodingChoice::Auto;
    TDroppedBytes decodeDropped;  // bytes left out while the text was decoded
    std::vector<std::uint32_t> rowStart;
    TReadAccount account;
    bool loaded = false;
};
