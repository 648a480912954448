/*
 * Resets records by assigning fresh ones, so the defaults live solely in the header's member
 * initialisers.
 */
#include "engine/option_records/option_records.h"

namespace vellasto {

void InitInputOptions(TInputOptions& options) {
    options = TInputOptions{};
}

void InitOutputOptions(TOutputOptions& options) {
    options = TOutputOptions{};
}

}  // namespace vellasto
