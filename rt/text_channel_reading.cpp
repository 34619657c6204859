#include "rt/text_channel.h"

// Reading a text channel: lines gathered from whole buffers, up to CR, CR LF or the end of
// the data.
#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "rt/device_failure.h"
#include "rt/run_error.h"
#include "rt/text_channel_record.h"

namespace rt {
namespace {

// Texts hold at most 32767 bytes, and a line must be shorter than the longest text.
constexpr std::size_t kLongestLine = 32766;
// Dropped NUL bytes do not count towards a line's length, so a device that never ends and
// gives nothing but NULs (a name that is a link to /dev/zero) would be read for ever. A line
// that has taken this many bytes from a device is refused like an overlong one. A regular
// file ends, so it is read whole as it is, however many NULs it holds.
constexpr std::size_t kMostBytesTakenForALine = 16 * (kLongestLine + 1);
// Lines are gathered in pieces of this size, so that a long line is not grown byte by byte.
constexpr std::size_t kPieceSize = 255;

constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEndOfData = 26;  // Ctrl-Z

}  // namespace

void TextChannel::readLine(std::int16_t channel, std::string& target) {
  Record& record = openRecord(channel);
  if (record.mode == channel_mode::write) {
    raiseError(error::inputPastEndOfFile);
  }
  std::uint8_t byte = 0;
  if (!nextByte(record, byte)) {
    raiseError(error::inputPastEndOfFile);
  }
  try {
    target = gatherLine(record, byte);
  } catch (const std::bad_alloc&) {
    raiseError(error::outOfStringSpace);
  }
}

std::string TextChannel::gatherLine(Record& record, std::uint8_t byte) {
  std::string line;
  std::array<char, kPieceSize> piece{};
  std::size_t pieceLength = 0;
  bool afterLineFeed = false;
  std::size_t taken = 1;
  while (true) {
    if (byte == kCarriageReturn && !afterLineFeed) {
      std::uint8_t next = 0;
      if (nextByte(record, next) && next != kLineFeed) {
        --record.position;  // given back: the next line begins with it
      }
      break;
    }
    // NUL bytes are dropped without a trace: a CR after "LF NUL" still follows the LF.
    if (byte != kNul) {
      if (line.size() + pieceLength == kLongestLine) {
        raiseError(error::illegalFunctionCall);
      }
      piece[pieceLength++] = static_cast<char>(byte);
      if (pieceLength == piece.size()) {
        line.append(piece.data(), pieceLength);
        pieceLength = 0;
      }
      afterLineFeed = byte == kLineFeed;
    }
    if (!nextByte(record, byte)) {
      break;
    }
    if (++taken > kMostBytesTakenForALine && record.endless) {
      raiseError(error::illegalFunctionCall);
    }
  }
  line.append(piece.data(), pieceLength);
  return line;
}

bool TextChannel::nextByte(Record& record, std::uint8_t& byte) {
  if (!record.moreData) {
    return false;
  }
  if (record.position == record.fill) {
    fillBuffer(record);
    if (!record.moreData) {
      return false;
    }
  }
  byte = record.buffer[record.position++];
  if (byte == kEndOfData) {
    record.moreData = false;
    return false;
  }
  return true;
}

void TextChannel::fillBuffer(Record& record) {
  const host::DosResult<std::uint16_t> got = dos_.read(record.handle, record.buffer);
  raiseOnDeviceFailure(dos_, got.status);
  if (!got.ok()) {
    raiseAccessError();
  }
  record.position = 0;
  record.fill = std::min<std::size_t>(got.value, record.buffer.size());
  if (record.fill == 0) {
    record.moreData = false;
  }
}

}  // namespace rt
