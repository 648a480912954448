#!/usr/bin/env bash
# Builds the test programs that run conversions or the preview player on worker threads with
# ThreadSanitizer and runs their threaded tests. Usage: scripts/test-threads.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}
scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DVELLASTO_WERROR=ON -DVELLASTO_SANITIZE=thread \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target transcoder_tests engine_tests core_tests preview_tests
# halt_on_error makes a race fail the test that hit it.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
  -R '^(RunControl|Transcode|AudioThreadChoice|AudioThreadFailure|Formats/AudioThread|ProgressOfARun|EngineRunTest|EngineTest|BatchDriverTest|BackgroundAddingTest|RealEngineBatch|Engines/RealEngineBatch|PlayerTest|Each/PlayerSamples|SoundEffectPlayer)\.'
