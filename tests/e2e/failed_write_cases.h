// The rows of a help, a version or a report that cannot be written, shared
// by the end-to-end tests of the POSIX and the Windows edition: the run ends
// with the code of that failed write, not 0 (a full device 101, a pipe whose
// reader is gone 160, a stream the run was started without 6); a stop's own
// status stands.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/terminal_session.h"
#include "support/table_rows.h"

namespace kavrid::e2e {

enum class Failing { FullDevice, Closed, PipeWithoutReader };
struct FailedWriteCase {
  const char* name;
  std::vector<std::string> arguments;
  int stream;  // 1 or 2: the one that fails
  Failing how;
  int status;
  bool blockWritten;  // the run's block stands in MSGAREA.CTL
  bool posix = true;  // false: a form that only DOS and Windows take ("/?")
};
inline void PrintTo(const FailedWriteCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("arguments", c.arguments)("stream", c.stream)("status",
                                                                                       c.status);
}

inline const std::vector<std::string> kReportRun = {"--report", "--access=Reader", "--first=100"};
inline const std::vector<FailedWriteCase> kFailedWrites = {
    {"VersionToAFullDevice", {"--version"}, 1, Failing::FullDevice, 101, false},
    {"ShortVersionToAFullDevice", {"-V"}, 1, Failing::FullDevice, 101, false},
    {"HelpToAClosedStream", {"-h"}, 1, Failing::Closed, 6, false},
    {"SlashHelpToAClosedStream", {"/?"}, 1, Failing::Closed, 6, false, false},
    {"VersionToAClosedStream", {"-V"}, 1, Failing::Closed, 6, false},
    {"VersionToAPipeWithoutReader", {"--version"}, 1, Failing::PipeWithoutReader, 160, false},
    {"HelpToAPipeWithoutReader", {"--help"}, 1, Failing::PipeWithoutReader, 160, false},
    {"ReportToAFullDevice", kReportRun, 2, Failing::FullDevice, 101, true},
    {"ReportToAClosedStream", kReportRun, 2, Failing::Closed, 6, true},
    {"ReportToAPipeWithoutReader", kReportRun, 2, Failing::PipeWithoutReader, 160, true},
    {"AStopsStatusStands",
     {"--report", "--access=Reader", "--first=12x"},
     2,
     Failing::FullDevice,
     106,
     false},
};

// The rows that an edition takes.
inline std::vector<FailedWriteCase> failedWritesFor(bool posix) {
  std::vector<FailedWriteCase> rows;
  for (const FailedWriteCase& c : kFailedWrites) {
    if (c.posix || !posix) rows.push_back(c);
  }
  return rows;
}

// Makes the row's stream fail in the run of o, whose program and arguments
// are set (the row's arguments among them), and sends the other stream to
// the file other.
inline void makeStreamFail(SessionOptions& o, const FailedWriteCase& c,
                           const std::filesystem::path& other) {
  (c.stream == 1 ? o.standardError : o.standardOutput) = other;
  switch (c.how) {
    case Failing::FullDevice:
      (c.stream == 1 ? o.standardOutput : o.standardError) = "/dev/full";
      break;
    case Failing::Closed:
      o.closedDescriptors = {c.stream};
      break;
    case Failing::PipeWithoutReader:
      // The program started with a pipe whose reading end is closed before
      // it starts.
      o.arguments.insert(o.arguments.begin(),
                         {"-e",
                          std::string("pipe(my $r, my $w) or die; close $r; open(") +
                              (c.stream == 1 ? "STDOUT" : "STDERR") +
                              ", '>&', $w) or die; exec { $ARGV[0] } @ARGV or die",
                          o.program.string()});
      o.program = "/usr/bin/perl";
      break;
  }
}

}  // namespace kavrid::e2e
