#pragma once
// The command's one-line message for an error that ended the run, UTF-8.
#include <exception>
#include <string>

std::string ErrorText(const std::exception& error);
