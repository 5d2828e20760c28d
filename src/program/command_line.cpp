#include "program/command_line.h"

#include "text/bounded_string.h"
#include "text/operator_line.h"
#include "text/process.h"
#include "text/text_file.h"
#include "version.h"

namespace kavrid {

namespace {

constexpr std::string_view kHelp =
    "Usage: kavrid [OPTION]..." KAVRID_NL
    "Appends a MsgArea block for each EchoArea line of SQUISH.CFG to MSGAREA.CTL," KAVRID_NL
    "after two questions (access level, first number) unless both are given." KAVRID_NL
    "  --access=TEXT   the access level of the new areas" KAVRID_NL
    "  --first=NUMBER  the number of the first new area ($ and hex digits for hex)" KAVRID_NL
    "  --first=next    the number behind the highest MsgArea number held" KAVRID_NL
    "  --new-only      no block for a tag that MSGAREA.CTL holds" KAVRID_NL
    "  --dry-run       change no file: what would be appended goes to standard output" KAVRID_NL
    "  --report        what was done and passed over, on standard error, at the end" KAVRID_NL
    "  --report=FILE   the same, appended to FILE with the date and the options" KAVRID_NL
    "  --verbose       with --report: every line of every reason, not the first five" KAVRID_NL
    "  --tabs          a tab between the items of an EchoArea line counts as a blank" KAVRID_NL
    "  --config=FILE   the settings from FILE, not kavrid.cfg" KAVRID_NL
    "  -h, --help      this help;  -V, --version  the version" KAVRID_NL
    "kavrid.cfg, three lines:" KAVRID_NL "  SQUISH_PATH=C:\\SQUISH\\SQUISH.CFG" KAVRID_NL
    "  MSGAREA_CTL=C:\\BBS\\MSGAREA.CTL" KAVRID_NL "  ORIGIN=Example Station, Sample Town" KAVRID_NL
    "Monthly: kavrid --new-only --first=next --access=Reader --report" KAVRID_NL;
constexpr std::string_view kVersion = "kavrid " KAVRID_VERSION KAVRID_NL;
constexpr std::string_view kUsage =
    "usage: kavrid [--access=TEXT --first=NUMBER|next] [--new-only] [--dry-run] "
    "[--report[=FILE] [--verbose]] [--tabs] [--config=FILE] | --help | --version";

// Gives the code of a failed write, as the run's status.
ErrorCode out(std::string_view text) {
  return writeToStandardOutput(text);
}

// The options, in the order of kForms.
enum Id : uint8_t {
  idAccess,
  idFirst,
  idNewOnly,
  idDryRun,
  idReport,
  idVerbose,
  idTabs,
  idConfig,
  idHelp,
  idVersion,
  kIds
};

// What an option takes: no value, a value ("--first=100" or "--first
// 100"), or a value only in the "=" form ("--report=FILE"; "--report"
// alone is the option without it).
enum class Takes : uint8_t { Nothing, Value, ValueAfterEquals };
struct OptionForm {
  std::string_view name;  // without its "--"
  char brief;             // the short form's letter, or 0
  Takes takes;
};
constexpr OptionForm kForms[kIds] = {
    {"access", 0, Takes::Value},
    {"first", 0, Takes::Value},
    {"new-only", 0, Takes::Nothing},
    {"dry-run", 0, Takes::Nothing},
    {"report", 0, Takes::ValueAfterEquals},
    {"verbose", 0, Takes::Nothing},
    {"tabs", 0, Takes::Nothing},
    {"config", 0, Takes::Value},
    {"help", 'h', Takes::Nothing},
    {"version", 'V', Takes::Nothing},
};

// The usage error: one line on the standard error ("kavrid: ", the words,
// the usage line), then kUsageError. An argument the words name is shown in
// double quotes between head and tail, under the operator's rule, and so is
// a control byte behind tail (with tail2 behind it).
[[gnu::noinline]] int usageError(std::string_view head, const std::string_view* quoted = nullptr,
                                 std::string_view tail = {}, std::string_view shown = {},
                                 std::string_view tail2 = {}) {
  OperatorLine line;
  line.add("kavrid: ").add(head);
  if (quoted != nullptr) line.addQuoted(*quoted);
  line.add(tail).addEscaped(shown).add(tail2).add("; ").add(kUsage);
  line.toStandardError();
  return kUsageError;
}

// The same for a problem with a named option ("--NAME is given twice").
[[gnu::noinline]] int optionError(std::string_view name, std::string_view problem) {
  OperatorLine line;
  line.add("kavrid: --").add(name).add(problem).add("; ").add(kUsage);
  line.toStandardError();
  return kUsageError;
}

// Whether a text is the word of an option (its name, its letter, "next"):
// on DOS in any letter case, as DOS programs take their switches; elsewhere
// exactly.
bool isWord(std::string_view text, std::string_view word) {
#if defined(KAVRID_DOS)
  return sameIgnoringCase(text, word);
#else
  return text == word;
#endif
}

// The option an argument names, and its value when it has one.
const OptionForm* optionOf(std::string_view a, std::string_view& value, bool& hasValue) {
  hasValue = false;
  for (const OptionForm& s : kForms) {
    if (s.brief != 0 && a.size() == 2 && a[0] == '-' && isWord(a.substr(1), {&s.brief, 1}))
      return &s;
    const size_t n = s.name.size();
    if (a.size() < n + 2 || a[0] != '-' || a[1] != '-' || !isWord(a.substr(2, n), s.name)) continue;
    if (a.size() == n + 2) return &s;
    if (a[n + 2] != '=') continue;
    value = std::string_view(a.data() + n + 3, a.size() - n - 3);
    hasValue = true;
    return &s;
  }
#if defined(KAVRID_DOS) || defined(_WIN32)
  // --help, as the tools of this system answer it.
  if (a == "/?") return &kForms[idHelp];
#endif
  return nullptr;
}

}  // namespace

int handleArguments(int argc, const char* const* argv, Options& o) {
  if (commandLineMayBeCut()) {
    return usageError(
        "the command line may have been cut: DOS passes on 126 bytes of a longer one, and no "
        "CMDLINE in the environment gives it whole");
  }
  bool given[kIds] = {};
  std::string_view value[kIds];
  int count = 0;  // options given
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
      continue;
    }
    std::string_view v;
    bool hasValue = false;  // the value stands in the argument itself
    const OptionForm* form = optionsEnd ? nullptr : optionOf(a, v, hasValue);
    if (form == nullptr) return usageError("unknown argument ", &a);
    const auto k = static_cast<size_t>(form - kForms);
    if (given[k]) return optionError(form->name, " is given twice");
    if (form->takes == Takes::Value && !hasValue && i + 1 < argc) {
      v = argv[++i];
      hasValue = true;
    } else if (form->takes == Takes::Nothing && hasValue) {
      return optionError(form->name, " takes no value");
    }
    // An empty access text is the empty answer, which the dialogue takes too.
    if (form->takes == Takes::Value && (!hasValue || (v.empty() && k != idAccess))) {
      return optionError(form->name, " needs a value");
    }
    if (form->takes == Takes::ValueAfterEquals && hasValue && v.empty())
      return optionError(form->name, "= needs a file name");
    given[k] = true;
    value[k] = v;
    ++count;
  }
  if (given[idHelp] || given[idVersion]) {
    // Each stands alone: a script that asks for the help gets nothing else.
    if (count > 1) return usageError("too many arguments");
    // One that cannot be written is no success: its status is the code
    // the same failed write gives a run.
    return out(given[idHelp] ? kHelp : kVersion);
  }
  if (given[idAccess] != given[idFirst]) {
    return usageError("--access and --first are given together or not at all");
  }
  if (given[idAccess]) {
    // The access text as the console would have taken it typed.
    char bytes[BoundedString::capacity];
    size_t length = 0;
    if (!argumentToCp866(value[idAccess], bytes, sizeof bytes, length)) {
      return usageError("--access ", &value[idAccess],
                        ": a character that code page 866 lacks, or more than 255 bytes");
    }
    // The line editor stores no byte below 32; in MSGAREA.CTL one would end
    // or split the Acs line, or cut the file at its next open (26).
    for (size_t at = 0; at < length; ++at) {
      if (static_cast<unsigned char>(bytes[at]) < 32) {
        return usageError("--access ", &value[idAccess], ": the control byte ",
                          std::string_view(&bytes[at], 1), ", which an answer never holds");
      }
    }
    // An answer is at most what the console's line input takes.
    static_assert(kLongestConsoleLine == 126, "the words of the usage error name the limit");
    if (length > kLongestConsoleLine) {
      return usageError("--access is longer than the 126 characters an answer takes");
    }
    o.answersGiven = true;
    o.access = BoundedString(std::string_view(bytes, length));
    o.first = value[idFirst];
    o.firstNext = isWord(o.first, "next");
  }
  o.newOnly = given[idNewOnly];
  o.dryRun = given[idDryRun];
  if (given[idVerbose] && !given[idReport]) {
    return usageError("--verbose is given without --report");
  }
  o.report = given[idReport];
  o.reportFile = value[idReport];
  o.verbose = given[idVerbose];
  o.tabs = given[idTabs];
  o.config = value[idConfig];
  o.argumentCount = argc - 1;
  o.arguments = argv + 1;
  return -1;
}

}  // namespace kavrid
