#include "support/generated_config.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kavrid::testing {

namespace {

// A small generator of its own, so that a seed gives the same file with any
// standard library.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t below(uint32_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<uint32_t>(state_ >> 11) % n;
  }
  template <size_t N>
  std::string_view pick(const std::string_view (&items)[N]) {
    return items[below(N)];
  }

 private:
  uint64_t state_;
};

constexpr std::string_view kAccess = "Reader";

constexpr std::string_view kGroups[] = {"RU", "SU", "R50", "N5020", "FIDO", "MO", "PVT", "Z2"};
constexpr std::string_view kTopics[] = {"SYSOP", "GENERAL", "HUMOR", "COMPUTER",  "LINUX",
                                        "MUSIC", "BOOKS",   "AUTO",  "HAM.RADIO", "NEWS",
                                        "GAMES", "TALKS",   "DOS",   "OS2",       "BBS.LIST"};
constexpr std::string_view kWords[] = {"Talks",  "about", "the",  "local", "network", "and",
                                       "its",    "news",  "for",  "every", "sysop",   "of",
                                       "region", "mail",  "echo", "files", "help",    "questions"};
constexpr std::string_view kFlags[] = {"-$", "-$ -0", "-f", "-$m500", "-$ -x", "-$g", "-0"};
constexpr std::string_view kOtherLines[] = {
    "Address 2:5020/1234.0",
    "Address 2:5020/1234.1 2:5020/1234.2",
    "NetArea NETMAIL C:\\SQUISH\\NETMAIL -$",
    "BadArea BAD_MSGS C:\\SQUISH\\BAD -$",
    "DupeArea DUPES C:\\SQUISH\\DUPES -$",
    "Origin Example Station, Sample Town",
    "Compress C:\\SQUISH\\COMPRESS.CFG",
    "Routing C:\\SQUISH\\ROUTE.CFG",
    "LogFile C:\\SQUISH\\SQUISH.LOG",
    "Outbound C:\\MAIL\\OUTBOUND",
    "Inbound C:\\MAIL\\INBOUND",
    "Statistics",
    "Track C:\\SQUISH\\TRACK.LOG",
    "Pack Squish",
    "AreasBBS C:\\BBS\\AREAS.BBS",
    "Flags -$ -f",
    "Duplicates 2000",
    "echoarea LOWER.CASE C:\\MAIL\\LOWER -$",
    "  EchoArea INDENTED C:\\MAIL\\INDENTED -$",
    "ECHOAREA UPPER.CASE C:\\MAIL\\UPPER",
};

struct Line {
  std::string text;
  std::string tagStore, pathStore, descriptionStore, addressStore;
  bool isArea = false;
};

std::string description(Random& r) {
  std::string d(r.pick(kWords));
  d[0] = static_cast<char>(d[0] & ~0x20);
  for (uint32_t n = 1 + r.below(6); n > 0; --n) {
    d += ' ';
    d += r.pick(kWords);
  }
  return d;
}

std::string address(Random& r) {
  // One draw per statement: the order of the draws is fixed.
  unsigned net = 5000 + r.below(100);
  unsigned node = r.below(999);
  char a[32];
  int n = std::snprintf(a, sizeof a, "2:%u/%u", net, node);
  if (r.below(3) == 0) {
    unsigned point = 1 + r.below(20);
    n += std::snprintf(a + n, sizeof a - static_cast<size_t>(n), ".%u", point);
  }
  return std::string(a, static_cast<size_t>(n));
}

// One EchoArea line in one of the forms found in real files: with or without
// flags, a quoted description and one or more "-p" addresses.
void echoArea(Random& r, uint64_t index, Line& l) {
  l.isArea = true;
  l.tagStore = r.pick(kGroups);
  l.tagStore += '.';
  l.tagStore += r.pick(kTopics);
  l.tagStore += '.';
  l.tagStore += std::to_string(index % 100000);
  l.pathStore = "C:\\MAIL\\ECHO\\A" + std::to_string(index % 1000000);
  l.text = "EchoArea " + l.tagStore + " " + l.pathStore;
  uint32_t form = r.below(6);
  bool flags = form != 0;
  bool quoted = form >= 2 && form != 3;
  bool addressed = form >= 3;
  if (flags) l.text += " " + std::string(r.pick(kFlags));
  if (quoted) {
    l.descriptionStore = description(r);
    l.text += " \"" + l.descriptionStore + "\"";
  } else {
    l.descriptionStore = l.tagStore;
  }
  if (addressed) {
    l.addressStore = address(r);
    // Some areas have many links: long lines that fill more than one piece.
    for (uint32_t more = form == 5 ? 4 + r.below(12) : r.below(2); more > 0; --more) {
      std::string next = address(r);
      if (l.text.size() + l.addressStore.size() + next.size() > 240) break;
      l.addressStore += " " + next;
    }
    l.text += " -p" + l.addressStore;
  }
  if (l.text.size() > 250) std::abort();  // the fields would be cut
}

void makeLine(Random& r, uint64_t index, Line& l) {
  l = Line{};
  uint32_t kind = r.below(100);
  if (kind < 16) {
    l.text = "; " + description(r);
  } else if (kind < 18) {
    l.text = ";" + std::string(298, '-');  // longer than a line can be
  } else if (kind < 28) {
    l.text = "";
  } else if (kind < 48) {
    l.text = r.pick(kOtherLines);
  } else if (kind < 51) {
    echoArea(r, index, l);
    l.text += " ; moved";  // a comment behind it drops the line
    l.isArea = false;
  } else {
    echoArea(r, index, l);
  }
}

