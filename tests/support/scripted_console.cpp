/*
 * Feeds queued keys to the program and keeps the screen it last showed, so that a test can run the
 * program within its own process. runInProcess moves to the given directory and hands over to
 * runCaught, which captures the output, starts the console on the script and turns the thrown exit
 * into a status. Keys and breaks are set up before the run, because the call returns when the run
 * is over.
 */
#include "support/scripted_console.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#include <fstream>
#include <sstream>

#include "conversion/run.h"
#include "support/system_seam.h"

namespace kavrid::testing {

void ScriptedConsole::type(std::string_view text) {
  for (char c : text) keys_.push_back(Key{static_cast<unsigned char>(c), 0});
}

void ScriptedConsole::typeExtended(unsigned char scanCode) {
  keys_.push_back(Key{0, scanCode});
}

void ScriptedConsole::show(const ScreenModel& screen) {
  shown_ = screen;
  ++shows;
  if (breakText_.empty()) return;
  for (int r = 1; r <= shown_.rows; ++r) {
    if (row(r).find(breakText_) != std::string::npos) {
      breakPending = 1;
      // Forgetting the text makes the break a single one: a later show of the same words requests
      // no other.
      breakText_.clear();
      return;
    }
  }
}

bool ScriptedConsole::waitKey(Key& key) {
  if (keys_.empty()) {
    if (breakWhenEmpty_) breakPending = 1;
    return false;
  }
  key = keys_.front();
  keys_.pop_front();
  ++keysRead;
  return true;
}

std::string ScriptedConsole::row(int row) const {
  std::string text;
  for (int c = 1; c <= shown_.columns; ++c) text += static_cast<char>(shown_.at(c, row).character);
  // On a row of blanks the search gives npos, and npos + 1 wraps to 0, so the row reads as empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

int runCaught(ScriptedConsole& console, void (*body)(), std::string* standardOutput,
              std::string* standardError) {
  std::string sink, errorSink;
  // Taken over before the console starts, so that an exit during startConsole is caught as well.
  // The sinks are declared outside the try because the capture writes to them until
  // giveBackProcess.
  takeOverProcess(standardOutput != nullptr ? standardOutput : &sink,
                  standardError != nullptr ? standardError : &errorSink);
  resetTextLayer();
  int status = -1;
  try {
    startConsole(console);
    body();
  } catch (const ProcessExit& e) {
    status = e.status;
  }
  endConsole();
  giveBackProcess();
  return status;
}

RunResult runInProcess(ScriptedConsole& console, const std::filesystem::path& dir) {
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  RunResult result;
  result.status = runCaught(
      console, [] { runConversion(); }, &result.standardOutput, &result.standardError);
  std::filesystem::current_path(home);
  return result;
}

std::string readFile(const std::filesystem::path& path) {
#if defined(_WIN32)
  // Read as another program may read a file that a run holds: letting others
  // read, write and delete it meanwhile (the run's scratch file lets in only
  // such opens while it is held).
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that cannot be opened reads the same as an empty one.
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char piece[65536];
  DWORD got = 0;
  while (ReadFile(h, piece, sizeof piece, &got, nullptr) && got > 0) bytes.append(piece, got);
  CloseHandle(h);
  return bytes;
#else
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
#endif
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The directory of this test process; removed with everything in it when
// the process ends.
struct ProcessDirectory {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kavrid-test-" + std::to_string(processId()));
  ~ProcessDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::filesystem::path freshDirectory(std::string_view name) {
  static ProcessDirectory processDirectory;
  std::filesystem::path dir = processDirectory.path / std::string(name);
  std::filesystem::remove_all(dir);
  // The name of a parameterized test holds a slash ("Test/Row"), so more than one level may have
  // to be made.
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace kavrid::testing
