#pragma once
// The similarities of all pairs, in pair order; 0 until set.
//
// A large block asks the system for huge pages: setting up the memory of a
// few hundred megabytes one small page at a time can cost more than the
// whole calculation (half a second for 4,000 persons on a virtual machine).
#include <cstddef>
#include <memory>

class TPairValues {
public:
    explicit TPairValues(std::size_t count);
    TPairValues(const TPairValues&) = delete;
    TPairValues& operator=(const TPairValues&) = delete;

    std::size_t size() const { return count; }
    long double& operator[](std::size_t i) { return values.get()[i]; }
    const long double& operator[](std::size_t i) const { return values.get()[i]; }
    long double* begin() { return values.get(); }
    long double* end() { return values.get() + count; }

private:
    struct TRelease {
        void operator()(long double* p) const;
    };
    std::unique_ptr<long double[], TRelease> values;
    std::size_t count;
};
