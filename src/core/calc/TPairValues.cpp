#include "calc/TPairValues.h"

#include "sys/HugePages.h"

#include <cstdlib>
#include <new>

void TPairValues::TRelease::operator()(char* p) const
{
    std::free(p);
}

TPairValues::TPairValues(std::size_t count) : count(count)
{
    // A large block comes straight from the system as fresh zero pages
    // (all bits 0 is +0.0): nothing is written here, and each page is set up
    // when a pair on it is first stored or read.
    void* memory = std::calloc(count == 0 ? 1 : count, ValueBytes);
    if (memory == nullptr)
        throw std::bad_alloc();
    AdviseHugePages(memory, static_cast<char*>(memory) + count * ValueBytes);
    bytes.reset(static_cast<char*>(memory));
}
