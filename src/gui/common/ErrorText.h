#pragma once
// The sentence shown to the user for an error that stopped a command: the
// command line's words (see ErrorWords.h) as a QString.
#include <exception>

class QString;

QString ErrorText(const std::exception& error);
