#include "support/scripted_console.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "conversion/run.h"
#include "text/posix_calls.h"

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
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

namespace {

struct ProcessExit {
  int status;
};

std::string* captured = nullptr;
// The write entry that was in place before the run: other descriptors go on
// to it, so that a test's own write entry still sees the file writes.
ssize_t (*forwardWrite)(int, const void*, size_t) = nullptr;

[[noreturn]] void throwingExit(int status) {
  throw ProcessExit{status};
}

ssize_t capturingWrite(int fd, const void* buffer, size_t count) {
  if (fd == STDOUT_FILENO && captured != nullptr) {
    captured->append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
  }
  return forwardWrite(fd, buffer, count);
}

std::set<int> openDescriptors() {
  std::set<int> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
    }
    closedir(d);
  }
  return fds;
}

}  // namespace

int runCaught(ScriptedConsole& console, void (*body)(), std::string* standardOutput) {
  std::set<int> before = openDescriptors();
  std::string sink;
  captured = standardOutput != nullptr ? standardOutput : &sink;
  posix::Calls saved = posix::calls;
  forwardWrite = saved.write;
  posix::calls.exit = throwingExit;
  posix::calls.write = capturingWrite;
  resetTextLayer();
  int status = -1;
  try {
    startConsole(console);
    body();
  } catch (const ProcessExit& e) {
    status = e.status;
  }
  endConsole();
  // Restore only the entries set here, so that a test's own replacements
  // stay in place until the test puts them back.
  posix::calls.exit = saved.exit;
  posix::calls.write = saved.write;
  captured = nullptr;
  // The run leaves the settings file and SQUISH.CFG for the process end to
  // close; an in-process run closes them here.
  for (int fd : openDescriptors()) {
    if (!before.count(fd)) ::close(fd);
  }
  return status;
}

RunResult runInProcess(ScriptedConsole& console, const std::filesystem::path& dir) {
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  RunResult result;
  result.status = runCaught(
      console, [] { runConversion(); }, &result.standardOutput);
  std::filesystem::current_path(home);
  return result;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path freshDirectory(std::string_view name) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kavrid-test-" + std::to_string(::getpid())) / std::string(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace kavrid::testing
