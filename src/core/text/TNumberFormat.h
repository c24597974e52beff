#pragma once
// How numbers are written as text: the decimal separator of the user's
// locale. Read once at start-up and handed to everything that reads or
// writes numbers, so no thread ever asks the locale itself.
#include <optional>

class TNumberFormat {
public:
    // A full stop as separator.
    TNumberFormat() = default;
    // A separator that the files' code page cannot write (no CP932 form), a
    // surrogate or U+0000 falls back to the full stop.
    explicit TNumberFormat(char16_t decimalSeparator);

    // The separator of the process locale (LC_NUMERIC, as set by setlocale);
    // read on the calling thread, once, at start-up.
    static TNumberFormat FromProcessLocale();
    // The separator of a named locale; nullopt when the system lacks it.
    static std::optional<TNumberFormat> FromLocale(const char* name);

    char16_t DecimalSeparator() const { return separator; }
    bool operator==(const TNumberFormat&) const = default;

private:
    char16_t separator = u'.';
};
