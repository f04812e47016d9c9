#pragma once
// The services ledger printed one call a line (`vorn serve --ledger`, `vorn shell --report`).

#include <string>

namespace VORN::App {

// Prints the ledger at `file` (empty: the data folder's); 1 with the reason on standard error
// when there is none.
int PrintServicesLedger(const std::string& file);

}  // namespace VORN::App
