#pragma once
// Data errors met while evaluating formulas and validators during play. Bad definitions must not
// stop a tick, and the same bad node is met again on every tick, so each distinct message is
// logged once as an error and then kept quiet. Logging never changes simulation state.

#include <string>

namespace VORN::Engine::Simulation {

// Logs `message` as an error the first time it is reported in this process (or since the last
// reset); later reports of the same text log nothing. At most 4096 distinct texts are kept:
// when that many were reported the memory starts over, so a text may be logged again.
void ReportDataError(const std::string& message);
// Forgets the texts reported so far (a new level, or a test).
void ResetReportedDataErrors();

}  // namespace VORN::Engine::Simulation