uint16_t lineOf(size_t head, size_t value) {
  return static_cast<uint16_t>(std::min<size_t>(head + value, 255) + 2);
}

uint16_t blockBytes(const Line& l, int16_t number) {
  size_t total = lineOf(8, std::to_string(number).size()) + lineOf(10, kAccess.size()) +
                 lineOf(10, l.descriptionStore.size()) + lineOf(10, l.pathStore.size()) +
                 lineOf(51, 0) + lineOf(10, l.tagStore.size()) +
                 lineOf(12, l.addressStore.size() + 1 + kOrigin.size()) + lineOf(11, 0) +
                 lineOf(1, 0);
  return static_cast<uint16_t>(total);
}

}  // namespace

GeneratedConfig generateSquishCfg(size_t lines, const std::filesystem::path& file, uint32_t seed) {
  GeneratedConfig config;
  config.lines.reserve(lines);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  Random r(seed);
  std::string chunk;
  Line l;
  int16_t number = 0;  // the block before the first one, numbered from 1
  for (size_t i = 0; i < lines; ++i) {
    makeLine(r, i, l);
    chunk += l.text;
    chunk += "\r\n";
    config.bytes += l.text.size() + 2;
    GeneratedLine g{static_cast<uint16_t>(l.text.size() + 2), 2, 0};
    if (l.isArea) {
      g.scratchBytes = static_cast<uint16_t>(l.text.size() + 2);
      number = static_cast<int16_t>(static_cast<uint16_t>(number) + 1u);
      g.blockBytes = blockBytes(l, number);
    }
    config.lines.push_back(g);
    if (chunk.size() > (1u << 20)) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  return config;
}

GeneratedConfig prepareGeneratedRun(const std::filesystem::path& dir, size_t lines,
                                    std::string_view msgAreaStart, uint32_t seed) {
  auto put = [&](const char* name, std::string_view bytes) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  put("kavrid.cfg", kSettings);
  put("MSGAREA.CTL", msgAreaStart);
  return generateSquishCfg(lines, dir / "SQUISH.CFG", seed);
}

CallCounts requiredCalls(const GeneratedConfig& config, std::string_view msgAreaStart) {
  CallCounts c;
  // Start: the settings file is opened, asked whether it is a folder and
  // read in one piece; SQUISH.CFG is opened and asked whether it is a
  // folder; the scratch file is created (a fresh one needs no emptying),
  // checked to be a regular file with one name, locked for the run, and
  // told apart from the settings file and SQUISH.CFG.
  c.open += 3;
  c.read += 1;
  c.fstat += 5;
  c.flock += 1;
  // SQUISH.CFG is read in large pieces; at the end of the data the end test
  // reads once more each time it is asked: after the last line and at the
  // top of the loop.
  c.read += (config.bytes + kSquishReadSize - 1) / kSquishReadSize + (config.bytes > 0 ? 2 : 1);

  uint64_t scratchSize = 0;
  uint64_t msgAreaSize = msgAreaStart.size();
  // Whether MSGAREA.CTL's last line lacks its line end: the first block
  // then writes CR LF in front of it.
  auto lineOpen = [](std::string_view kept) {
    return !kept.empty() && kept.back() != '\r' && kept.back() != '\n';
  };
  bool openLine = lineOpen(msgAreaStart);
  uint64_t pending = 0;  // bytes written to the scratch file since its last open
  for (size_t i = 0; i < config.lines.size(); ++i) {
    const GeneratedLine& line = config.lines[i];
    // The scratch file: opened for reading (which closes it and hands on
    // what it held) and checked to reach the held file, then for appending
    // (closing it again), its device test (which tells the same) and its
    // tail read.
    c.write += writePieces(pending);
    c.close += 2;
    c.open += 2;
    c.fstat += 2;
    if (scratchSize > 0) c.pread += 1;
    pending = line.scratchBytes + (i + 1 == config.lines.size() ? 3 : 0);
    scratchSize += pending;
    // MSGAREA.CTL: opened for appending, its device test, its lock, its
    // length again under the lock, at the first line its telling apart from
    // the settings file and SQUISH.CFG, its tail read and the cut of an end
    // mark in it, the block in pieces, the close.
    c.open += 1;
    c.fstat += i == 0 ? 4 : 2;
    c.flock += 1;
    if (msgAreaSize > 0) {
      c.pread += 1;
      size_t tail = msgAreaSize < 128 ? msgAreaSize : 128;
      if (i == 0) {
        size_t mark = msgAreaStart.find('\x1A', msgAreaStart.size() - tail);
        if (mark != std::string_view::npos) {
          c.ftruncate += 1;
          msgAreaSize = mark;
          // A cut at the tail's first byte: the byte in front is read alone.
          if (mark > 0 && mark == msgAreaStart.size() - tail) c.pread += 1;
          openLine = lineOpen(msgAreaStart.substr(0, mark));
        }
      }
    }
    uint64_t written = line.blockBytes;
    if (written > 0 && openLine) {
      written += 2;
      openLine = false;
    }
    c.write += writePieces(written);
    msgAreaSize += written;
    c.close += 1;
  }
  // The ending: the scratch file is closed and erased. (The handle it was
  // created with holds it for the run: the first line's re-open does not
  // close it, the erase does, so the closes come out as counted above.)
  c.write += writePieces(pending);
  c.close += 1;
  c.unlink += 1;
  return c;
}

}  // namespace kavrid::testing
