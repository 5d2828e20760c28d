// kavrid's benchmarks: line reading, the per-line steps of the conversion,
// whole runs in-process over generated SQUISH.CFG files of 1,000 to
// 1,000,000 lines, the floor of system calls for the same files, and the
// peak memory of a whole run in a process of its own. At the end the
// targets are worked out from the figures of this one run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "conversion/area_block.h"
#include "conversion/area_fields.h"
#include "conversion/run.h"
#include "floor.h"
#include "heap_counter.h"
#include "support/call_counter.h"
#include "support/generated_config.h"
#include "support/scripted_console.h"
#include "text/text_file.h"

// Without the child switch, main sets the root folder, registers the benchmarks, runs them and
// turns their figures into an exit status. Input files are made on first use and shared by the
// benchmarks of one size, while MSGAREA.CTL is written anew ahead of a run because runs add to it.
// Whole runs are timed by hand, so that this setting up stays out of the figures. Benchmarks hand
// results on as named counters; KeepingReporter files them under keys such as Scan/1000, and
// reportTargets looks them up by the same text. A name changed in one of these places has to be
// changed in the others.
extern char** environ;

namespace kavrid::bench {
namespace {

namespace fs = std::filesystem;
using kavrid::testing::CallCounter;
using kavrid::testing::CallCounts;
using kavrid::testing::GeneratedConfig;
using kavrid::testing::kGeneratedAnswers;
using kavrid::testing::requiredCalls;
using kavrid::testing::runInProcess;
using kavrid::testing::ScriptedConsole;

// What MSGAREA.CTL holds before every run.
constexpr std::string_view kMsgAreaStart =
    "MsgArea 1\r\n    Acs   Sysop\r\n    Tag   OLD.AREA\r\nEnd MsgArea\r\n \r\n";

// Used for registering and again for looking the results up. The growth targets name 1,000 and
// 1,000,000 by themselves in reportTargets, so without either size here they are left out of the
// report.
constexpr int64_t kScanSizes[] = {1000, 10000, 100000, 1000000};

// Set in main before a benchmark runs, since prepared() and areaFiles() build their paths on it.
// The child process does without it and gets its folder as an argument.
fs::path root;

struct Prepared {
  fs::path dir;
  GeneratedConfig config;
  // The calls of a single run that starts from kMsgAreaStart; madeRequiredCalls multiplies them by
  // the number of runs.
  CallCounts required;
};

// The files of one size, made once and kept for every benchmark of it.
Prepared& prepared(int64_t lines) {
  // A map keeps its entries in place when others are added, so the references given out stay valid
  // while further sizes are made.
  static std::map<int64_t, Prepared> made;
  auto found = made.find(lines);
  if (found != made.end()) return found->second;
  Prepared& p = made[lines];
  p.dir = root / ("lines-" + std::to_string(lines));
  fs::create_directories(p.dir);
  p.config = kavrid::testing::prepareGeneratedRun(p.dir, static_cast<size_t>(lines), kMsgAreaStart);
  p.required = requiredCalls(p.config, kMsgAreaStart);
  return p;
}

// A run appends its blocks, so without this the file would grow from one iteration to the next and
// the required calls, worked out for kMsgAreaStart, would no longer fit. The stream is closed on
// return, which puts the bytes in the file before the run opens it.
void resetMsgArea(const Prepared& p) {
  std::ofstream out(p.dir / "MSGAREA.CTL", std::ios::binary | std::ios::trunc);
  out.write(kMsgAreaStart.data(), static_cast<std::streamsize>(kMsgAreaStart.size()));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// seconds and c are sums over all iterations and are divided by the runs as well as the lines;
// required belongs to one run and is divided by the lines alone. Three runs of 1,000 lines in
// 0.006 s in all give 0.006 * 1e9 / 3 / 1,000 = 2,000 ns per line.
void reportPerLine(benchmark::State& state, double seconds, int64_t lines, const CallCounts& c,
                   const CallCounts& required) {
  double runs = static_cast<double>(state.iterations());
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["ns_per_line"] = seconds * 1e9 / runs / static_cast<double>(lines);
  state.counters["calls_per_line"] =
      static_cast<double>(c.total()) / runs / static_cast<double>(lines);
  state.counters["required_per_line"] =
      static_cast<double>(required.total()) / static_cast<double>(lines);
}

// Whether runs made the required calls of one run, each kind as often, in
// pieces of at most 128 bytes.
bool madeRequiredCalls(const CallCounts& counted, const CallCounts& required,
                       benchmark::IterationCount runs) {
  // A copy is scaled, because the caller's required counts are shared by later benchmarks of the
  // same size. With 5 calls of a kind required and 3 runs, 15 are expected. largestWrite is a
  // maximum and not a sum, so its limit stays the same for any number of runs.
  CallCounts expected = required;
  auto n = static_cast<uint64_t>(runs);
  for (uint64_t* c :
       {&expected.open, &expected.read, &expected.pread, &expected.write, &expected.ftruncate,
        &expected.fstat, &expected.close, &expected.unlink, &expected.flock, &expected.fcntl})
    *c *= n;
  return counted.sameCalls(expected) && counted.largestWrite <= 128;
}

// The lines of the 10,000-line file as the run reads them.
const std::vector<BoundedString>& sampleLines() {
  // Filled on the first call and then reused. The benchmarks call this ahead of their timed loops,
  // so the reading does not count in their times.
  static std::vector<BoundedString> lines;
  if (!lines.empty()) return lines;
  static TextFile in;
  bindName(in, (prepared(10000).dir / "SQUISH.CFG").string());
  openForReading(in);
  while (!atEnd(in)) lines.push_back(readLine(in));
  close(in);
  return lines;
}

// ---- The text layer and the per-line steps -------------------------------

void BM_ReadLine(benchmark::State& state) {
  const Prepared& p = prepared(100000);
  std::string name = (p.dir / "SQUISH.CFG").string();
  static TextFile in;
  int64_t lines = 0;
  for (auto _ : state) {
    resetTextLayer();
    bindName(in, name);
    openForReading(in);
    // Set back for each pass, so that after the loop it holds the lines of one pass and not their
    // sum.
    lines = 0;
    while (!atEnd(in)) {
      // Keeps the compiler from dropping a call whose result nobody uses.
      benchmark::DoNotOptimize(readLine(in));
      ++lines;
    }
    close(in);
  }
  if (ioError != 0) state.SkipWithError("reading failed");
  state.counters["lines"] = static_cast<double>(lines);
  // The library multiplies the lines by the iterations, divides by the time and inverts the
  // result, which gives seconds per line. 100,000 lines in 10 iterations taking 0.05 s are
  // 20,000,000 lines a second, shown as 50 ns.
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// lines is the count of one pass over the sample; the library brings in the number of iterations
// itself.
void perLineCounter(benchmark::State& state, size_t lines) {
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_FilterLine(benchmark::State& state) {
  const auto& lines = sampleLines();
  for (auto _ : state) {
    for (const BoundedString& l : lines) benchmark::DoNotOptimize(filterLine(l));
  }
  perLineCounter(state, lines.size());
}

void BM_SplitAreaLine(benchmark::State& state) {
  // Filtered ahead of the loop so that the split alone is timed. A line the filter drops stays in
  // as an empty one, so the count still matches the sample.
  std::vector<BoundedString> filtered;
  for (const BoundedString& l : sampleLines()) filtered.push_back(filterLine(l));
  for (auto _ : state) {
    for (const BoundedString& l : filtered) benchmark::DoNotOptimize(splitAreaLine(l));
  }
  perLineCounter(state, filtered.size());
}

void BM_ComposeAreaBlock(benchmark::State& state) {
  std::vector<AreaFields> fields;
  for (const BoundedString& l : sampleLines()) fields.push_back(splitAreaLine(filterLine(l)));
  BoundedString access("Reader");
  BoundedString origin(kavrid::testing::kOrigin);
  for (auto _ : state) {
    // Starts over in each iteration: the sample's 10,000 lines fit an int16_t, which ends at
    // 32,767, while a number carried on from pass to pass would not.
    int16_t number = 0;
    for (const AreaFields& f : fields) {
      if (f.tag.empty()) continue;  // as the run does: no block for this line
      ++number;
      benchmark::DoNotOptimize(composeAreaBlock(number, f, access, origin));
    }
  }
  // Divides by all the lines, also those without a tag, for which no block is composed.
  perLineCounter(state, fields.size());
}

// ---- Whole runs and their floor ------------------------------------------

void BM_Scan(benchmark::State& state) {
  const Prepared& p = prepared(state.range(0));
  // Made after the files are ready and kept across the iterations, so its counts are compared with
  // the required ones times the number of runs. Anything added to the loop must therefore make no
  // counted calls of its own.
  CallCounter counter;
  double seconds = 0;
  // Overwritten by each run, so the heap counters show the last one.
  HeapUse heap;
  for (auto _ : state) {
    resetMsgArea(p);
    ScriptedConsole console;
    console.type(kGeneratedAnswers);
    // Marked after the answers are typed, so that the console's own setting up is not charged to
    // the run.
    markHeap();
    auto start = std::chrono::steady_clock::now();
    int status = runInProcess(console, p.dir).status;
    double took = secondsSince(start);
    heap = heapSinceMark();
    // The benchmark is registered with UseManualTime, so the library goes by this value; the reset
    // of MSGAREA.CTL is left out of it.
    state.SetIterationTime(took);
    seconds += took;
    if (status != 0) {
      state.SkipWithError("the run did not end with status 0");
      return;
    }
  }
  CallCounts once = counter.counts();
  reportPerLine(state, seconds, state.range(0), once, p.required);
  state.counters["heap_allocs"] = static_cast<double>(heap.allocations);
  state.counters["heap_peak_B"] = static_cast<double>(heap.peakBytes);
  // A difference marks the whole repetition as failed. KeepingReporter keeps that mark, has() then
  // refuses the size, and reportTargets gives the system call target as missed.
  if (!madeRequiredCalls(once, p.required, state.iterations()))
    state.SkipWithError("the run's system calls differ from the required ones");
}

void BM_Floor(benchmark::State& state) {
  const Prepared& p = prepared(state.range(0));
  // runFloor opens its files by bare names and so needs the folder to be the current one, unlike
  // runInProcess, which is given it.
  fs::path home = fs::current_path();
  CallCounter counter;
  double seconds = 0;
  for (auto _ : state) {
    resetMsgArea(p);
    fs::current_path(p.dir);
    auto start = std::chrono::steady_clock::now();
    bool done = runFloor(p.config);
    double took = secondsSince(start);
    // Goes back before the result is looked at, so a failed floor does not leave the process in
    // another folder. The next reset needs it too: with a relative KAVRID_BENCH_DIR, p.dir is
    // relative to home. Both changes of folder lie outside the timed stretch.
    fs::current_path(home);
    state.SetIterationTime(took);
    seconds += took;
    if (!done) {
      state.SkipWithError("a system call of the floor failed");
      return;
    }
  }
  reportPerLine(state, seconds, state.range(0), counter.counts(), p.required);
  if (!madeRequiredCalls(counter.counts(), p.required, state.iterations()))
    state.SkipWithError("the floor's system calls differ from the required ones");
}

// ---- --new-only at a big node's size ----------------------------------------

// SQUISH.CFG of n echo areas, each with a tag of its own of 20 bytes; the
// runs give the answers as options (access Reader, numbers from 1), with
// and without --new-only, MSGAREA.CTL set back before every run: to its
// starting bytes, or, for the monthly re-run, to what a first run made of
// it, which holds every area.
constexpr int64_t kAreaSizes[] = {10000, 100000};

// Plain and NewOnly start from kMsgAreaStart, so all the areas are new to the file; the two
// AllHeld kinds start from the result of a first run. All but Plain set newOnly, and ReportAllHeld
// asks for the report as well.
enum class AreaRun { Plain, NewOnly, NewOnlyAllHeld, ReportAllHeld };

struct AreaFiles {
  fs::path dir;
  fs::path held;  // MSGAREA.CTL after a first run
};

// report: --report=report.log as well, which checks MSGAREA.CTL first.
int runWithAnswers(const fs::path& dir, bool newOnly, bool report = false) {
  Options o;
  o.answersGiven = true;
  o.access = BoundedString("Reader");
  o.first = "1";
  o.newOnly = newOnly;
  o.report = report;
  o.reportFile = report ? "report.log" : "";
  useOptions(o);
  ScriptedConsole console;
  int status = runInProcess(console, dir).status;
  // Back to the defaults, so that the given answers do not reach a later run such as that of
  // BM_Scan, which types its answers on the console.
  useOptions(Options{});
  return status;
}

const AreaFiles& areaFiles(int64_t areas) {
  static std::map<int64_t, AreaFiles> made;
  auto found = made.find(areas);
  if (found != made.end()) return found->second;
  // As in prepared(), the map entry stays in place, so the reference remains valid when another
  // size is added.
  AreaFiles& f = made[areas];
  f.dir = root / ("areas-" + std::to_string(areas));
  fs::create_directories(f.dir);
  std::ofstream(f.dir / "kavrid.cfg", std::ios::binary) << kavrid::testing::kSettings;
  std::ofstream squish(f.dir / "SQUISH.CFG", std::ios::binary);
  char line[128];
  for (int64_t i = 0; i < areas; ++i) {
    // Area 42 gets the tag NODE.ECHO.AREA.00042, 15 fixed bytes and 5 digits. From 100,000 areas
    // up the last index no longer fits five digits once it passes 99999, and the tags would grow
    // longer than 20. n is used as the length to write, so the line must stay shorter than the
    // buffer.
    int n = std::snprintf(line, sizeof line,
                          "EchoArea NODE.ECHO.AREA.%05lld C:\\MAIL\\E%05lld -$ \"Area %lld\" "
                          "-p9:999/1\r\n",
                          static_cast<long long>(i), static_cast<long long>(i),
                          static_cast<long long>(i));
    squish.write(line, n);
  }
  // The first run below reads this file, so the stream's buffer has to be written out before it.
  squish.close();
  std::ofstream(f.dir / "MSGAREA.CTL", std::ios::binary) << kMsgAreaStart;
  f.held = f.dir / "held.ctl";
  // The copy is made when the first run ends with status 0, and its presence is what BM_Areas
  // takes as the sign of success.
  if (runWithAnswers(f.dir, false) == 0) fs::copy_file(f.dir / "MSGAREA.CTL", f.held);
  return f;
}

void BM_Areas(benchmark::State& state, AreaRun kind) {
  const AreaFiles& f = areaFiles(state.range(0));
  if (!fs::exists(f.held)) return state.SkipWithError("the first run failed");
  double seconds = 0;
  for (auto _ : state) {
    if (kind == AreaRun::NewOnlyAllHeld || kind == AreaRun::ReportAllHeld) {
      fs::copy_file(f.held, f.dir / "MSGAREA.CTL", fs::copy_options::overwrite_existing);
    } else {
      std::ofstream(f.dir / "MSGAREA.CTL", std::ios::binary | std::ios::trunc) << kMsgAreaStart;
    }
    // The stretch timed here takes in setting the options and making the console inside
    // runWithAnswers. It does so for all four kinds, so their ratios compare like with like.
    auto start = std::chrono::steady_clock::now();
    int status = runWithAnswers(f.dir, kind != AreaRun::Plain, kind == AreaRun::ReportAllHeld);
    double took = secondsSince(start);
    state.SetIterationTime(took);
    seconds += took;
    if (status != 0) return state.SkipWithError("the run did not end with status 0");
  }
  state.counters["areas"] = static_cast<double>(state.range(0));
  state.counters["ns_per_area"] =
      seconds * 1e9 / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0));
}

// ---- Peak memory of a whole run, each in a process of its own --------------

// A field of /proc/self/status in kB.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    // The colon must follow the name directly, so a longer name with the same beginning does not
    // match. atol skips the blanks and stops at the unit: "VmHWM:    5120 kB" gives 5120. Without
    // a matching line the result is -1.
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::atol(line.c_str() + n + 1);
  }
  return -1;
}

// The child: one whole run in dir, then its figures on the standard output.
int scanChild(const char* dir) {
  ScriptedConsole console;
  console.type(kGeneratedAnswers);
  // Read before the run, as the share of memory the process holds anyway; the peak printed below
  // includes it.
  long before = statusKb("VmRSS");
  markHeap();
  int status = runInProcess(console, dir).status;
  HeapUse heap = heapSinceMark();
  // BM_ScanMemory reads these five figures with the same format from the start of the output, so
  // their order must agree there and nothing may be printed ahead of them. VmHWM is the peak over
  // the life of the process, which is why the run needs a process of its own.
  std::printf("%ld %ld %llu %zu %d\n", statusKb("VmHWM"), before,
              static_cast<unsigned long long>(heap.allocations), heap.peakBytes, status);
  return status;
}

void BM_ScanMemory(benchmark::State& state) {
  const Prepared& p = prepared(state.range(0));
  long hwm = 0, before = 0;
  unsigned long long allocations = 0;
  size_t peak = 0;
  for (auto _ : state) {
    resetMsgArea(p);
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, and the read end, which it
    // has no use for, is closed in it.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The child is this same program, found through the link however it was called; main
    // recognizes the switch and goes to scanChild. The two strings own the text argv points to and
    // must live until the spawn is done.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string dir = p.dir.string();
    char* argv[] = {self.data(), const_cast<char*>("--scan-child"), dir.data(), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char chunk[256];
    // read gives 0 once no write end is open, so the parent's own had to be closed first, or this
    // loop would wait forever. When the spawn failed, nothing is read.
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
      text.append(chunk, static_cast<size_t>(n));
    ::close(out[0]);
    int wstatus = 0;
    // Waits after the pipe is drained, so that a child with more output than the pipe holds cannot
    // block against a waiting parent.
    if (spawned == 0) waitpid(pid, &wstatus, 0);
    state.SetIterationTime(secondsSince(start));
    int runStatus = -1;
    // The tests run from left to right: wstatus has a meaning when the spawn worked, and runStatus
    // when all five figures were read.
    if (spawned != 0 || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 ||
        std::sscanf(text.c_str(), "%ld %ld %llu %zu %d", &hwm, &before, &allocations, &peak,
                    &runStatus) != 5 ||
        runStatus != 0)
      return state.SkipWithError("the run in its own process failed");
  }
  state.counters["lines"] = static_cast<double>(state.range(0));
  state.counters["peak_rss_kB"] = static_cast<double>(hwm);
  state.counters["rss_before_kB"] = static_cast<double>(before);
  state.counters["heap_allocs"] = static_cast<double>(allocations);
  state.counters["heap_peak_B"] = static_cast<double>(peak);
}

// The names given here, with the argument after a slash, are the keys reportTargets looks for.
void registerBenchmarks() {
  benchmark::RegisterBenchmark("ReadLine", BM_ReadLine)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FilterLine", BM_FilterLine)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SplitAreaLine", BM_SplitAreaLine)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ComposeAreaBlock", BM_ComposeAreaBlock)
      ->Unit(benchmark::kMicrosecond);
  // The scan and its floor side by side for each size, so that both meet
  // the same state of the machine.
  for (int64_t lines : kScanSizes) {
    benchmark::RegisterBenchmark("Scan", BM_Scan)
        ->Arg(lines)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Floor", BM_Floor)
        ->Arg(lines)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  // The three runs of one size side by side.
  for (int64_t areas : kAreaSizes) {
    for (auto [name, kind] :
         {std::pair{"Areas", AreaRun::Plain}, std::pair{"AreasNewOnly", AreaRun::NewOnly},
          std::pair{"AreasNewOnlyAllHeld", AreaRun::NewOnlyAllHeld},
          std::pair{"AreasReportAllHeld", AreaRun::ReportAllHeld}}) {
      // kind is passed on to BM_Areas as its second argument; the size comes through
      // state.range(0).
      benchmark::RegisterBenchmark(name, BM_Areas, kind)
          ->Arg(areas)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (int64_t lines : kScanSizes) {
    benchmark::RegisterBenchmark("ScanMemory", BM_ScanMemory)
        ->Arg(lines)
        ->Iterations(1)
        ->Repetitions(1)  // the same figure every time
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

// ---- The targets ----------------------------------------------------------

struct Figures {
  // The counters of one repetition, by name.
  std::map<std::string, double> counters;
  bool skipped = false;
};

// Shows the runs as usual and keeps the figures of every repetition for the
// targets.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // The library also reports means, medians and the like over the repetitions; counted as
      // runs, they would distort the median taken here.
      if (r.run_type != Run::RT_Iteration) continue;
      Figures f;
      f.skipped = r.error_occurred;
      for (const auto& [name, counter] : r.counters) f.counters[name] = counter.value;
      // Put together from the function name and the arguments, which gives Scan/1000. The full run
      // name would carry further parts, such as the mark for manual time.
      repetitions[r.run_name.function_name + "/" + r.run_name.args].push_back(f);
    }
  }
  // A benchmark whose repetitions all ran.
  bool has(const std::string& name) const {
    // False for a name that never ran, as when a filter left it out, and also when one repetition
    // failed. Callers ask this before median(), whose lookups throw for a missing name or counter.
    auto i = repetitions.find(name);
    if (i == repetitions.end()) return false;
    for (const Figures& f : i->second) {
      if (f.skipped) return false;
    }
    return true;
  }
  // The median of a counter over the repetitions.
  double median(const std::string& name, const char* counter) const {
    std::vector<double> values;
    for (const Figures& f : repetitions.at(name)) values.push_back(f.counters.at(counter));
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    // An odd count gives the middle value: 4, 5, 9 gives 5. An even one gives the mean of the
    // middle two: 4, 5, 7, 9 gives 6. There is at least one value, as a name gets its entry
    // together with its first figures.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
  std::map<std::string, std::vector<Figures>> repetitions;
};

// A ratio equal to the limit is met. The unrounded ratio decides, so 1.1003 against 1.1 is printed
// as 1.100 and still missed.
bool check(const char* what, double ratio, double limit) {
  bool met = ratio <= limit;
  std::printf("  %-52s %6.3f  (at most %.2f)  %s\n", what, ratio, limit, met ? "met" : "MISSED");
  return met;
}

// Prints the table and then the targets, and gives the exit status: 0 when none was missed, else
// 1. A ratio whose benchmarks were not run or failed is left out and not counted as missed.
int reportTargets(const KeepingReporter& reporter) {
  auto has = [&](const std::string& name) { return reporter.has(name); };
  auto counter = [&](const std::string& name, const char* c) { return reporter.median(name, c); };
  bool allMet = true;
  std::printf(
      "\nPer size, medians of the repetitions (lines: scan and floor time per line, their "
      "ratio, system calls per line counted and required, peak RSS):\n");
  for (int64_t lines : kScanSizes) {
    std::string n = std::to_string(lines);
    if (!has("Scan/" + n)) continue;
    double scan = counter("Scan/" + n, "ns_per_line");
    std::printf("  %8s  scan %8.0f ns", n.c_str(), scan);
    if (has("Floor/" + n)) {
      double floorNs = counter("Floor/" + n, "ns_per_line");
      std::printf("  floor %8.0f ns  ratio %.3f", floorNs, scan / floorNs);
    }
    std::printf("  calls %.4f / %.4f", counter("Scan/" + n, "calls_per_line"),
                counter("Scan/" + n, "required_per_line"));
    if (has("ScanMemory/" + n))
      std::printf("  peak RSS %.0f kB", counter("ScanMemory/" + n, "peak_rss_kB"));
    std::printf("\n");
  }
  std::printf("\nTargets, as ratios within this run:\n");
  std::string small = "/1000", large = "/1000000";
  if (has("Scan" + small) && has("Scan" + large)) {
    // &= calls check() even after an earlier miss, so each target that can be worked out gets its
    // line.
    allMet &=
        check("time per line, 1,000,000 lines over 1,000 lines",
              counter("Scan" + large, "ns_per_line") / counter("Scan" + small, "ns_per_line"), 1.1);
  }
  if (has("ScanMemory" + small) && has("ScanMemory" + large)) {
    allMet &= check(
        "peak memory, 1,000,000 lines over 1,000 lines",
        counter("ScanMemory" + large, "peak_rss_kB") / counter("ScanMemory" + small, "peak_rss_kB"),
        1.1);
  }
  for (int64_t lines : kScanSizes) {
    std::string n = std::to_string(lines);
    if (!has("Scan/" + n) || !has("Floor/" + n)) continue;
    std::string what = "whole scan over its floor, " + n + " lines";
    allMet &=
        check(what.c_str(),
              counter("Scan/" + n, "ns_per_line") / counter("Floor/" + n, "ns_per_line"), 1.3);
  }
  for (int64_t areas : kAreaSizes) {
    std::string n = std::to_string(areas);
    if (!has("Areas/" + n)) continue;
    double plain = counter("Areas/" + n, "ns_per_area");
    std::printf("  %8s areas: without --new-only %.0f ns per area", n.c_str(), plain);
    // For information at both sizes; the limits are applied further down, to 100,000 areas alone.
    for (const char* kind : {"AreasNewOnly", "AreasNewOnlyAllHeld", "AreasReportAllHeld"}) {
      std::string name = std::string(kind) + "/" + n;
      if (has(name)) std::printf(", %s %.3f times", kind, counter(name, "ns_per_area") / plain);
    }
    std::printf("\n");
  }
  // Has to be one of kAreaSizes, or the three targets below find no figures.
  std::string big = "/100000";
  for (const auto& [kind, what] :
       {std::pair{"AreasNewOnly", "--new-only over a run without it, 100,000 new areas"},
        std::pair{"AreasNewOnlyAllHeld", "--new-only over a run without it, 100,000 held"},
        std::pair{"AreasReportAllHeld", "--report --new-only over a run without, 100,000 held"}}) {
    if (has("Areas" + big) && has(kind + big)) {
      allMet &= check(
          what, counter(kind + big, "ns_per_area") / counter("Areas" + big, "ns_per_area"), 1.5);
    }
  }
  bool callsMet = true;
  for (const auto& [name, runs] : reporter.repetitions) {
    // The slash in the prefix keeps ScanMemory out. Any failed repetition of a scan counts here,
    // since BM_Scan reports differing calls in the same way as a run that ended badly.
    if (name.rfind("Scan/", 0) == 0 && !reporter.has(name)) callsMet = false;
  }
  std::printf("  %-52s %s\n", "system calls per line equal to the required count",
              callsMet ? "met (checked call by call at every size)" : "MISSED");
  return allMet && callsMet ? 0 : 1;
}

}  // namespace
}  // namespace kavrid::bench

int main(int argc, char** argv) {
  namespace b = kavrid::bench;
  // Comes before all else, so that the child neither makes folders nor starts the benchmark
  // library, and its output holds the figures its parent expects.
  if (argc == 3 && std::strcmp(argv[1], "--scan-child") == 0) return b::scanChild(argv[2]);
  const char* chosen = std::getenv("KAVRID_BENCH_DIR");
  // The process id in the name keeps two benchmark processes running at the same time out of each
  // other's files.
  b::root =
      chosen != nullptr && *chosen != '\0'
          ? std::filesystem::path(chosen)
          : std::filesystem::temp_directory_path() / ("kavrid-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(b::root);
  b::registerBenchmarks();
  // Takes the library's own options out of argv; whatever is left is unknown to it and ends the
  // program with status 2.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  b::KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int status = b::reportTargets(reporter);
  benchmark::Shutdown();
  // A folder named through KAVRID_BENCH_DIR is left as it is; the temporary one goes with all the
  // files made in it.
  if (chosen == nullptr || *chosen == '\0') std::filesystem::remove_all(b::root);
  return status;
}
