// vellasto-worker --probe-server: probes files for the file list, each in a process forked
// from this one, so a file costs no new start of the program and its libraries. The forked
// process confines itself to reading that one file and writing nothing before it reads a
// byte of it, sends the facts and ends; a process that dies is reported with its wait status.
#pragma once

namespace vellasto::worker {

// Serves Probe requests from standard input until it ends; events go to descriptor 3.
int ServeProbes();

}  // namespace vellasto::worker
