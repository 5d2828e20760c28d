#include "conversion/run.h"

#include "conversion/area_block.h"
#include "conversion/area_fields.h"
#include "conversion/control_file.h"
#include "conversion/node_check.h"
#include "conversion/report_events.h"
#include "text/console.h"
#include "text/file_lock.h"
#include "text/number_text.h"
#include "text/text_file.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0000:" and the line).
constexpr StopUnit kStopUnit{0x0000};
namespace {
// Files that stay open until the process ends (the report's: the file that
// --report=FILE names), and the state of the run.
TextFile squishCfg;
TextFile scratch;
TextFile reportFile;
RunState state;
Options options;
// What the blocks of the run share.
BlockTarget target{&state.settings, &state.access};
ReportFacts facts;
// --first=next starts at the lowest number (MSGAREA.CTL's highest is the
// one below it): the first block's 32767 before it is no wrap.
bool firstIsTheLowest = false;
// Whether the report has been written: once, whatever ends the run.
bool reportWritten = false;
// A scratch file that the preview found under the name: left as it was,
// neither written nor erased.
bool scratchFound = false;

void showBanner() {
  setTextColor(10);
  writeLine(consoleOutput, {kTitle, "   ", kCredit});
  checkIo(kStopUnit);
  gotoXY(3, 2);
  write(consoleOutput, kDownload);
  checkIo(kStopUnit);
  gotoXY(51, 2);
  setTextColor(11);
  writeLine(consoleOutput, {" ", kWebAddress});
  checkIo(kStopUnit);
  setTextColor(2);
  endLine(consoleOutput);  // row 3
  checkIo(kStopUnit);
  endLine(consoleOutput);  // row 4
  checkIo(kStopUnit);
  endLine(consoleOutput);  // row 5
  checkIo(kStopUnit);
  setTextColor(3);
  writeLine(consoleOutput, kAppending);
  checkIo(kStopUnit);
  setTextColor(10);  // stays through both questions
  endLine(consoleOutput);
  checkIo(kStopUnit);
}

void askQuestions() {
  write(consoleOutput, kAccessPrompt);
  checkIo(kStopUnit);
  state.access = readLine(consoleInput);
  checkIo(kStopUnit);
  write(consoleOutput, kNumberPrompt);
  checkIo(kStopUnit);
  // A malformed number stops the run; its words name the answer.
  consoleInput.role = "the second answer (the number of the first area)";
  int32_t first = readIntegerLine(consoleInput);
  checkIo(kStopUnit);
  // 16-bit arithmetic: only the low 16 bits of the answer count.
  state.areaNumber = static_cast<int16_t>(static_cast<uint16_t>(first) - 1u);
}

// The stop of --first=next when it has no number left: before anything is
// written, or at the line whose block would wrap.
[[noreturn]] void stopForTheNumbers() {
  FailedFile what;
  what.role = "--first=next";
  what.console = true;  // no file's name to show
  setIoError(kArithmeticOverflow, what);
  checkIo(kStopUnit);
  endRun(kArithmeticOverflow);  // not reached: the check stops the run
}

// One line of SQUISH.CFG: read, filtered, copied to the scratch file, split
// and handed to the block writer.
void scanLine() {
  state.linesRead = static_cast<int16_t>(static_cast<uint16_t>(state.linesRead) + 1u);
  state.line = readLine(squishCfg);
  checkIo(kStopUnit);
  ++facts.linesRead;
  const BoundedString read = state.line;
  state.line = filterLine(state.line);
  if (!scratchFound) {
    // Re-opening for reading closes the file and so hands on what it held;
    // then it is opened again behind its last byte.
    openForReading(scratch);
    checkIo(kStopUnit);
    openForAppending(scratch);
    checkIo(kStopUnit);
    writeLine(scratch, state.line);
    checkIo(kStopUnit);
    bool last = atEnd(squishCfg);
    checkIo(kStopUnit);
    if (last) {
      char closing = closingCharacter(state.line, state.linesRead);
      writeLine(scratch, {std::string_view(&closing, 1)});
      checkIo(kStopUnit);
    }
  }
  AreaFields fields = splitAreaLine(state.line, options.tabs ? Tabs::Blanks : Tabs::NotBlanks);
  if (options.newOnly && !fields.tag.empty()) {
    KnownTag where;
    if (findTag(fields.tag.view(), where)) {
      if (options.report) reportKnownTag(facts.linesRead, fields.tag, where);
      fields.tag = {};  // no block, and no number taken
    } else if (!noteTag(fields.tag.view(), {.inControlFile = false, .line = facts.linesRead})) {
      failForFullTagStore();
      checkIo(kStopUnit);
    }
  } else if (options.report) {
    if (const char* why = whyNoBlock(read, fields)) reportNoBlock(facts.linesRead, read, why);
  }
  const bool getsBlock = !fields.tag.empty();
  const bool wraps = state.areaNumber == kHighestArea && !(firstIsTheLowest && facts.blocks == 0);
  // --first=next never wraps to numbers that MSGAREA.CTL may hold already.
  if (getsBlock && options.firstNext && wraps) {
    tellNoNumberBehind(state.settings, facts.linesRead);
    stopForTheNumbers();
  }
  // A run that reads MSGAREA.CTL first opens it only for a block: one that
  // appends nothing leaves it as it was, its end mark included.
  if (!getsBlock && options.readsControlFile()) return;
  const bool written = appendAreaBlock(target, fields, state.areaNumber);
  facts.endMarkCut = target.endMarkCut;
  facts.endMarkCutAt = target.endMarkCutAt;
  if (!written) return;
  if (options.report && wraps) reportWrap(facts.linesRead);
  if (facts.blocks++ == 0) facts.firstNumber = state.areaNumber;
  facts.lastNumber = state.areaNumber;
  facts.firstBlockAt = target.firstBlockAt;
  if (!options.report) return;
  AddressSurprise surprise;
  if (addressSurprises(state.line.view(), options.tabs, fields, surprise)) {
    reportAddressSurprise(facts.linesRead, fields, state.areaNumber, surprise);
  } else if (fields.address.empty()) {
    reportNoAddress(facts.linesRead, read, fields, state.areaNumber);
  }
}

// MSGAREA.CTL's lock, held from here to the last block (holdLock).
void holdControlFile() {
  holdLock(state.settings.msgAreaPath.view(), !state.settings.msgAreaPathCut);
}

// What the control file holds, read before the scan for --first=next,
// --new-only and the report.
void readHeldAreas() {
  forgetTags();
  firstIsTheLowest = false;
  if (!options.readsControlFile() && !options.report) return;
  if (options.readsControlFile() && !state.settings.msgAreaPath.empty()) {
    // What is read decides what is appended: the lock is held from before
    // the read to the last block, so that another run appends nothing in
    // between (it waits here, and then reads this run's blocks).
    holdControlFile();
  }
  // What is wrong in MSGAREA.CTL, for the report, in a pass of its own
  // through SQUISH.CFG's file, which is opened only after it.
  if (options.report) checkControlFile(squishCfg, state.settings);
  // Through SQUISH.CFG's buffer: that file is opened only after it.
  ControlFileFacts held =
      readControlFile(state.settings, options.newOnly, squishCfg.buffer, sizeof squishCfg.buffer);
  facts.controlFileRead = !state.settings.msgAreaPath.empty() && !held.notAFile;
  facts.controlFileLines = held.lines;
  if (options.report) {
    if (held.notAFile) reportNotAFile();
    // One that stands within the end-mark cut's reach is cut by the first
    // open.
    if (held.firstMark >= 0 && held.firstMark < held.bytes - kEndMarkReach) {
      reportHiddenEndMark(held.firstMarkLine, held.bytes - held.firstMark - 1);
    }
  }
  if (!options.firstNext) return;
  int64_t next = held.next();
  if (next > kHighestArea || next < kLowestArea) {
    tellNoNumberBehindHeld(state.settings, held);
    stopForTheNumbers();
  }
  firstIsTheLowest = next == kLowestArea;
  state.areaNumber = static_cast<int16_t>(next - 1);  // 32767 before the lowest
}

// The report follows the console's end, so that the terminal is given back
// first; it is written once, whatever ends the run, and a failed write of it
// stops a complete run here.
void endWithReport() {
  endConsole();
  if (reportWritten) return;
  reportWritten = true;
  facts.areaNumber = state.areaNumber;
  if (writeReportAtTheEnd(facts)) checkIo(kStopUnit);
}

// The two answers given as options: taken as typed ones would be.
void takeAnswers() {
  state.access = options.access;
  if (options.firstNext) return;  // from MSGAREA.CTL, read next
  int32_t first = integerFromText(options.first, "the option --first");
  checkIo(kStopUnit);
  state.areaNumber = static_cast<int16_t>(static_cast<uint16_t>(first) - 1u);
}

}  // namespace

