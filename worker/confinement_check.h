// Test-only: vellasto-worker --confinement-check INPUT OUTPUT OUTSIDE confines itself as for
// a conversion of INPUT into OUTPUT (OUTPUT "": as for the probe of INPUT, which may write
// nothing), then tries what a hostile file would and prints one line
// per attempt ("read outside: refused (Permission denied)"), and one "unconfined: ..." line
// per part of the confinement this system lacks.
#pragma once

namespace vellasto::worker {

int CheckConfinement(const char* input, const char* output, const char* outside);

}  // namespace vellasto::worker
