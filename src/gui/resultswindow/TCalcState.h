#pragma once
// Where a results window's calculation stands. A window starts waiting for
// its turn, runs, and ends in one of the last three states for good.
enum class TCalcState {
    Waiting,
    Running,
    Finished,  // every pair computed
    Cancelled,  // stopped by the user before the last pair
    Failed,  // a pair raised an error
};
