/*
 * Opens, writes, flushes and closes numbered channels, and deletes files by pattern, reporting
 * failures as RunErrors. Opening checks its arguments, gets a handle and files a Record under the
 * channel number. writeLine copies bytes into that record's buffer, and flushChannel passes them
 * to DOS when a further byte finds the buffer full or when the channel closes. The map of records
 * is the single account of what is open, so the name checks before a write open and before each
 * deletion rely on it. A short write removes the record in the middle of a flush, which the
 * closing code has to allow for.
 */
#include "rt/text_channel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "rt/device_failure.h"
#include "rt/resolve_name.h"
#include "rt/run_error.h"
#include "rt/text_channel_record.h"

namespace rt {
namespace {

constexpr std::size_t kDefaultBufferSize = 512;
constexpr std::int16_t kFirstChannel = 1;
constexpr std::int16_t kLastChannel = 255;

// Has to pass before a number is narrowed to uint8_t: 257 would otherwise become channel 1.
bool isChannelNumber(std::int16_t channel) {
  return channel >= kFirstChannel && channel <= kLastChannel;
}

std::size_t bufferSizeFor(std::int16_t recordLength) {
  // The default marker is -1, so it must be recognised before the test below, which refuses zero
  // and negative lengths.
  if (recordLength == defaultRecordLength) {
    return kDefaultBufferSize;
  }
  if (recordLength <= 0) {
    raiseError(error::illegalFunctionCall);
  }
  return static_cast<std::size_t>(recordLength);
}

}  // namespace

TextChannel::TextChannel(host::Dos& dos) : dos_(dos) {}

TextChannel::~TextChannel() = default;

// The order of the checks decides which error is raised when several arguments are wrong. The mode
// comes last, but an unknown one still raises before any file is opened.
void TextChannel::openChannel(std::string_view name, std::int16_t channel,
                              std::int16_t recordLength, std::uint16_t mode) {
  if (name.empty()) {
    raiseError(error::badFileNameOrNumber);
  }
  std::string fullName = resolveName(dos_, name, false);
  if (!isChannelNumber(channel)) {
    raiseError(error::badFileNameOrNumber);
  }
  const auto number = static_cast<std::uint8_t>(channel);
  if (records_.contains(number)) {
    raiseError(error::fileAlreadyOpen);
  }
  const std::size_t bufferSize = bufferSizeFor(recordLength);
  if (mode == channel_mode::read) {
    const host::Handle handle = openForReading(fullName);
    makeRecord(number, mode, handle, bufferSize, std::move(fullName));
    // The record exists only after makeRecord. Clearing the flag for an ordinary file lifts the
    // limit on how many bytes one line may take.
    records_.at(number)->endless = !isOrdinaryFile(handle);
    return;
  }
  if (mode == channel_mode::write) {
    // A channel holding this name blocks the open whether it reads or writes.
    if (isOpenWithName(fullName)) {
      raiseError(error::fileAlreadyOpen);
    }
    const host::Handle handle = openForWriting(fullName);
    makeRecord(number, mode, handle, bufferSize, std::move(fullName));
    return;
  }
  // Other modes, and DOS access or sharing requests in the high byte, are not offered.
  raiseError(error::illegalFunctionCall);
}

host::Handle TextChannel::openForReading(const std::string& fullName) {
  const host::DosResult<host::Handle> opened = dos_.open(fullName, host::Access::read);
  raiseOnDeviceFailure(dos_, opened.status);
  if (opened.ok()) {
    return opened.value;
  }
  // The raising calls do not return, so no case runs on into the next.
  switch (opened.status.error) {
    case host::DosError::pathNotFound:
      raiseError(error::pathNotFound);
    case host::DosError::accessDenied:
      raiseAccessError();
    default:
      raiseError(error::fileNotFound);
  }
}

// Opening comes before creating because a DOS create would empty an existing file at once. Only
// fileNotFound leads on to the create, close and reopen; other failures raise here.
host::Handle TextChannel::openForWriting(const std::string& fullName) {
  const host::DosResult<host::Handle> opened = dos_.open(fullName, host::Access::write);
  raiseOnDeviceFailure(dos_, opened.status);
  if (opened.ok()) {
    return opened.value;
  }
  switch (opened.status.error) {
    case host::DosError::fileNotFound:
      break;
    case host::DosError::pathNotFound:
      raiseError(error::pathNotFound);
    case host::DosError::accessDenied:
      raiseAccessError();
    default:
      raiseError(error::tooManyFiles);
  }
  createEmpty(fullName);
  return reopenForWriting(fullName);
}

void TextChannel::createEmpty(const std::string& fullName) {
  const host::DosResult<host::Handle> created = dos_.create(fullName, host::attribute::normal);
  raiseOnDeviceFailure(dos_, created.status);
  if (!created.ok()) {
    raiseCreateFailure(created.status.error);
  }
  closeHandle(created.value);
}

void TextChannel::raiseCreateFailure(host::DosError error) {
  switch (error) {
    case host::DosError::accessDenied: {
      // Denied for want of a directory entry is a shortage of room, not of rights; DOS 2
      // cannot tell the two apart.
      const std::uint16_t extended = dos_.extendedError();
      const bool directoryFull = extended == static_cast<std::uint16_t>(host::DosError::cannotMake);
      // Where DOS keeps no extended errors, the code just fetched decides nothing and the denial
      // is reported as tooManyFiles.
      if (directoryFull || !keepsExtendedErrors(dos_)) {
        raiseError(error::tooManyFiles);
      }
      raiseError(error::pathFileAccessError);
    }
    case host::DosError::fileNotFound:
      raiseError(error::fileNotFound);
    default:
      raiseError(error::tooManyFiles);
  }
}

// Unlike the first open, a missing file is an error here: it has just been created, and there is
// no second attempt.
host::Handle TextChannel::reopenForWriting(const std::string& fullName) {
  const host::DosResult<host::Handle> reopened = dos_.open(fullName, host::Access::write);
  raiseOnDeviceFailure(dos_, reopened.status);
  if (reopened.ok()) {
    return reopened.value;
  }
  switch (reopened.status.error) {
    case host::DosError::accessDenied:
      raiseAccessError();
    case host::DosError::fileNotFound:
      raiseError(error::fileNotFound);
    default:
      raiseError(error::tooManyFiles);
  }
}

// Takes over the open handle: the new record holds it on success, and a shortage of memory closes
// it here. The caller must have made sure that the number is free, since emplace does not replace
// an existing entry.
void TextChannel::makeRecord(std::uint8_t channel, std::uint16_t mode, host::Handle handle,
                             std::size_t bufferSize, std::string fullName) {
  try {
    auto record = std::make_unique<Record>();
    record->mode = mode;
    record->handle = handle;
    record->discardPending = mode == channel_mode::write;
    record->buffer.resize(bufferSize);
    record->fullName = std::move(fullName);
    records_.emplace(channel, std::move(record));
  } catch (const std::bad_alloc&) {
    // The file must not stay open behind a channel that does not exist; the open fails with
    // 7 whatever the close reports.
    host::ignoreStatus(dos_.close(handle));
    raiseError(error::outOfMemory);
  }
}

void TextChannel::writeLine(std::int16_t channel, std::string_view text) {
  Record& record = openRecord(channel);
  if (record.mode == channel_mode::read) {
    raiseError(error::badFileMode);
  }
  const auto number = static_cast<std::uint8_t>(channel);
  store(number, record, text);
  store(number, record, "\r\n");
}

// With a 4-byte buffer, "abc" leaves the position at 3, the CR fills the last place, and the next
// pass flushes all 4 bytes before the LF goes in at 0. So a CR and its LF may reach DOS in
// separate writes.
void TextChannel::store(std::uint8_t channel, Record& record, std::string_view bytes) {
  while (!bytes.empty()) {
    // A full buffer goes out only once another byte is to be stored.
    if (record.position == record.buffer.size()) {
      flushChannel(channel, record);
    }
    // The buffer has at least one byte and a flush resets the position, so count is at least 1 and
    // the loop must end.
    const std::size_t count = std::min(bytes.size(), record.buffer.size() - record.position);
    std::memcpy(record.buffer.data() + record.position, bytes.data(), count);
    record.position += count;
    bytes.remove_prefix(count);
  }
}

void TextChannel::flushChannel(std::uint8_t channel, Record& record) {
  if (record.discardPending) {
    // The file is still at its start: a write of nothing cuts off its old contents.
    record.discardPending = false;
    const host::DosResult<std::uint16_t> cut = dos_.write(record.handle, {});
    raiseOnDeviceFailure(dos_, cut.status);
    if (!cut.ok()) {
      raiseAccessError();
    }
  }
  // Comes after the cut, so that a channel closed without any output still empties its old file.
  if (record.position == 0) {
    return;
  }
  const std::span<const std::uint8_t> pending(record.buffer.data(), record.position);
  const host::DosResult<std::uint16_t> written = dos_.write(record.handle, pending);
  raiseOnDeviceFailure(dos_, written.status);
  if (!written.ok()) {
    raiseAccessError();
  }
  // DOS reports a full disk as a successful write of fewer bytes: 200 written out of 512 pending
  // ends up here.
  if (written.value < pending.size()) {
    // Disk full: the channel is given up at once and its unwritten bytes with it; the
    // disk-full report stands whatever the close says.
    host::ignoreStatus(dos_.close(record.handle));
    // This destroys the object behind `record`, so neither this method nor its callers may use the
    // reference afterwards.
    records_.erase(channel);
    raiseError(error::diskFull);
  }
  // Reached only after a full write. When the write itself fails, the position stays, and closing
  // the channel tries the same bytes again.
  record.position = 0;
}

void TextChannel::closeChannels(std::span<const std::int16_t> channels) {
  if (channels.empty()) {
    closeAll();
    return;
  }
  // A number listed twice is closed once, as the second look-up finds nothing.
  for (const std::int16_t channel : channels) {
    if (isChannelNumber(channel)) {
      closeChannel(static_cast<std::uint8_t>(channel));
    }
  }
}

void TextChannel::closeChannels(std::initializer_list<std::int16_t> channels) {
  closeChannels(std::span<const std::int16_t>(channels.begin(), channels.size()));
}

void TextChannel::closeAll() {
  // Closing erases the map entry, so begin() is fetched anew on each turn instead of advancing an
  // iterator.
  while (!records_.empty()) {
    closeChannel(records_.begin()->first);
  }
}

void TextChannel::closeChannel(std::uint8_t channel) {
  const auto found = records_.find(channel);
  if (found == records_.end()) {
    return;
  }
  Record& record = *found->second;
  // A flush failure is kept back until the handle is closed and the record erased; thrown at once,
  // it would leave the channel open.
  std::optional<RunError> flushFailure;
  if (record.mode == channel_mode::write) {
    try {
      flushChannel(channel, record);
    } catch (const RunError& failure) {
      if (!records_.contains(channel)) {
        throw;  // a short write has closed the channel already
      }
      flushFailure = failure;
    }
  }
  const host::DosStatus closed = dos_.close(record.handle);
  records_.erase(channel);
  // The flush failure came first, so it is raised in preference to anything the close reported.
  if (flushFailure) {
    throw *flushFailure;
  }
  raiseOnDeviceFailure(dos_, closed);
  if (!closed.ok()) {
    raiseAccessError();
  }
}

void TextChannel::deleteFiles(std::string_view name) {
  const std::string fullName = resolveName(dos_, name, true);
  host::FindState search;
  host::DosResult<host::FindEntry> found =
      dos_.findFirst(fullName, host::attribute::normal, search);
  raiseOnDeviceFailure(dos_, found.status);
  if (!found.ok()) {
    raiseError(error::fileNotFound);
  }
  // For "C:\WORK\*.TMP" the last separator is at index 7, so 8 characters, "C:\WORK\", are put
  // before each name found. Without a separator, npos + 1 wraps to 0 and the name stands alone.
  const std::size_t directoryLength = fullName.find_last_of("\\/") + 1;
  while (true) {
    const std::string target = fullName.substr(0, directoryLength) + found.value.name;
    // Checked for each match in turn, so an open file stops the deletion only when the search
    // reaches it.
    if (isOpenWithName(target)) {
      raiseError(error::fileAlreadyOpen);
    }
    const host::DosStatus removed = dos_.remove(target);
    raiseOnDeviceFailure(dos_, removed);
    if (removed.error == host::DosError::accessDenied) {
      raiseError(error::pathFileAccessError);
    }
    if (!removed.ok()) {
      raiseError(error::fileNotFound);
    }
    found = dos_.findNext(search);
    raiseOnDeviceFailure(dos_, found.status);
    // No further match is the normal end, whereas finding none at the first search raises
    // fileNotFound.
    if (!found.ok()) {
      return;
    }
  }
}

std::vector<std::int16_t> TextChannel::openChannels() const {
  std::vector<std::int16_t> numbers;
  numbers.reserve(records_.size());
  for (const auto& entry : records_) {
    numbers.push_back(entry.first);
  }
  return numbers;
}

// Null stands both for a number out of range and for a channel that is not open, so openRecord
// raises the same error for either.
TextChannel::Record* TextChannel::find(std::int16_t channel) const {
  if (!isChannelNumber(channel)) {
    return nullptr;
  }
  const auto found = records_.find(static_cast<std::uint8_t>(channel));
  return found == records_.end() ? nullptr : found->second.get();
}

TextChannel::Record& TextChannel::openRecord(std::int16_t channel) {
  Record* record = find(channel);
  if (record == nullptr) {
    raiseError(error::badFileNameOrNumber);
  }
  return *record;
}

// The comparison is exact, so the caller must pass the same full form of the name that the record
// stores.
bool TextChannel::isOpenWithName(std::string_view fullName) const {
  return std::any_of(records_.begin(), records_.end(),
                     [&](const auto& entry) { return entry.second->fullName == fullName; });
}

bool TextChannel::isOrdinaryFile(host::Handle handle) {
  // A handle that cannot be told is taken for a device: the cap then holds.
  const host::DosResult<std::uint16_t> info = dos_.deviceInformation(handle);
  return info.ok() && (info.value & host::device::isDevice) == 0;
}

void TextChannel::closeHandle(host::Handle handle) {
  const host::DosStatus closed = dos_.close(handle);
  raiseOnDeviceFailure(dos_, closed);
  if (!closed.ok()) {
    raiseAccessError();
  }
}

// Call this straight after the failed DOS call: the extended error describes the latest failure,
// and another one would replace it.
void TextChannel::raiseAccessError() {
  const std::uint16_t extended = extendedErrorOf(dos_);
  if (isSharingViolation(extended)) {
    raiseError(error::permissionDenied);
  }
  raiseError(error::pathFileAccessError);
}

}  // namespace rt
