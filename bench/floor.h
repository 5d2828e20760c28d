// The floor of a run: the system calls that the rules require for a run
// over a generated SQUISH.CFG, made one after the other with no parsing.
#pragma once

#include "support/generated_config.h"

namespace kavrid::bench {

// Runs in the current directory, which holds the files of
// prepareGeneratedRun; gives false when a call fails.
bool runFloor(const kavrid::testing::GeneratedConfig& config);

}  // namespace kavrid::bench
