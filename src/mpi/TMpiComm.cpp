#include "TMpiComm.h"

#include <mpi.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// The most bytes one MPI message carries: counts are ints.
constexpr std::size_t ChunkBytes = std::size_t{1} << 30;

int ChunkCount(std::size_t bytes)
{
    return static_cast<int>(std::min(bytes, ChunkBytes));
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
    MPI_Send(&length, 1, MPI_UINT64_T, to, tag, MPI_COMM_WORLD);
    for (std::size_t at = 0; at < bytes.size(); at += ChunkBytes)
        MPI_Send(bytes.data() + at, ChunkCount(bytes.size() - at), MPI_BYTE, to, tag, MPI_COMM_WORLD);
}

std::string TMpiComm::Receive(int from, int tag) const
{
    std::uint64_t length = 0;
    MPI_Recv(&length, 1, MPI_UINT64_T, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    std::string bytes(length, '\0');
    for (std::size_t at = 0; at < bytes.size(); at += ChunkBytes)
        MPI_Recv(bytes.data() + at, ChunkCount(bytes.size() - at), MPI_BYTE, from, tag, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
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
    std::string in = Receive(from, tag);
    MPI_Waitall(static_cast<int>(requests.size()), requests.data(), MPI_STATUSES_IGNORE);
    return in;
}

std::string TMpiComm::Broadcast(std::string bytes) const
{
    std::uint64_t length = bytes.size();
    MPI_Bcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    bytes.resize(length);
    for (std::size_t at = 0; at < bytes.size(); at += ChunkBytes)
        MPI_Bcast(bytes.data() + at, ChunkCount(bytes.size() - at), MPI_BYTE, 0, MPI_COMM_WORLD);
    return bytes;
}

std::string TMpiComm::FirstError(const std::string& mine) const
{
    const int has = mine.empty() ? size : rank;
    int first = size;
    MPI_Allreduce(&has, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first == size)
        return {};
    std::string error = first == rank ? mine : std::string();
    std::uint64_t length = error.size();
    MPI_Bcast(&length, 1, MPI_UINT64_T, first, MPI_COMM_WORLD);
    error.resize(length);
    MPI_Bcast(error.data(), static_cast<int>(length), MPI_BYTE, first, MPI_COMM_WORLD);
    return error;
}

int TMpiComm::Min(int mine) const
{
    int least = mine;
    MPI_Allreduce(&mine, &least, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return least;
}

std::uint64_t TMpiComm::Sum(std::uint64_t mine) const
{
    std::uint64_t sum = 0;
    MPI_Allreduce(&mine, &sum, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD);
    return sum;
}

void TWireReader::Check(std::size_t length) const
{
    if (length > bytes.size() - at)
        throw std::runtime_error("message cut short");
}

void TWireReader::Take(void* out, std::size_t length)
{
    Check(length);
    std::memcpy(out, bytes.data() + at, length);
    at += length;
}
