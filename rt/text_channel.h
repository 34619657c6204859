#pragma once
// Numbered text-file channels (1 to 255), each joined to one open DOS file, read and written
// in whole buffers. Every failure raises a RunError; nothing is shown on the screen.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos/dos.h"

namespace rt {

namespace channel_mode {
inline constexpr std::uint16_t read = 1;
inline constexpr std::uint16_t write = 2;
}  // namespace channel_mode

// Record length that selects the default 512-byte buffer.
inline constexpr std::int16_t defaultRecordLength = -1;

class TextChannel {
 public:
  explicit TextChannel(host::Dos& dos);
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;
  // Closes nothing: buffered data is written by closeAll at the end of the run.
  ~TextChannel();

  // Opens `name` as channel `channel` for reading (mode 1) or writing (mode 2). Opening for
  // writing leaves an existing file's contents on disk until the channel's first flush.
  void openChannel(std::string_view name, std::int16_t channel, std::int16_t recordLength,
                   std::uint16_t mode);
  // Reads one line, without its CR (and LF), into `target`; on failure `target` keeps its
  // value.
  void readLine(std::int16_t channel, std::string& target);
  // Stores the text and CR LF; data reaches the file only in whole buffers and at close.
  void writeLine(std::int16_t channel, std::string_view text);
  // Closes the listed channels in turn, passing over numbers that are not open; the empty
  // list closes all. A failing close still closes its channel, then raises; the numbers after
  // it are left as they are.
  void closeChannels(std::span<const std::int16_t> channels);
  void closeChannels(std::initializer_list<std::int16_t> channels);
  // Closes every open channel in ascending order of number. The first failing close raises;
  // its channel is closed all the same, and the channels after it stay open, so that calling
  // closeAll again goes on with them.
  void closeAll();
  // Deletes every ordinary file matching `name`, which may hold "*" and "?". Files deleted
  // before a failure stay deleted.
  void deleteFiles(std::string_view name);

  // The numbers of the open channels, in ascending order.
  [[nodiscard]] std::vector<std::int16_t> openChannels() const;

 private:
  struct Record;

  [[nodiscard]] Record* find(std::int16_t channel) const;
  Record& openRecord(std::int16_t channel);
  [[nodiscard]] bool isOpenWithName(std::string_view fullName) const;
  host::Handle openForReading(const std::string& fullName);
  host::Handle openForWriting(const std::string& fullName);
  // The file made empty and closed again, for openForWriting to open anew.
  void createEmpty(const std::string& fullName);
  [[noreturn]] void raiseCreateFailure(host::DosError error);
  host::Handle reopenForWriting(const std::string& fullName);
  void makeRecord(std::uint8_t channel, std::uint16_t mode, host::Handle handle,
                  std::size_t bufferSize, std::string fullName);
  // The line that begins with `byte`, already taken from the record.
  std::string gatherLine(Record& record, std::uint8_t byte);
  [[nodiscard]] bool nextByte(Record& record, std::uint8_t& byte);
  void fillBuffer(Record& record);
  void store(std::uint8_t channel, Record& record, std::string_view bytes);
  void flushChannel(std::uint8_t channel, Record& record);
  void closeChannel(std::uint8_t channel);
  void closeHandle(host::Handle handle);
  [[nodiscard]] bool isOrdinaryFile(host::Handle handle);
  [[noreturn]] void raiseAccessError();

  host::Dos& dos_;
  std::map<std::uint8_t, std::unique_ptr<Record>> records_;
};

}  // namespace rt
