#pragma once
// The sentence shown to the user for an error that stopped a command.
#include <exception>

class QString;

QString ErrorText(const std::exception& error);
