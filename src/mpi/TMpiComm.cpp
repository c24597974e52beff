/*
 * Moves byte strings and small reductions among the processes of MPI_COMM_WORLD through
 * nonblocking MPI calls, each finished by one shared waiting loop. A string travels as a uint64
 * length message, then as chunks of at most 1 GiB under the same tag, and MPI's in-order matching
 * between one pair of processes and one tag keeps the chunks in place. Every process must call the
 * collectives (Broadcast, FirstError, Min, Sum) in the same order.
 */
#include "TMpiComm.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The most bytes one MPI message carries: counts are ints.
constexpr std::size_t ChunkBytes = std::size_t{1} << 30;

// The count of the next chunk is 1 GiB while more remains, else the rest, so 2.5 GiB goes as 1, 1
// and 0.5 GiB, and each count fits an int.
int ChunkCount(std::size_t bytes)
{
    return static_cast<int>(std::min(bytes, ChunkBytes));
}

// Waits for the requests without keeping a processor busy: a process often
// waits long for another (rank 0 reading or writing, a step that takes
// longer elsewhere), and MPI's own waits poll all the while, taking the
// processor from the processes that work on the same machine. A short
// while of polling first keeps quick exchanges quick.
void Wait(std::vector<MPI_Request>& requests)
{
    // The loop tests about 2000 times without pausing, then sleeps 200 microseconds between tests,
    // and ends only when every request has completed.
    for (int polls = 0;; ++polls) {
        int done = 0;
        MPI_Testall(static_cast<int>(requests.size()), requests.data(), &done, MPI_STATUSES_IGNORE);
        if (done)
            return;
        if (polls > 2000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Wait(MPI_Request request)
{
    std::vector<MPI_Request> requests{request};
    Wait(requests);
}

}  // namespace

TMpiComm::TMpiComm()
{
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
}

void TMpiComm::Send(int to, int tag, std::string_view bytes) const
{
    std::uint64_t length = bytes.size();
    std::vector<MPI_Request> requests(1);
    // The length goes first and alone, so an empty string is just this one message with no chunks.
    MPI_Isend(&length, 1, MPI_UINT64_T, to, tag, MPI_COMM_WORLD, &requests[0]);
    for (std::size_t at = 0; at < bytes.size(); at += ChunkBytes) {
        requests.emplace_back();
        MPI_Isend(bytes.data() + at, ChunkCount(bytes.size() - at), MPI_BYTE, to, tag, MPI_COMM_WORLD,
                  &requests.back());
    }
    Wait(requests);
}

std::string TMpiComm::Receive(int from, int tag) const
{
    std::uint64_t length = 0;
    MPI_Request request;
    MPI_Irecv(&length, 1, MPI_UINT64_T, from, tag, MPI_COMM_WORLD, &request);
    // The buffer can only be sized once the length has arrived, so this wait has to come before
    // the chunk receives are posted.
    Wait(request);
    std::string bytes(length, '\0');
    std::vector<MPI_Request> requests;
    for (std::size_t at = 0; at < bytes.size(); at += ChunkBytes) {
        requests.emplace_back();
        MPI_Irecv(bytes.data() + at, ChunkCount(bytes.size() - at), MPI_BYTE, from, tag, MPI_COMM_WORLD,
                  &requests.back());
    }
    Wait(requests);
    return bytes;
}

std::string TMpiComm::Exchange(int to, std::string_view out, int from, int tag) const
{
    std::uint64_t length = out.size();
    std::vector<MPI_Request> requests(1);
    MPI_Isend(&length, 1, MPI_UINT64_T, to, tag, MPI_COMM_WORLD, &requests[0]);
    for (std::size_t at = 0; at < out.size(); at += ChunkBytes) {
        requests.emplace_back();
        MPI_Isend(out.data() + at, ChunkCount(out.size() - at), MPI_BYTE, to, tag, MPI_COMM_WORLD, &requests.back());
    }
    // The sends are posted before receiving, so when every process of a ring exchanges at once,
    // none blocks waiting for another to receive.
    std::string in = Receive(from, tag);
    Wait(requests);
    return in;
}

std::string TMpiComm::Broadcast(std::string bytes) const
{
    std::uint64_t length = bytes.size();
    MPI_Request request;
    MPI_Ibcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD, &request);
    Wait(request);
    // Rank 0 keeps its size, and the others take rank 0's length before their buffers receive the
    // chunks, which go one at a time.
    bytes.resize(length);
    for (std::size_t at = 0; at < bytes.size(); at += ChunkBytes) {
        MPI_Ibcast(bytes.data() + at, ChunkCount(bytes.size() - at), MPI_BYTE, 0, MPI_COMM_WORLD, &request);
        Wait(request);
    }
    return bytes;
}

std::string TMpiComm::FirstError(const std::string& mine) const
{
    // A process without an error offers size, which no rank equals. The minimum is then the lowest
    // rank with an error: with 4 processes and errors on ranks 1 and 3, it is 1. With no errors,
    // it is size.
    const int has = mine.empty() ? size : rank;
    int first = size;
    MPI_Request request;
    MPI_Iallreduce(&has, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD, &request);
    Wait(request);
    if (first == size)
        return {};
    std::string error = first == rank ? mine : std::string();
    std::uint64_t length = error.size();
    // That rank's text is broadcast, length first, so every process returns the same text.
    MPI_Ibcast(&length, 1, MPI_UINT64_T, first, MPI_COMM_WORLD, &request);
    Wait(request);
    error.resize(length);
    MPI_Ibcast(error.data(), static_cast<int>(length), MPI_BYTE, first, MPI_COMM_WORLD, &request);
    Wait(request);
    return error;
}

int TMpiComm::Min(int mine) const
{
    int least = mine;
    MPI_Request request;
    MPI_Iallreduce(&mine, &least, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD, &request);
    Wait(request);
    return least;
}

std::uint64_t TMpiComm::Sum(std::uint64_t mine) const
{
    std::uint64_t sum = 0;
    MPI_Request request;
    MPI_Iallreduce(&mine, &sum, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD, &request);
    Wait(request);
    return sum;
}

void TWireReader::Check(std::size_t length) const
{
    // The check compares against the bytes left rather than adding to at, so a huge length cannot
    // wrap around.
    if (length > bytes.size() - at)
        throw std::runtime_error("message cut short");
}

void TWireReader::Take(void* out, std::size_t length)
{
    Check(length);
    std::memcpy(out, bytes.data() + at, length);
    at += length;
}
