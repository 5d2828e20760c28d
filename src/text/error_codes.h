// The program's error codes: one vocabulary for every layer and every
// system's side. The codes are DOS's own error numbers and those of its
// run-time library, as the stop line shows them ("Runtime error 002"), so the
// same fault gives the same code on every edition. Each system's side maps
// its own failures onto these; the stop's words name each of them.
#pragma once

#include <cstdint>

namespace kavrid {

// 0 for success; any other value is the code of a failure.
using ErrorCode = uint16_t;

inline constexpr ErrorCode kSuccess = 0;

// DOS's error numbers.
inline constexpr ErrorCode kInvalidFunction = 1;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kPathNotFound = 3;
inline constexpr ErrorCode kTooManyOpenFiles = 4;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kInvalidHandle = 6;
inline constexpr ErrorCode kNotEnoughMemory = 8;
inline constexpr ErrorCode kInvalidAccessCode = 12;
inline constexpr ErrorCode kInvalidDrive = 15;
// Another run holds the file (what a lock that fails at once gives).
inline constexpr ErrorCode kSharingViolation = 32;
inline constexpr ErrorCode kLockViolation = 33;

// The run-time library's own codes.
// A disk that took only part of a write: the disk is full.
inline constexpr ErrorCode kDiskWriteError = 101;
inline constexpr ErrorCode kNotBound = 102;
inline constexpr ErrorCode kNotOpen = 103;
inline constexpr ErrorCode kNotOpenForReading = 104;
inline constexpr ErrorCode kNotOpenForWriting = 105;
inline constexpr ErrorCode kInvalidNumber = 106;

// The device faults: 150 plus the critical-error number that DOS hands to
// its handler.
inline constexpr ErrorCode kWriteProtected = 150;
inline constexpr ErrorCode kUnitNotRecognised = 151;
inline constexpr ErrorCode kDriveNotReady = 152;
inline constexpr ErrorCode kCommandNotRecognised = 153;
inline constexpr ErrorCode kDataError = 154;
inline constexpr ErrorCode kBadRequestLength = 155;
inline constexpr ErrorCode kSeekError = 156;
inline constexpr ErrorCode kMediaTypeNotRecognised = 157;
inline constexpr ErrorCode kSectorNotFound = 158;
inline constexpr ErrorCode kPrinterOutOfPaper = 159;
inline constexpr ErrorCode kWriteFault = 160;
inline constexpr ErrorCode kReadFault = 161;
inline constexpr ErrorCode kGeneralFailure = 162;

// The stops that only the DOS edition makes: a division by zero (reported
// by the processor) and a position outside a string view (reported by the
// standard library's headers). The program makes neither.
inline constexpr ErrorCode kDivideError = 200;
inline constexpr ErrorCode kRangeError = 201;

// The area numbers ran out: --first=next found no number behind the highest
// held that a block can carry.
inline constexpr ErrorCode kArithmeticOverflow = 215;

// What a call gives when a break (Ctrl-C, or a signal that ends the run like
// it) broke off a wait inside it: a blocked open, read, write to a device or
// lock wait. It is no error code of a file: the text layer ends the run as a
// break does, with this as its status.
inline constexpr ErrorCode kInterrupted = 255;

// A name longer than the 255 bytes a name can hold: path not found, as the
// system answers for a name too long for it.
inline constexpr ErrorCode kNameDoesNotFit = kPathNotFound;

}  // namespace kavrid
