// Where a batch of the batch driver stands. One row at a time, the timer carries the batch
// from row to row:
//
//   Idle, Finished or Stopped --Start--> Converting --the row's task ends--> Waiting
//   Waiting --second idle tick--> Converting (the next row), or LastRow for the last one
//   LastRow --its task ends--> Ending --next tick--> Finished
//   A row that cannot be started leaves Converting for Waiting (Ending when it was the last);
//   a last row whose input cannot be opened ends the batch at once (Finished).
//
// Several at once, or starting at once: Start --> Queue --the last row ends--> Finished.
// Stop, from any phase but Idle, Finished and Stopped: --> Stopped.
//
// Pausing is a hold laid over whichever phase runs and kept across them; it is not a phase.
#pragma once

namespace vellasto {

enum class BatchPhase {
    Idle,        // no batch has run yet
    Converting,  // one at a time: a row's task is being made or runs
    Waiting,     // one at a time: between two rows; the timer starts the next
    LastRow,     // one at a time: the last row's task runs
    Ending,      // one at a time: no row is left; the timer's next tick ends the batch
    Queue,       // several at once: rows wait and run, each started as another ends
    Finished,    // the batch has ended after its last row
    Stopped,     // the user stopped the batch
};

}  // namespace vellasto
