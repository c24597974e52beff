#pragma once
// A product loop asked for by name (TAVRIN_KERNEL) that does not exist or
// that this processor cannot run.
#include <stdexcept>
#include <string>
#include <vector>

class EKernelChoice : public std::invalid_argument {
public:
    EKernelChoice(std::string name, bool known, std::vector<std::string> choices)
        : std::invalid_argument("TAVRIN_KERNEL=" + name + (known ? ": not on this processor" : ": no such kernel") +
                                "; choices: " + Joined(choices)),
          name(std::move(name)),
          known(known),
          choices(std::move(choices))
    {
    }

    // The name asked for.
    const std::string& Name() const { return name; }
    // Whether it names a kernel at all (then the processor lacks it).
    bool Known() const { return known; }
    // The kernels this processor runs, best first.
    const std::vector<std::string>& Choices() const { return choices; }
    // The choices as "avx2, generic".
    static std::string Joined(const std::vector<std::string>& names)
    {
        std::string text;
        for (const std::string& n : names)
            text += (text.empty() ? "" : ", ") + n;
        return text;
    }

private:
    std::string name;
    bool known;
    std::vector<std::string> choices;
};
