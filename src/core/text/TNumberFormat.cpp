#include "text/TNumberFormat.h"

#include "read/AnsiCodePage.h"

#include <clocale>
#include <cstring>
#include <cuchar>
#include <locale.h>
#include <string>

namespace {

// The locale's decimal point, a multibyte text in the locale's own
// encoding; U+0000 when it is not one UTF-16 unit.
char16_t ReadSeparatorOfCurrentLocale()
{
    const lconv* conv = std::localeconv();
    const char* point = conv ? conv->decimal_point : nullptr;
    if (!point || !*point)
        return u'.';
    const std::size_t length = std::strlen(point);
    std::mbstate_t state{};
    char16_t c = 0;
    const std::size_t used = std::mbrtoc16(&c, point, length, &state);
    return used == length ? c : u'\0';
}

bool HasCodePageForm(char16_t c)
{
    if (c < 0x80)
        return true;
    return Utf16ToAnsi(std::u16string(1, c)) != "?";
}

}  // namespace

TNumberFormat::TNumberFormat(char16_t decimalSeparator)
{
    const bool usable = decimalSeparator != u'\0' && (decimalSeparator < 0xD800 || decimalSeparator > 0xDFFF) &&
        HasCodePageForm(decimalSeparator);
    separator = usable ? decimalSeparator : u'.';
}

TNumberFormat TNumberFormat::FromProcessLocale()
{
    return TNumberFormat(ReadSeparatorOfCurrentLocale());
}

std::optional<TNumberFormat> TNumberFormat::FromLocale(const char* name)
{
    const locale_t named = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (named == static_cast<locale_t>(nullptr))
        return std::nullopt;
    // This thread alone reads through the named locale for a moment.
    const locale_t previous = uselocale(named);
    const TNumberFormat format(ReadSeparatorOfCurrentLocale());
    uselocale(previous);
    freelocale(named);
    return format;
}
