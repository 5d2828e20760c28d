#include "conversion/area_block.h"

#include "text/append_rollback.h"
#include "text/text_file.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0003:" and the line).
constexpr StopUnit kStopUnit{0x0003};
namespace {
BoundedString joined(std::string_view head, const BoundedString& value) {
  return append(BoundedString(head), value);
}

void noteEndMarkCut(BlockTarget& target, int64_t bytes, int64_t at) {
  if (bytes == 0) return;
  if (target.endMarkCutAt < 0) target.endMarkCutAt = at;
  target.endMarkCut += bytes;
}

// The check behind each statement of a block's append: when the statement
// failed, what the append has written is taken back and the append is
// ended before the run stops. closed: the statement closed the file, which
// ends the append either way.
void checkAppend(TextFile& f, bool closed = false) {
  if (ioError != 0) rollBackAppend(f);
  if (closed || ioError != 0) endWholeAppend();
  checkIo(kStopUnit);
}

}  // namespace

AreaBlock composeAreaBlock(int16_t number, const AreaFields& fields, const BoundedString& access,
                           const BoundedString& origin) {
  return AreaBlock{{
      joined("MsgArea ", fromInteger(number, 0)),
      joined("    Acs   ", access),
      joined("    Desc  ", fields.description),
      joined("    Path  ", fields.path),
      BoundedString("    Style   Pub Echo RealName Squish ReadOnly HiBit"),
      joined("    Tag   ", fields.tag),
      append(joined("    Origin  ", fields.address), joined(" ", origin)),
      BoundedString("End MsgArea"),
      BoundedString(" "),
  }};
}

bool appendAreaBlock(BlockTarget& target, const AreaFields& fields, int16_t& areaNumber) {
  static TextFile msgArea;  // static: the transfer buffer is large
  msgArea.role = "MSGAREA.CTL";
  const Settings& settings = *target.settings;
  bool toFile = !settings.msgAreaPath.empty();
  if (target.preview && toFile && !target.previewed) {
    // Opened once, where a real run opens it first and as that open does,
    // but nothing is cut or written: what stops the run there (a missing
    // file, a read-only one or file system, the run's own scratch file)
    // stops the preview with the same code.
    bindName(msgArea, settings.msgAreaPath.view());
    if (settings.msgAreaPathCut) markNameCut(msgArea);
    int64_t from = -1;
    previewAppend(msgArea, target.lock, from, {target.settingsFile, target.squishCfg});
    checkIo(kStopUnit);
    noteEndMarkCut(target, msgArea.open.endMarkCut, from);
    target.previewed = true;
    target.firstBlockAt = from;
    target.openLine = msgArea.open.endsInsideLine;
  }
  bindName(msgArea, target.preview ? std::string_view() : settings.msgAreaPath.view());
  if (settings.msgAreaPathCut && !target.preview) markNameCut(msgArea);
  // Held against other runs from the open to the close at least: two runs
  // on one control file never mix their blocks, and a cut-back takes only
  // this one. At the first open, the file must be none of those the run
  // reads.
  if (target.filesReadCompared) {
    openForAppending(msgArea, target.lock);
  } else {
    openForAppending(msgArea, target.lock, {target.settingsFile, target.squishCfg});
    target.filesReadCompared = true;
  }
  checkIo(kStopUnit);
  if (!target.preview) noteEndMarkCut(target, msgArea.open.endMarkCut, msgArea.open.appendedFrom);
  // From here to the close, a signal that would end the process waits: the
  // block is written whole, or cut back, before it takes effect.
  beginWholeAppend(&msgArea);
  bool written = !fields.tag.empty();
  if (written) {
    areaNumber = static_cast<int16_t>(static_cast<uint16_t>(areaNumber) + 1u);
    AreaBlock block = composeAreaBlock(areaNumber, fields, *target.access, settings.origin);
    // A block is written whole or not at all: when a write or the close
    // fails, the file is cut back to where the block began before the run
    // stops, so the control file never ends in half a block. A control file
    // whose last line has no line end gets one first (with the block's first
    // line), or the block would be glued to that line.
    if (target.preview && target.openLine) {
      target.openLine = false;
      endLine(msgArea);
      checkAppend(msgArea);
    } else if (target.firstBlockAt < 0) {
      target.firstBlockAt = msgArea.open.appendedFrom;
    }
    endOpenLine(msgArea);
    for (const BoundedString& line : block.lines) {
      writeLine(msgArea, line);
      checkAppend(msgArea);
    }
  }
  close(msgArea);
  checkAppend(msgArea, true);
  return written;
}

}  // namespace kavrid
