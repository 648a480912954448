// The engine's window onto the front end's "UI thread". Tasks run with no worker thread
// start from a 100 ms one-shot timer on that thread; the engine never knows which toolkit
// runs it. A Qt front end implements this with its event loop, the command line and the
// tests with LoopDispatcher.
#pragma once

#include <functional>

namespace vellasto {

class UiDispatcher {
public:
    virtual ~UiDispatcher() = default;
    // Runs `work` once on the UI thread, `delayMs` milliseconds from now (0: as soon as the
    // loop comes round). Callable from any thread, also from inside earlier work.
    virtual void PostDelayed(int delayMs, std::function<void()> work) = 0;
};

}  // namespace vellasto
