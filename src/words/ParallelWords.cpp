/*
 * Builds the Japanese messages of a run shared among several processes: a lost process, an option
 * such runs lack, an unusable checkpoint folder, and resuming from a checkpoint.
 */
#include "ParallelWords.h"

namespace Words {

std::string ProcessLostText()
{
    return "計算しているプロセスのひとつが途中で終了したため中止しました (結果のファイルは書いていません)";
}

std::string NotAcrossProcessesText(std::string_view option)
{
    return std::string(option) + " は tavrin-matrix-mpi では使えません (tavrin-matrix で計算してください)";
}

std::string CheckpointFolderText(std::string_view folder, std::string_view reason)
{
    return "チェックポイントのフォルダ '" + std::string(folder) + "' を使えません: " + std::string(reason);
}

std::string ResumedText(std::string_view folder, int done, int steps)
{
    // The counts print as given, so done 3 of 10 steps reads "3 / 10".
    return "チェックポイント '" + std::string(folder) + "' から再開します (" + std::to_string(done) + " / " +
        std::to_string(steps) + " 段階が済んでいます)";
}

}  // namespace Words
