// Generated SQUISH.CFG files with a realistic mix of lines, and for each line
// what the run makes of it, worked out from the generator's own fields; with
// it the system calls that the rules require for a whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/call_counter.h"
#include "support/worked_example.h"

namespace kavrid::testing {

// What one generated line gives.
struct GeneratedLine {
  uint16_t bytes;         // in SQUISH.CFG with its CR LF
  uint16_t scratchBytes;  // its line in temp.kvd with the CR LF
  uint16_t blockBytes;    // its MsgArea block, 0 for none
};

struct GeneratedConfig {
  uint64_t bytes = 0;  // of SQUISH.CFG
  std::vector<GeneratedLine> lines;
};

// The typed answers that the generated lines are worked out for, with the
// settings file kSettings: access "Reader", numbering from 1.
inline constexpr std::string_view kGeneratedAnswers = "Reader\r1\r ";

// Writes a SQUISH.CFG of the given number of lines (each ending in CR LF)
// to file. The same seed gives the same file.
GeneratedConfig generateSquishCfg(size_t lines, const std::filesystem::path& file,
                                  uint32_t seed = 1);

// Writes kavrid.cfg, SQUISH.CFG and MSGAREA.CTL (with the given bytes) into
// dir for a run over a generated file.
GeneratedConfig prepareGeneratedRun(const std::filesystem::path& dir, size_t lines,
                                    std::string_view msgAreaStart, uint32_t seed = 1);

// The pieces in which n written bytes reach the system.
inline uint64_t writePieces(uint64_t n) {
  return (n + 127) / 128;
}

// The bytes of SQUISH.CFG that one read takes.
inline constexpr uint64_t kSquishReadSize = 64 * 1024;

// The system calls that the rules require for a whole run over the
// generated file, with MSGAREA.CTL starting as msgAreaStart and the settings
// file kSettings.
CallCounts requiredCalls(const GeneratedConfig& config, std::string_view msgAreaStart);

}  // namespace kavrid::testing
