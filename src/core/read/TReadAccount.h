#pragma once
// What a file held and what reading it did to it: the counts a user needs to
// trust the table or to mend the file. The reader fills the text part, the
// data set build the cell part. Rows and columns are numbered from 1 as a
// spreadsheet shows the table (row 1 is the header row, column 1 the
// labels); lines are the lines of the file as a text editor shows them.
#include "read/TextEncoding.h"

#include <cstdint>

// A cell of the table; row 0 when there is none.
struct TCellPlace {
    std::uint32_t Row = 0;
    std::uint32_t Column = 0;
    bool operator==(const TCellPlace&) const = default;
};

struct TReadAccount {
    // The text.
    TTextEncoding Encoding = TTextEncoding::Cp932;  // the one the text was read in
    std::uint64_t Bytes = 0;  // as read from the file
    std::uint32_t Rows = 0;  // header row included
    std::uint32_t Columns = 0;
    // Bytes that are no character of the encoding (control bytes other than
    // tab, line feed and carriage return; in CP932 bytes from 0x80 up that
    // neither start nor end a double-byte character nor are half-width
    // katakana; in UTF-8 bytes of no well-formed character; in UTF-16
    // unpaired surrogates and a last odd byte): left out of the cells.
    std::uint64_t DroppedBytes = 0;
    std::uint32_t FirstDroppedByteLine = 0;
    // CP932 characters that read as the replacement character U+FFFD: a
    // double-byte code to which CP932 assigns no character, or a lead byte
    // without its trail byte (before a byte that cannot be one, a dropped
    // byte or the end of a cell).
    std::uint64_t ReplacedCharacters = 0;
    std::uint32_t FirstReplacedCharacterLine = 0;
    // Carriage returns that no line feed follows (old Mac line ends): they
    // end no row, so the lines around them are one row.
    std::uint64_t LoneReturns = 0;
    std::uint32_t FirstLoneReturnLine = 0;
    // Detection chose CP932 for a text without byte-order mark whose bytes
    // above 0x7F mostly form well-formed UTF-8: likely UTF-8 with damage.
    bool LooksLikeUtf8 = false;
    // A double quote that opens a quoted section never closed: the rest of
    // the text became one cell, so the lines from the one where it opened to
    // the end of the file gave no row. Line 0: every quote is closed.
    std::uint32_t UnclosedQuoteLine = 0;
    std::uint32_t UnclosedQuoteLines = 0;
    // Rows below the header row with fewer cells than it (the missing cells
    // read as empty) or more (the extra columns have empty headers).
    std::uint32_t ShorterRows = 0;
    std::uint32_t FirstShorterRow = 0;
    std::uint32_t LongerRows = 0;
    std::uint32_t FirstLongerRow = 0;

    // The cells, counted by the data set build.
    std::uint32_t Persons = 0;
    std::uint32_t Items = 0;
    // Item cells of persons that the file has but that hold nothing: 0.
    std::uint64_t EmptyCells = 0;
    TCellPlace FirstEmptyCell;
    // Item cells whose text is not a number: 0.
    std::uint64_t NotNumberCells = 0;
    TCellPlace FirstNotNumberCell;

    // Something the user should hear of before trusting the table.
    bool HasFindings() const
    {
        return DamagesTable() || ShorterRows != 0 || LongerRows != 0 || EmptyCells != 0 || NotNumberCells != 0;
    }
    // The table lacks what the file holds: text was lost, not just read as 0.
    bool DamagesTable() const
    {
        return DroppedBytes != 0 || UnclosedQuoteLine != 0 || ReplacedCharacters != 0 || LoneReturns != 0 ||
            LooksLikeUtf8;
    }
};
