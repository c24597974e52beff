#pragma once
// A file that could not be saved: its name and the system's reason. The front
// ends word the message for the user from FileName() and code().
#include <string>
#include <system_error>
#include <utility>

class EFileSaveError : public std::system_error {
public:
    EFileSaveError(std::string fileName, int error)
        : std::system_error(error, std::generic_category(), "cannot save '" + fileName + "'"),
          fileName(std::move(fileName))
    {
    }
    const std::string& FileName() const noexcept { return fileName; }

private:
    std::string fileName;
};
