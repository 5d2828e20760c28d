#include "program/run_report.h"

#include "conversion/run_stores.h"
#include "text/stop.h"

namespace kavrid {

namespace {

// The report's groups, in the order in which they are written.
enum class Group : uint8_t { Settings, NodeFiles, Lines, Counted };

// A kind of report line: its group, and the words of the line that counts
// the lines left out ("and 1 more block without an address", "and 70 more
// blocks without an address"); for a counted kind, the words of its count
// ("1 area already in MSGAREA.CTL was passed over").
struct Kind {
  Group group;
  const char* reason;  // the words of a reason for no block, else nullptr
  const char* one;
  const char* many;
};

// The kinds known beforehand; a reason for no block that is none of these
// gets a kind of its own as it comes.
enum KindId : uint8_t {
  kSettings,
  kTagHeldTwice,
  kNumberUsedTwice,
  kLastBlockOpen,
  kScratchLeftOver,
  kOtherFinding,
  kIndented,
  kLetterCase,
  kSemicolon,
  kTabAfterKeyword,
  kNoTag,
  kCapitalP,
  kNoAddress,
  kFlagDropped,
  kFromDescription,
  kNumbersWrapped,
  kHeld,
  kTwice,
  kKnownKinds
};

constexpr char kIndentedWords[] = "indented";
constexpr char kLetterCaseWords[] = "EchoArea in another letter case";
constexpr char kSemicolonWords[] = "a \";\" in the line";
constexpr char kTabWords[] = "a tab between the items";
constexpr char kNoTagWords[] = "no tag (a tag needs a blank behind it)";

constexpr Kind kKnown[kKnownKinds] = {
    {Group::Settings, nullptr, nullptr, nullptr},
    {Group::NodeFiles, nullptr, "more line with a tag that MSGAREA.CTL holds twice",
     "more lines with a tag that MSGAREA.CTL holds twice"},
    {Group::NodeFiles, nullptr, "more line with an area number that MSGAREA.CTL uses twice",
     "more lines with an area number that MSGAREA.CTL uses twice"},
    {Group::NodeFiles, nullptr, nullptr, nullptr},
    {Group::NodeFiles, nullptr, nullptr, nullptr},
    {Group::NodeFiles, nullptr, nullptr, nullptr},
    {Group::Lines, kIndentedWords, "more indented line", "more indented lines"},
    {Group::Lines, kLetterCaseWords, "more line with EchoArea in another letter case",
     "more lines with EchoArea in another letter case"},
    {Group::Lines, kSemicolonWords, "more line with a \";\"", "more lines with a \";\""},
    {Group::Lines, kTabWords, "more line with a tab between the items",
     "more lines with a tab between the items"},
    {Group::Lines, kNoTagWords, "more line without a tag", "more lines without a tag"},
    {Group::Lines, nullptr, "more block with \"-P\" where \"-p\" gives the address",
     "more blocks with \"-P\" where \"-p\" gives the address"},
    {Group::Lines, nullptr, "more block without an address", "more blocks without an address"},
    {Group::Lines, nullptr, "more block whose \"-p\" is dropped with the flags",
     "more blocks whose \"-p\" is dropped with the flags"},
    {Group::Lines, nullptr, "more block whose address comes from its description",
     "more blocks whose address comes from their description"},
    {Group::Lines, nullptr, nullptr, nullptr},
    {Group::Counted, nullptr, "area already in MSGAREA.CTL was passed over",
     "areas already in MSGAREA.CTL were passed over"},
    {Group::Counted, nullptr, "tag given twice in SQUISH.CFG was passed over",
     "tags given twice in SQUISH.CFG were passed over"},
};

// The lines of a kind that are listed when --verbose is not given.
constexpr int32_t kListed = 5;

// Kinds of reasons that come as the run meets them.
constexpr size_t kKinds = kKnownKinds + 16;
const char* reasonOfKind[kKinds];
size_t kindCount = kKnownKinds;
int32_t kindLines[kKinds];  // the lines of each kind met

// The lines kept go into the report store (run_stores.h), each with its
// kind; what does not fit is counted there.
// The facts of the run reported on: the names the lines begin with.
const ReportFacts* reported = nullptr;

const Kind* known(size_t kind) {
  return kind < kKnownKinds ? &kKnown[kind] : nullptr;
}

Group groupOf(size_t kind) {
  return kind < kKnownKinds ? kKnown[kind].group : Group::Lines;
}

bool listsEveryLine(size_t kind) {
  if (reported->verbose || kind == kSettings || kind == kOtherFinding) return true;
  const Kind* k = known(kind);
  return k != nullptr && k->one == nullptr;
}

void keep(size_t kind, OperatorLine& line) {
  int32_t seen = ++kindLines[kind];
  if (groupOf(kind) == Group::Counted && !reported->verbose) return;
  if (!listsEveryLine(kind) && seen > kListed) return;
  keepReportLine(line.text(), static_cast<uint8_t>(kind));
}

// The kind of a reason for no block; a new one for words not met before
// (the last of them when there is no room for more).
size_t kindOfReason(std::string_view reason) {
  for (size_t k = 0; k < kindCount; ++k) {
    const char* words = k < kKnownKinds ? kKnown[k].reason : reasonOfKind[k];
    if (words != nullptr && reason == words) return k;
  }
  if (kindCount == kKinds) return kKinds - 1;
  reasonOfKind[kindCount] = reason.data();
  return kindCount++;
}

// "FILE:LINE", the standard input for an empty name.
OperatorLine& place(OperatorLine& line, std::string_view name, int32_t number) {
  if (name.empty()) {
    line.add("(the standard input)");
  } else {
    line.addEscaped(name);
  }
  return line.add(":").addNumber(number);
}

// The start of a line about a place: "FILE:LINE: ".
OperatorLine& at(OperatorLine& line, std::string_view name, int32_t number) {
  return place(line, name, number).add(": ");
}

std::string_view squishName() {
  return reported->settings->squishPath.view();
}

std::string_view controlName() {
  return reported->settings->msgAreaPath.view();
}

bool startsWith(std::string_view text, std::string_view head, bool ignoringCase) {
  if (text.size() < head.size()) return false;
  text = text.substr(0, head.size());
  return ignoringCase ? sameIgnoringCase(text, head) : text == head;
}

// "the block of area 9 ("NEW") ".
OperatorLine& blockOf(OperatorLine& line, int16_t number, const BoundedString& tag) {
  return line.add("the block of area ")
      .addNumber(number)
      .add(" (")
      .addQuoted(tag.view(), ShownAs::Cp866Data)
      .add(") ");
}

void writeLine(ReportWriter write, OperatorLine& line) {
  write(line.text());
  line.clear();
}

// The line that counts what is left out of a kind, or counts a counted one.
void writeCount(ReportWriter write, size_t kind, int32_t count) {
  OperatorLine line;
  line.add("kavrid: ");
  if (groupOf(kind) != Group::Counted) line.add("and ");
  line.addNumber(count).add(" ");
  if (const Kind* k = known(kind)) {
    line.add(count == 1 ? k->one : k->many);
  } else {
    line.add(count == 1 ? "more line with no block: " : "more lines with no block: ")
        .add(reasonOfKind[kind]);
  }
  writeLine(write, line);
}

}  // namespace

const char* whyNoBlock(const BoundedString& line, const AreaFields& fields) {
  if (!fields.tag.empty()) return nullptr;
  std::string_view text = line.view();
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return nullptr;
  std::string_view word = text.substr(start);
  if (!startsWith(word, "EchoArea", true)) return nullptr;
  if (start > 0) return kIndentedWords;
  if (!startsWith(word, "EchoArea", false)) return kLetterCaseWords;
  if (text.find(';') != std::string_view::npos) return kSemicolonWords;
  if (fields.tabBetweenItems) return kTabWords;
  return kNoTagWords;
}

void beginReport(const ReportFacts& facts) {
  reported = &facts;
  forgetReportLines();
  kindCount = kKnownKinds;
  for (int32_t& n : kindLines) n = 0;
  const Settings& s = *facts.settings;
  if (!s.squishKeyMatched) {
    OperatorLine line;
    line.addEscaped(facts.settingsName);
    // An editor that saves UTF-8 with a byte-order mark puts it in front of
    // the first key, where it cannot be seen.
    const bool mark = s.squishPath.view().starts_with("\xEF\xBB\xBF");
    line.add(mark ? ":1: a byte-order mark (\\xef\\xbb\\xbf) stands in front of the "
                    "\"SQUISH_PATH=\" key, so the key does not match"
                  : ":1: no \"SQUISH_PATH=\" key")
        .add(": the name of SQUISH.CFG is the line's first 12 characters, ")
        .addQuoted(s.squishPath.view());
    keep(kSettings, line);
  }
  if (!s.msgAreaKeyMatched) {
    OperatorLine line;
    line.addEscaped(facts.settingsName)
        .add(
            ":2: no \"MSGAREA_CTL=\" key: the blocks go to the "
            "standard output");
    keep(kSettings, line);
  }
  if (!s.originKeyMatched) {
    OperatorLine line;
    line.addEscaped(facts.settingsName).add(":3: no \"ORIGIN=\" key: the origin is empty");
    keep(kSettings, line);
  }
}

void reportNoBlock(int32_t number, const BoundedString& text, std::string_view reason) {
  OperatorLine line;
  at(line, squishName(), number)
      .add("no block: ")
      .add(reason)
      .add(": ")
      .addQuoted(text.view(), ShownAs::Cp866Data);
  keep(kindOfReason(reason), line);
}

void reportKnownTag(int32_t number, const BoundedString& tag, KnownTag where) {
  OperatorLine line;
  at(line, squishName(), number)
      .add("no block: the tag ")
      .addQuoted(tag.view(), ShownAs::Cp866Data);
  if (where.inControlFile) {
    line.add(" is already in ");
    place(line, controlName(), where.line);
  } else {
    line.add(" stands twice in SQUISH.CFG; the first at ");
    place(line, squishName(), where.line);
  }
  keep(where.inControlFile ? kHeld : kTwice, line);
}

void reportNoAddress(int32_t number, const BoundedString& text, const AreaFields& fields,
                     int16_t area) {
  OperatorLine line;
  blockOf(at(line, squishName(), number), area, fields.tag).add("has no address: ");
  const bool capital = text.view().find("-P") != std::string_view::npos;
  if (capital) {
    line.add("\"-P\" stands in the line, but only \"-p\" gives the address");
  } else {
    line.add("no \"-p\" behind the description");
  }
  keep(capital ? kCapitalP : kNoAddress, line);
}

void reportNotAFile() {
  OperatorLine line;
  line.addEscaped(controlName())
      .add(": not a regular file: read as holding no tags and no numbers");
  keep(kOtherFinding, line);
}

void reportHiddenEndMark(int32_t number, int64_t behind) {
  OperatorLine line;
  at(line, controlName(), number)
      .add("an end mark stands here, ")
      .addNumber(behind)
      .add(" bytes before the end: programs that stop at it do not see what follows");
  keep(kOtherFinding, line);
}

void reportWrap(int32_t number) {
  OperatorLine line;
  at(line, squishName(), number).add("the numbers wrapped here: area -32768 follows area 32767");
  keep(kNumbersWrapped, line);
}

void tellNoNumberBehindHeld(const Settings& settings, const ControlFileFacts& held) {
  OperatorLine line;
  at(line, settings.msgAreaPath.view(), held.highestLine)
      .add("area ")
      .addEscaped(held.highestText.view())
      .add(held.next() > kHighestArea
               ? " is held, and no area number follows it (the last is 32767): give --first=NUMBER"
               : " is held, and the number behind it is below -32768, the first: give "
                 "--first=NUMBER");
  line.toStandardError();
}

void tellNoNumberBehind(const Settings& settings, int32_t number) {
  OperatorLine line;
  at(line, settings.squishPath.view(), number)
      .add(
          "no block: area 32767 is the last number, and --first=next does not wrap: give "
          "--first=NUMBER");
  line.toStandardError();
}

void reportAddressSurprise(int32_t number, const AreaFields& fields, int16_t area,
                           AddressSurprise surprise) {
  OperatorLine line;
  blockOf(at(line, squishName(), number), area, fields.tag);
  if (surprise == AddressSurprise::FlagDropped) {
    line.add("has no address: the -p stands in front of the description and is dropped");
    keep(kFlagDropped, line);
  } else {
    line.add("has the address ")
        .addQuoted(fields.address.view(), ShownAs::Cp866Data)
        .add(": the address is taken from the description's -p");
    keep(kFromDescription, line);
  }
}

void reportSquishEndMark(int32_t number, int64_t behind) {
  OperatorLine line;
  at(line, squishName(), number)
      .add("an end mark (byte 26) behind this line ends the data: the ")
      .addNumber(behind)
      .add(behind == 1 ? " byte behind it was not read" : " bytes behind it were not read");
  keep(kOtherFinding, line);
}

bool addressSurprises(std::string_view line, bool tabsAreBlanks, const AreaFields& fields,
                      AddressSurprise& surprise) {
  auto blank = [&](char c) { return c == ' ' || (tabsAreBlanks && c == '\t'); };
  auto stripBlanks = [&](std::string_view& l) {
    while (!l.empty() && blank(l.front())) l.remove_prefix(1);
  };
  auto cutThroughBlank = [&](std::string_view& l) {
    size_t i = 0;
    while (i < l.size() && !blank(l[i])) ++i;
    l.remove_prefix(i < l.size() ? i + 1 : 0);
  };
  auto holdsBlank = [&](std::string_view l) {
    for (char c : l) {
      if (blank(c)) return true;
    }
    return false;
  };
  if (fields.tag.empty()) return false;
  // The split's steps up to the flags: the keyword, the tag and the path.
  std::string_view l = line;
  stripBlanks(l);
  cutThroughBlank(l);
  stripBlanks(l);
  cutThroughBlank(l);
  stripBlanks(l);
  if (!holdsBlank(l)) return false;
  cutThroughBlank(l);
  stripBlanks(l);
  // The quote steps: the flags in front of the opening quote go with it.
  const bool quoteFirst = !l.empty() && l.front() == '"';
  while (!l.empty() && l.front() == '"') l.remove_prefix(1);
  const size_t quote = l.find('"');
  const std::string_view flags = quote == std::string_view::npos ? l : l.substr(0, quote);
  if (quote != std::string_view::npos) l.remove_prefix(quote + 1);
  while (!l.empty() && l.front() == '"') l.remove_prefix(1);
  const size_t closing = l.find('"');
  const size_t p = l.find("-p");
  if (quote == std::string_view::npos) return false;  // no quote: the flags' -p is found
  if (p != std::string_view::npos && closing != std::string_view::npos && p < closing) {
    surprise = AddressSurprise::FromDescription;
    return true;
  }
  if (!quoteFirst && fields.address.empty() && flags.find("-p") != std::string_view::npos) {
    surprise = AddressSurprise::FlagDropped;
    return true;
  }
  return false;
}

void reportFinding(Finding finding, OperatorLine& line) {
  static constexpr KindId kOf[] = {kTagHeldTwice, kNumberUsedTwice, kLastBlockOpen,
                                   kScratchLeftOver, kOtherFinding};
  keep(kOf[static_cast<size_t>(finding)], line);
}

void writeReport(const ReportFacts& facts, ReportWriter write) {
  reported = &facts;
  // The lines of the counted kinds are kept with --verbose only: they come
  // behind the other reasons' lines.
  for (Group group : {Group::Settings, Group::NodeFiles, Group::Lines, Group::Counted}) {
    for (size_t kind = 0; kind < kindCount; ++kind) {
      if (groupOf(kind) != group || kindLines[kind] == 0) continue;
      uint32_t cursor = 0;
      for (std::string_view kept; nextReportLine(cursor, static_cast<uint8_t>(kind), kept);) {
        write(kept);
      }
      if (group != Group::Counted && !listsEveryLine(kind) && kindLines[kind] > kListed) {
        writeCount(write, kind, kindLines[kind] - kListed);
      }
    }
  }
  for (size_t kind = 0; kind < kKnownKinds; ++kind) {
    if (groupOf(kind) == Group::Counted && kindLines[kind] > 0) {
      writeCount(write, kind, kindLines[kind]);
    }
  }
  OperatorLine line;
  if (int32_t linesLeftOut = reportLinesLeftOut(); linesLeftOut > 0) {
    line.add("kavrid: ")
        .addNumber(linesLeftOut)
        .add(linesLeftOut == 1 ? " more line" : " more lines")
        .add(" of the report left out: no room");
    writeLine(write, line);
  }
  const char* stopped = facts.finished ? "" : " before the run stopped";
  at(line, squishName(), facts.linesRead)
      .addNumber(facts.linesRead)
      .add(facts.linesRead == 1 ? " line read" : " lines read")
      .add(stopped);
  writeLine(write, line);
  // A block that could not be taken back at the stop: what of it remains.
  char words[2 * BoundedString::capacity];
  if (size_t n = leftBehindWords(words, sizeof words, &facts.areaNumber); n > 0) {
    write(std::string_view(words, n));
  }
  const bool cut = facts.endMarkCut > 0;
  if (cut) {
    line.addEscaped(controlName())
        .add(": ")
        .addNumber(facts.endMarkCut)
        .add(facts.endMarkCut == 1 ? " byte" : " bytes")
        .add(facts.dryRun ? " would be cut from byte " : " cut from byte ")
        .addNumber(facts.endMarkCutAt)
        .add(" on: an end mark and what followed it");
    writeLine(write, line);
  }
  if (facts.blocks == 0) {
    line.add("kavrid: no block ").add(facts.dryRun ? "would be " : "").add("appended").add(stopped);
    writeLine(write, line);
    return;
  }
  if (controlName().empty() || facts.firstBlockAt < 0) {
    line.add("kavrid: ");
  } else {
    line.addEscaped(controlName()).add(":");
    // The lines read before are counted through the bytes that were cut.
    if (facts.controlFileRead && !cut) line.addNumber(facts.controlFileLines + 1).add(":");
    line.add(" ");
  }
  line.addNumber(facts.blocks).add(facts.blocks == 1 ? " block" : " blocks");
  line.add(facts.dryRun ? " would be appended" : " appended");
  if (controlName().empty()) line.add(" on the standard output");
  if (facts.blocks == 1) {
    line.add(", area ").addNumber(facts.firstNumber);
  } else {
    line.add(", areas ").addNumber(facts.firstNumber).add(" to ").addNumber(facts.lastNumber);
  }
  if (facts.firstBlockAt >= 0) {
    line.add(", from byte ").addNumber(facts.firstBlockAt);
    if (!facts.dryRun) {
      line.add(": cutting the file to ").addNumber(facts.firstBlockAt);
      if (cut) {
        line.add(" bytes gives it back without the ")
            .addNumber(facts.endMarkCut)
            .add(facts.endMarkCut == 1 ? " byte cut" : " bytes cut");
      } else {
        line.add(" bytes undoes the run");
      }
    }
  }
  line.add(stopped);
  writeLine(write, line);
}

}  // namespace kavrid
