#pragma once
// The sentences of a run shared out among several processes
// (tavrin-matrix-mpi). UTF-8.
#include <string>
#include <string_view>

namespace Words {

// A process of the run ended without finishing (killed, or failed on its own).
std::string ProcessLostText();

// An option that a run among several processes does not offer.
std::string NotAcrossProcessesText(std::string_view option);

// A checkpoint folder that cannot be used or written.
std::string CheckpointFolderText(std::string_view folder, std::string_view reason);

// The run goes on from the checkpoint: `done` of `steps` steps were done.
std::string ResumedText(std::string_view folder, int done, int steps);

}  // namespace Words