BoundedString filterLine(const BoundedString& line) {
  if (find(BoundedString(";"), line) > 0) return {};
  if (!equals(substring(line, 1, 8), BoundedString("EchoArea"))) return {};
  return line;
}

char closingCharacter(const BoundedString& line, int16_t linesRead) {
  int position = linesRead + 1;
  // Beyond the end of the line a blank is written: the line only marks the
  // end of the copy, and nothing reads it.
  if (position < 1 || position > line.length()) return ' ';
  return static_cast<char>(line.at(position));
}

void useOptions(const Options& given) {
  options = given;
}

void runConversion() {
  state = RunState{};
  target.preview = options.dryRun;
  target.lock =
      options.readsControlFile() || kOneHandleForTheBlocks ? FileLock::Held : FileLock::UntilClosed;
  target.previewed = target.openLine = false;
  target.firstBlockAt = -1;
  target.settingsFile = &theSettingsFile();
  target.squishCfg = &squishCfg;
  target.filesReadCompared = false;
  const bool dialogue = !options.answersGiven;
  if (dialogue) {
    clearScreen();
    showBanner();
  }
  state.settings = readSettings(options.config.empty() ? kSettingsFileName : options.config);
  facts = ReportFacts{};
  facts.settingsName = options.config.empty() ? kSettingsFileName : options.config;
  facts.settings = &state.settings;
  facts.dryRun = options.dryRun;
  facts.verbose = options.verbose;
  if (options.report) {
    openReport(options, state.settings, reportFile);
    checkIo(kStopUnit);
    reportWritten = false;
    beginReport(facts);
    setRunEndHook(endWithReport);
  }
  if (dialogue) {
    askQuestions();
  } else {
    takeAnswers();
  }
  readHeldAreas();

  squishCfg.role = "SQUISH.CFG";
  scratch.role = "the scratch file";
  bindName(squishCfg, state.settings.squishPath.view());
  if (state.settings.squishPathCut) markNameCut(squishCfg);
  openForReading(squishCfg);
  checkIo(kStopUnit);
  bindName(scratch, kScratchFileName);
  if (options.report) checkLeftScratchFile(scratch);
  // Held for the whole run: a second run in this folder stops here (32),
  // before the file is emptied, and so does a file found under the name that
  // is one of the run's other files. The preview opens it the same way, and
  // so stops where the run would, but leaves a file found as it was: an
  // earlier run that stopped left it, and the real run tells of it.
  const OtherFiles others{.open = {&theSettingsFile(), &squishCfg},
                          .appendName = state.settings.msgAreaPath.view(),
                          .appendRole = "MSGAREA.CTL",
                          .appendNameFits = !state.settings.msgAreaPathCut};
  scratchFound = false;
  if (options.dryRun) {
    scratchFound = !previewWriting(scratch, FileLock::UntilErased, others);
  } else {
    openForWriting(scratch, FileLock::UntilErased, others);
  }
  checkIo(kStopUnit);
  // Where the blocks go through one handle, the lock that a run without
  // --new-only and --first=next takes is held from the first block to the
  // last too, taken once the run's other files are open.
  if (kOneHandleForTheBlocks && !options.readsControlFile() && !options.dryRun &&
      !state.settings.msgAreaPath.empty()) {
    holdControlFile();
  }

  for (;;) {
    // A break is acted upon between the lines too: the scan is silent, and
    // a long one would otherwise append every block first.
    breakCheck();
    bool end = atEnd(squishCfg);
    checkIo(kStopUnit);
    if (end) break;
    scanLine();
  }
  letGoOfHeldLock("MSGAREA.CTL");
  checkIo(kStopUnit);

  if (options.report) {
    if (int64_t behind = bytesBehindEndMark(squishCfg); behind > 0) {
      reportSquishEndMark(facts.linesRead, behind);
    }
  }
  if (dialogue) {
    setTextColor(11);
    writeLine(consoleOutput, kClosingPrompt);
    checkIo(kStopUnit);
    readKey();
  }
  // Closed before it is erased: a system may refuse to erase an open file.
  close(scratch);
  checkIo(kStopUnit);
  if (scratchFound) {
    letGoOfFile(scratch);
  } else {
    eraseFile(scratch);
  }
  checkIo(kStopUnit);
  facts.finished = true;
  endRun(0);
}

}  // namespace kavrid
