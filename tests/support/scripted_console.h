// A scripted keyboard and screen, and a runner that drives the whole program
// in-process in a working directory of its own.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <string_view>

#include "text/console.h"

namespace kavrid::testing {

class ScriptedConsole final : public ConsoleDevice {
 public:
  explicit ScriptedConsole(int columns = 80, int rows = 25, unsigned char attribute = 0x07)
      : columns_(columns), rows_(rows), attribute_(attribute) {}

  // Queues the bytes of text as keys (each byte one key).
  void type(std::string_view text);
  // Queues an extended key (character 0 and a scan code).
  void typeExtended(unsigned char scanCode);
  // Makes the key wait after the queued keys request a break.
  void breakAfterKeys() { breakWhenEmpty_ = true; }
  // Requests a break, as a break key pressed at that moment, the first time
  // a show puts the text (screen bytes) on a row.
  void breakWhenShown(std::string_view text) { breakText_ = text; }

  void screenSize(int& columns, int& rows) override { columns = columns_, rows = rows_; }
  unsigned char startAttribute() override { return attribute_; }
  void show(const ScreenModel& screen) override;
  void bell() override { ++bells; }
  bool waitKey(Key& key) override;
  void discardKeys() override { keys_.clear(); }
  void finish() override { ++finished; }
  bool takesStandardInput() override { return keyboardIsStandardInput; }

  // Whether the program's standard input is this keyboard (as the
  // dialogue's own terminal is).
  bool keyboardIsStandardInput = false;

  // The row's characters as shown last, trailing blanks removed.
  std::string row(int row) const;
  const ScreenModel& shown() const { return shown_; }

  int bells = 0;
  int finished = 0;
  int keysRead = 0;
  int shows = 0;

 private:
  int columns_, rows_;
  unsigned char attribute_;
  std::deque<Key> keys_;
  bool breakWhenEmpty_ = false;
  std::string breakText_;
  ScreenModel shown_;
};

struct RunResult {
  int status = -1;
  std::string standardOutput;  // what the run wrote to its standard output
  std::string standardError;   // and to its standard error
};

// Runs the whole program in-process in dir with the console on the script.
// A run whose keys run out ends as by a break (status 255).
RunResult runInProcess(ScriptedConsole& console, const std::filesystem::path& dir);

// Runs body with the console started on the script and the process exit
// caught; gives the exit status (or -1 when body returned).
int runCaught(ScriptedConsole& console, void (*body)(), std::string* standardOutput = nullptr,
              std::string* standardError = nullptr);

// Reads and writes whole files as bytes.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// A fresh empty directory under the test's temporary directory.
std::filesystem::path freshDirectory(std::string_view name);

}  // namespace kavrid::testing
