#pragma once
// The similarities of all pairs, in pair order; 0 until set.
//
// The block comes from fresh zero pages and is not written when it is made,
// so a calculator of 20,000 persons (3.2 GB of pairs) is there at once. It
// asks for huge pages: setting up the memory one small page at a time while
// the pairs are stored took the calculation of 6,000 persons three times as
// long on a virtual machine.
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
