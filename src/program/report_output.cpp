// The report's output: on the standard error, or appended to the file that
// --report=FILE names, behind a head with the date and the options; opened
// at the run's start and written at its end.
#include "conversion/report_events.h"
#include "program/run_report.h"
#include "text/file_lock.h"
#include "text/process.h"
#include "text/text_file.h"

namespace kavrid {

namespace {

// The options of the run reported on; the file that --report=FILE names
// (the run's, open from its start); the outcome of the first failed write of
// the report, to it or to the standard error.
const Options* reportOptions = nullptr;
TextFile* reportFile = nullptr;
ErrorCode reportFailure = 0;

// The report's lines, each with the edition's line end.
// Every line is tried: a write that a break met, or a stream that takes
// nothing for a while, leaves the others their chance; the first failure
// is noted.
void toStandardError(std::string_view line) {
  char bytes[OperatorLine::kCapacity + 2];
  line.copy(bytes, line.size());
  kTextLineEnd.copy(bytes + line.size(), kTextLineEnd.size());
  ErrorCode code = writeToStandardError({bytes, line.size() + kTextLineEnd.size()});
  if (reportFailure == 0) reportFailure = code;
}
void toReportFile(std::string_view line) {
  if (reportFailure != 0) return;
  reportFailure = writeKept(*reportFile, line);
  if (reportFailure == 0) reportFailure = writeKept(*reportFile, kTextLineEnd);
}

// The head of a report kept in a file: the local date and time in ISO 8601
// form, with the offset from UTC where the system tells it, then the
// program's name and the options of the run.
void writeReportHead() {
  OperatorLine line;
  addLocalTime(line);
  line.add(" kavrid");
  for (int i = 0; i < reportOptions->argumentCount; ++i) {
    std::string_view a = reportOptions->arguments[i];
    line.add(" ");
    // An argument that a blank would split, or an empty one, is quoted.
    if (a.empty() || a.find(' ') != std::string_view::npos) {
      line.addQuoted(a);
    } else {
      line.addEscaped(a);
    }
  }
  toReportFile(line.text());
}

}  // namespace

void openReport(const Options& options, const Settings& settings, TextFile& file) {
  reportOptions = &options;
  reportFile = &file;
  reportFailure = 0;
  if (options.reportFile.empty()) return;
  file.role = "the report";
  bindName(file, options.reportFile);
  openForKeeping(file, {&theSettingsFile()},
                 {{"SQUISH.CFG", settings.squishPath.view(), standardInputHandle()},
                  {"MSGAREA.CTL", settings.msgAreaPath.view(), standardOutputHandle()},
                  {"the scratch file", kScratchFileName}});
  if (ioError != 0) return;
  // DOS runs one program at a time, and its handles are few (FILES=8 leaves
  // the run four): the file checked is closed until the run ends.
  if (!kKeepsLocks) {
    reportFailure = closeKept(file);
    if (reportFailure != 0) {
      setIoError(reportFailure, {.role = "the report", .name = file.name});
    }
  }
}

bool writeReportAtTheEnd(const ReportFacts& facts) {
  const bool toFile = !reportOptions->reportFile.empty();
  if (!toFile) {
    writeReport(facts, toStandardError);
  } else {
    if (reportFile->mode == FileMode::Closed) reportFailure = reopenKept(*reportFile);
    writeReportHead();
    writeReport(facts, toReportFile);
    tellStopUnderWay(toReportFile);
    ErrorCode closed = closeKept(*reportFile);
    if (reportFailure == 0) reportFailure = closed;
  }
  if (reportFailure == 0 || !facts.finished) return false;
  if (reportFailure == kInterrupted) endRun(kInterrupted);
  if (!toFile) {
    FailedFile what;
    what.role = "the report on the standard error";
    what.console = true;  // no file's name to show
    setIoError(reportFailure, what);
  } else {
    setIoError(reportFailure, {.role = "the report", .name = reportFile->name});
  }
  return true;
}

}  // namespace kavrid
