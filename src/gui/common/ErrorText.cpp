#include "common/ErrorText.h"

#include <QString>

#include "ErrorWords.h"

QString ErrorText(const std::exception& error)
{
    return QString::fromStdString(Words::ErrorText(error));
}
