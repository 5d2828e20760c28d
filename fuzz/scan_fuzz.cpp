// The whole run in-process over an arbitrary SQUISH.CFG (and, when the input
// asks for it, arbitrary keys): it never crashes or hangs, ends with one of
// its statuses, and appends exactly the blocks of the lines that the line
// rules, the filter and the splitting give, behind the old content.
//
// Input: the bytes of SQUISH.CFG; or byte 1, the keys to type, a NUL byte
// and then SQUISH.CFG.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "conversion/area_block.h"
#include "conversion/area_fields.h"
#include "conversion/run.h"
#include "fuzz_support.h"
#include "support/scripted_console.h"

using namespace kavrid;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string kOld = "MsgArea 1\r\n    Tag   OLD\r\nEnd MsgArea\r\n \r\n";
const std::string kOrigin = "Example Station, Sample Town";

std::string blockText(const AreaBlock& b) {
  std::string text;
  for (const BoundedString& line : b.lines) text += line.str() + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string keys = "Reader\r100\r ";
  bool ownKeys = !input.empty() && input[0] == '\x01' && input.find('\0') != std::string_view::npos;
  if (ownKeys) {
    size_t nul = input.find('\0');
    keys = std::string(input.substr(1, nul - 1));
    input.remove_prefix(nul + 1);
  }

  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kavrid-fuzz-scan-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("kavrid-fuzz-scan-" + std::to_string(::getpid())),
                     ignored);
    });
    return d;
  }();
  fs::remove(dir / "temp.kvd");
  writeFile(dir / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGIN=" + kOrigin + "\r\n");
  writeFile(dir / "SQUISH.CFG", input);
  writeFile(dir / "MSGAREA.CTL", kOld);

  kavrid::testing::ScriptedConsole console;
  console.type(keys);
  kavrid::testing::RunResult r = kavrid::testing::runInProcess(console, dir);
  std::string msgArea = readFile(dir / "MSGAREA.CTL");
  fuzz::require(msgArea.compare(0, kOld.size(), kOld) == 0, "the old content changed");

  if (!ownKeys) {
    fuzz::require(r.status == 0, "a run with the usual answers did not end normally");
    fuzz::require(r.standardOutput.empty(), "the run wrote to the standard output");
    fuzz::require(!fs::exists(dir / "temp.kvd"), "the scratch file stayed");
    std::string expected = kOld;
    int16_t number = 99;
    for (const std::string& line : fuzz::modelLines(input)) {
      AreaFields f = splitAreaLine(filterLine(BoundedString(line)));
      if (f.tag.empty()) continue;
      ++number;
      expected +=
          blockText(composeAreaBlock(number, f, BoundedString("Reader"), BoundedString(kOrigin)));
    }
    fuzz::require(msgArea == expected, "MSGAREA.CTL does not hold the blocks of the lines");
  } else {
    fuzz::require(r.status == 0 || r.status == 106 || r.status == 255, "an unexpected status");
    fuzz::require((r.status == 106) == !r.standardOutput.empty(), "a stop line without a stop");
  }
  return 0;
}
