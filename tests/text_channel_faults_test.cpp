// The DOS failures a channel can meet, injected one call at a time, and the error numbers
// they become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/device_failure.h"
#include "rt/run_error.h"
#include "rt/text_channel.h"
#include "support/channel_fixture.h"

namespace {

using host::CriticalError;
using host::DosError;
using rt::channel_mode::read;
using rt::channel_mode::write;
using testing_support::criticalError;
using testing_support::DosCall;
using testing_support::DosFault;
using testing_support::failWith;
using testing_support::shortTransfer;
namespace error = rt::error;
// At this record length the buffer holds 512 bytes. The line lengths of 510 and 600 used below are
// chosen against that size: with CR LF, 510 fills the buffer exactly and 600 overflows it by 90.
constexpr std::int16_t kDefault = rt::defaultRecordLength;
// Extended codes that come with accessDenied and split that one error into several outcomes: at an
// open under DOS 5, 32 and 33 mean permissionDenied while 5 means pathFileAccessError.
constexpr std::uint16_t kSharing = 32;
constexpr std::uint16_t kLock = 33;
constexpr std::uint16_t kCannotMake = 82;
// DOS 2 has no extended error codes. A fault that carries one must therefore be mapped under this
// version by its plain error alone, so accessDenied with 32 at an open becomes
// pathFileAccessError.
constexpr host::DosVersion kDos2{2, 11};
constexpr host::DosVersion kDos5{5, 0};

// One injected fault and the run error it must become. The version comes last and has a default,
// so a row names it only where DOS 2 changes the outcome.
struct MappingCase {
  DosFault fault;
  std::uint16_t expected;
  host::DosVersion version = kDos5;
};

// Identifies the row in a failure message; the checks sit in a shared helper, so their source
// position is the same for every row.
std::string describe(const MappingCase& c) {
  return "error " + std::to_string(static_cast<int>(c.fault.error)) + " extended " +
         std::to_string(c.fault.extendedError) + " DOS " + std::to_string(c.version.major);
}

// Holds the check shared by the tables of open failures. Each row needs channel 1 free and no
// fault left over when it starts, and the helper verifies that it leaves things that way for the
// next row.
class TextChannelFaultsTest : public testing_support::ChannelFixture {
 protected:
  // Opens `name` with `fault` on the `skip`+1-th call of `call`, and checks the outcome.
  void expectOpenFails(const char* name, std::uint16_t mode, DosCall call, int skip,
                       const MappingCase& c) {
    // Set for every row, so that a DOS 2 row does not change the version for the rows after it.
    dos.versionOverride = c.version;
    // The skip counts calls from this point, not from the start of the test, which lets the same
    // skip serve each row of a loop.
    dos.fail(call, c.fault, skip);
    EXPECT_EQ(errorOf([&] { channels.openChannel(name, 1, kDefault, mode); }), c.expected)
        << describe(c);
    // An unused fault would mean that the open failed for some other reason, and it would also
    // strike in the next row.
    EXPECT_TRUE(dos.allFaultsUsed()) << describe(c);
    // A failed open must not keep its number; otherwise the next row would get fileAlreadyOpen
    // instead of its own error.
    EXPECT_TRUE(channels.openChannels().empty()) << describe(c);
  }
};

// Reading has its own mapping: running out of handles or naming an invalid drive is reported as
// fileNotFound, where the same lack of handles when writing gives tooManyFiles.
TEST_F(TextChannelFaultsTest, OpenForReading) {
  dir.write("in.txt", "a\r\n");
  const MappingCase cases[] = {
      {failWith(DosError::accessDenied, kSharing), error::permissionDenied},
      {failWith(DosError::accessDenied, kLock), error::permissionDenied},
      {failWith(DosError::accessDenied, 5), error::pathFileAccessError},
      {failWith(DosError::accessDenied, kSharing), error::pathFileAccessError, kDos2},
      {failWith(DosError::pathNotFound, 3), error::pathNotFound},
      {failWith(DosError::noFreeHandle, 4), error::fileNotFound},
      {failWith(DosError::invalidDrive, 15), error::fileNotFound},
      {failWith(DosError::fileNotFound, 2), error::fileNotFound},
  };
  for (const auto& c : cases) {
    expectOpenFails("in.txt", read, DosCall::open, 0, c);
  }
}

// Opening for writing first tries to open the file as it stands. Of the failures here none may
// lead on to a create, which could destroy the contents of a file that exists but is locked or out
// of reach.
TEST_F(TextChannelFaultsTest, OpenForWritingAnExistingFile) {
  dir.write("out.txt", "old");
  const MappingCase cases[] = {
      {failWith(DosError::accessDenied, kSharing), error::permissionDenied},
      {failWith(DosError::accessDenied, 5), error::pathFileAccessError},
      {failWith(DosError::accessDenied, kLock), error::pathFileAccessError, kDos2},
      {failWith(DosError::pathNotFound, 3), error::pathNotFound},
      {failWith(DosError::noFreeHandle, 4), error::tooManyFiles},
      {failWith(DosError::invalidAccess, 12), error::tooManyFiles},
  };
  for (const auto& c : cases) {
    expectOpenFails("out.txt", write, DosCall::open, 0, c);
  }
  EXPECT_EQ(dos.calls(DosCall::create), 0);
  EXPECT_EQ(dir.read("out.txt"), "old");
}

// The first open finds no file, so control goes on to the create, where the fault waits. Here
// accessDenied splits differently: 82 is tooManyFiles, 5 is pathFileAccessError, and under DOS 2,
// with no code to tell them apart, it is tooManyFiles. Even pathNotFound ends as tooManyFiles at
// this step.
TEST_F(TextChannelFaultsTest, CreatingAMissingFile) {
  const MappingCase cases[] = {
      {failWith(DosError::accessDenied, kCannotMake), error::tooManyFiles},  // directory full
      {failWith(DosError::accessDenied, 5), error::pathFileAccessError},
      {failWith(DosError::accessDenied, 5), error::tooManyFiles, kDos2},
      {failWith(DosError::fileNotFound, 2), error::fileNotFound},
      {failWith(DosError::noFreeHandle, 4), error::tooManyFiles},
      {failWith(DosError::pathNotFound, 3), error::tooManyFiles},
  };
  for (const auto& c : cases) {
    expectOpenFails("new.txt", write, DosCall::create, 0, c);
  }
  EXPECT_FALSE(dir.exists("new.txt"));
}

TEST_F(TextChannelFaultsTest, OpeningTheCreatedFile) {
  const MappingCase cases[] = {
      {failWith(DosError::accessDenied, kSharing), error::permissionDenied},
      {failWith(DosError::accessDenied, 5), error::pathFileAccessError},
      {failWith(DosError::accessDenied, kSharing), error::pathFileAccessError, kDos2},
      {failWith(DosError::fileNotFound, 2), error::fileNotFound},
      {failWith(DosError::noFreeHandle, 4), error::tooManyFiles},
  };
  for (const auto& c : cases) {
    // The previous row leaves its created file behind. With that file present the first open would
    // succeed, the skipped call would be used up, and the fault would never be met.
    std::filesystem::remove(dir.path() / "new.txt");
    // The first open meets the missing file; the one after the create fails.
    expectOpenFails("new.txt", write, DosCall::open, 1, c);
    // The created file stays, empty.
    EXPECT_TRUE(dir.exists("new.txt"));
    EXPECT_EQ(dir.read("new.txt"), "");
  }
}

// A failed read is not the end of the data. It neither moves the position in the file nor touches
// the caller's string, so the same call can simply be repeated.
TEST_F(TextChannelFaultsTest, FailingReadKeepsTheChannelAndTheTarget) {
  dir.write("in.txt", "first\r\nsecond\r\n");
  channels.openChannel("in.txt", 1, kDefault, read);
  std::string line = "kept";
  // Armed after the open and met by readLine, which shows that opening a channel reads nothing
  // ahead.
  dos.fail(DosCall::read, failWith(DosError::accessDenied, kLock));
  EXPECT_EQ(errorOf([&] { channels.readLine(1, line); }), error::permissionDenied);
  dos.fail(DosCall::read, failWith(DosError::generalFailure, 31));
  EXPECT_EQ(errorOf([&] { channels.readLine(1, line); }), error::pathFileAccessError);
  EXPECT_EQ(line, "kept");
  // After two failures the third attempt starts at the first byte of the file, so no line is lost
  // or doubled.
  channels.readLine(1, line);
  EXPECT_EQ(line, "first");
  channels.readLine(1, line);
  EXPECT_EQ(line, "second");
}

TEST_F(TextChannelFaultsTest, ShortReadIsJustLessData) {
  dir.write("in.txt", "abcdef\r\n");
  channels.openChannel("in.txt", 1, kDefault, read);
  // The first read brings only "abc" although more was asked for. The line must go on with the
  // next read, because fewer bytes than requested do not mean that the file has ended.
  dos.fail(DosCall::read, shortTransfer(3));
  std::string line;
  channels.readLine(1, line);
  EXPECT_EQ(line, "abcdef");
}

TEST_F(TextChannelFaultsTest, FailingWriteInsideWriteLineKeepsTheChannel) {
  dir.write("out.txt", "old");
  channels.openChannel("out.txt", 1, kDefault, write);
  // 510 letters and CR LF make 512 bytes: the buffer is full but nothing has been written yet, so
  // the next line has to flush before it can store its first byte.
  channels.writeLine(1, std::string(510, 'a'));
  // The cut goes through; the block after it fails.
  dos.fail(DosCall::write, failWith(DosError::accessDenied, kSharing), 1);
  // The line that met the failure is dropped whole: "b" is missing from the final contents, while
  // the 512 bytes before it survive.
  EXPECT_EQ(errorOf([&] { channels.writeLine(1, "b"); }), error::permissionDenied);
  EXPECT_EQ(channels.openChannels(), std::vector<std::int16_t>{1});
  EXPECT_EQ(dir.read("out.txt"), "old");  // replaced whole only at the close
  // The block is still held and goes out with the next flush.
  channels.writeLine(1, "c");
  channels.closeAll();
  EXPECT_EQ(dir.read("out.txt"), std::string(510, 'a') + "\r\nc\r\n");
}

TEST_F(TextChannelFaultsTest, FailingCutIsAnAccessError) {
  dir.write("out.txt", "old");
  channels.openChannel("out.txt", 1, kDefault, write);
  channels.writeLine(1, std::string(600, 'a'));
  // 602 bytes cross the buffer size once. The write of length 0 cuts the file to nothing and has
  // to come before the first block; the remaining 90 bytes wait for the close.
  EXPECT_EQ(dos.writeSizes, (std::vector<std::size_t>{0, 512}));
  dos.writeSizes.clear();
  channels.closeAll();

  channels.openChannel("out.txt", 1, kDefault, write);
  channels.writeLine(1, std::string(600, 'a'));
  // By now the cut and the first block have gone out inside writeLine, so this fault meets the
  // write of the 90 held bytes that closeAll makes.
  dos.fail(DosCall::write, failWith(DosError::accessDenied, 5));
  EXPECT_EQ(errorOf([&] { channels.closeAll(); }), error::pathFileAccessError);
  // The channel is released although its last bytes could not be written; the error is raised
  // after that, not instead of it.
  EXPECT_TRUE(channels.openChannels().empty());
}

TEST_F(TextChannelFaultsTest, ShortWriteInsideWriteLineClosesTheChannel) {
  channels.openChannel("out.txt", 1, kDefault, write);
  channels.writeLine(1, std::string(600, 'a'));  // 512 flushed, 90 held
  // The next block is the 90 held bytes plus 422 of the new letters. Only 100 of its 512 bytes are
  // accepted: the 90, then 10 letters. A short count is treated as a full disk and, unlike a write
  // that fails outright, closes the channel at once.
  dos.fail(DosCall::write, shortTransfer(100));
  EXPECT_EQ(errorOf([&] { channels.writeLine(1, std::string(600, 'b')); }), error::diskFull);
  EXPECT_TRUE(channels.openChannels().empty());
  EXPECT_EQ(dos.calls(DosCall::close), 2);  // the create's handle, then the channel's
  EXPECT_EQ(errorOf([&] { channels.writeLine(1, "x"); }), error::badFileNameOrNumber);
  // The held line and the first 10 bytes of the next block reached the disk.
  EXPECT_EQ(dir.read("out.txt"), std::string(600, 'a') + "\r\n" + std::string(10, 'b'));
}

TEST_F(TextChannelFaultsTest, ShortWriteAtCloseClosesTheChannel) {
  channels.openChannel("out.txt", 1, kDefault, write);
  channels.writeLine(1, "abc");
  // Closing makes two writes here: the cut, which is skipped, and then the 5 bytes of "abc" with
  // CR LF, of which 2 arrive.
  dos.fail(DosCall::write, shortTransfer(2), 1);
  EXPECT_EQ(errorOf([&] { channels.closeChannels({1}); }), error::diskFull);
  EXPECT_TRUE(channels.openChannels().empty());
  EXPECT_EQ(dir.read("out.txt"), "ab");
}

TEST_F(TextChannelFaultsTest, FailingCloseStillClosesAndLeavesLaterNumbers) {
  dir.write("in.txt", "a\r\n");
  for (const std::int16_t channel : std::initializer_list<std::int16_t>{1, 2, 3}) {
    channels.openChannel("in.txt", channel, kDefault, read);
  }
  dos.fail(DosCall::close, failWith(DosError::invalidHandle, 6));
  // Numbers are closed in the order given. 2 comes first, fails and is released all the same; the
  // error ends the call, so 1 and 3 are not reached.
  EXPECT_EQ(errorOf([&] { channels.closeChannels({2, 1, 3}); }), error::pathFileAccessError);
  EXPECT_EQ(channels.openChannels(), (std::vector<std::int16_t>{1, 3}));
  dos.fail(DosCall::close, failWith(DosError::accessDenied, kSharing));
  EXPECT_EQ(errorOf([&] { channels.closeChannels({1}); }), error::permissionDenied);
  EXPECT_EQ(channels.openChannels(), (std::vector<std::int16_t>{3}));
}

TEST_F(TextChannelFaultsTest, CloseAllGoesOnWhenCalledAgain) {
  dir.write("in.txt", "a\r\n");
  channels.openChannel("in.txt", 9, kDefault, read);
  channels.openChannel("in.txt", 4, kDefault, read);
  channels.openChannel("out.txt", 200, kDefault, write);
  // These bytes stay in the buffer through the failed closeAll and must still reach the disk when
  // the second call gets to channel 200.
  channels.writeLine(200, "kept");
  dos.fail(DosCall::close, failWith(DosError::generalFailure, 31));
  // In ascending order: 4 fails and is closed, 9 and 200 stay open.
  EXPECT_EQ(errorOf([&] { channels.closeAll(); }), error::pathFileAccessError);
  EXPECT_EQ(channels.openChannels(), (std::vector<std::int16_t>{9, 200}));
  channels.closeAll();
  EXPECT_TRUE(channels.openChannels().empty());
  EXPECT_EQ(dir.read("out.txt"), "kept\r\n");
}

TEST_F(TextChannelFaultsTest, FailingFlushAtCloseStillClosesTheHandle) {
  channels.openChannel("out.txt", 1, kDefault, write);
  // Creating the file already closed one handle, so the check below counts from here.
  const int closesBefore = dos.calls(DosCall::close);
  channels.writeLine(1, "abc");
  // The cut passes and the block with the data fails. The handle must be closed even so, or each
  // such failure would use up one more DOS handle.
  dos.fail(DosCall::write, failWith(DosError::accessDenied, kSharing), 1);
  EXPECT_EQ(errorOf([&] { channels.closeAll(); }), error::permissionDenied);
  EXPECT_EQ(dos.calls(DosCall::close), closesBefore + 1);
  EXPECT_TRUE(channels.openChannels().empty());
}

// Deletion maps errors by its own rules: a sharing violation is pathFileAccessError here, not
// permissionDenied as at an open, and a path that is not found is reported as fileNotFound.
TEST_F(TextChannelFaultsTest, DeleteFailures) {
  dir.write("a.tmp", "");
  dos.fail(DosCall::remove, failWith(DosError::fileNotFound, 2));
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("a.tmp"); }), error::fileNotFound);
  dos.fail(DosCall::remove, failWith(DosError::accessDenied, kSharing));
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("a.tmp"); }), error::pathFileAccessError);
  dos.fail(DosCall::findFirst, failWith(DosError::pathNotFound, 3));
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("a.tmp"); }), error::fileNotFound);
  EXPECT_TRUE(dir.exists("a.tmp"));
}

// The DOS error is the same general one for each critical error, so the mapping has to rely on the
// critical field and the device flag.
host::DosStatus onDisk(CriticalError critical) {
  host::DosStatus status;
  status.error = DosError::generalFailure;
  status.critical = critical;
  return status;
}

host::DosStatus onDevice(CriticalError critical) {
  host::DosStatus status = onDisk(critical);
  status.onCharacterDevice = true;
  return status;
}

// Calls the mapping directly, with no channel involved. An extended code of 0x20 or 0x21 outranks
// the critical error: notReady with 0x21 is permissionDenied, but with decimal 21 it is
// diskNotReady. The device flag matters too: notReady on a character device is deviceTimeout.
TEST(DeviceFailure, TableOfCriticalErrors) {
  const struct {
    host::DosStatus status;
    std::uint16_t extended;
    std::uint16_t expected;
  } cases[] = {
      {onDisk(CriticalError::generalFailure), 0x20, error::permissionDenied},
      {onDisk(CriticalError::notReady), 0x21, error::permissionDenied},
      {onDisk(CriticalError::writeProtect), 19, error::permissionDenied},
      {onDisk(CriticalError::badUnit), 20, error::deviceUnavailable},
      {onDevice(CriticalError::outOfPaper), 0, error::outOfPaper},
      {onDisk(CriticalError::writeFault), 0, error::deviceFault},
      {onDisk(CriticalError::notReady), 21, error::diskNotReady},
      {onDisk(CriticalError::unknownMedia), 0, error::diskMediaError},
      {onDevice(CriticalError::notReady), 0, error::deviceTimeout},
      {onDevice(CriticalError::unknownMedia), 0, error::deviceIoError},
      {onDisk(CriticalError::readFault), 0, error::deviceIoError},
      {onDisk(CriticalError::generalFailure), 31, error::deviceIoError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::deviceFailureError(c.status, c.extended), c.expected)
        << static_cast<int>(c.status.critical) << " extended " << c.extended;
  }
}

// A critical error keeps its meaning whichever DOS call meets it, in contrast to the tables above,
// where the same plain error changes with the step. Each fault is armed just before the one call
// that must use it.
TEST_F(TextChannelFaultsTest, CriticalErrorsRaiseTheirOwnNumbersEverywhere) {
  dir.write("in.txt", "a\r\n");
  const DosFault notReady = criticalError(CriticalError::notReady);
  const DosFault writeProtect = criticalError(CriticalError::writeProtect);
  const DosFault sharing = criticalError(CriticalError::generalFailure, kSharing);
  // The last argument marks the fault as coming from a character device, which turns notReady into
  // deviceTimeout.
  const DosFault printer = criticalError(CriticalError::notReady, 0, true);

  // Opening asks for the current directory to resolve the name, so it can fail before any file is
  // touched.
  dos.fail(DosCall::currentDirectory, notReady);
  EXPECT_EQ(errorOf([&] { channels.openChannel("in.txt", 1, kDefault, read); }),
            error::diskNotReady);
  dos.fail(DosCall::open, sharing);
  EXPECT_EQ(errorOf([&] { channels.openChannel("in.txt", 1, kDefault, read); }),
            error::permissionDenied);
  dos.fail(DosCall::open, printer);
  EXPECT_EQ(errorOf([&] { channels.openChannel("in.txt", 1, kDefault, write); }),
            error::deviceTimeout);
  dos.fail(DosCall::create, writeProtect);
  EXPECT_EQ(errorOf([&] { channels.openChannel("new.txt", 1, kDefault, write); }),
            error::permissionDenied);
  dos.fail(DosCall::close, notReady);  // the created file's handle
  EXPECT_EQ(errorOf([&] { channels.openChannel("new2.txt", 1, kDefault, write); }),
            error::diskNotReady);
  EXPECT_TRUE(channels.openChannels().empty());

  // A failing transfer keeps the channel; a failing close releases it.
  channels.openChannel("in.txt", 1, kDefault, read);
  std::string line = "kept";
  dos.fail(DosCall::read, notReady);
  EXPECT_EQ(errorOf([&] { channels.readLine(1, line); }), error::diskNotReady);
  EXPECT_EQ(line, "kept");
  channels.openChannel("out.txt", 2, kDefault, write);
  channels.writeLine(2, std::string(510, 'x'));  // a full buffer: the next byte flushes
  // No call is skipped, so this strikes the first write of the flush, the cut. The buffer stays
  // full and channel 2 stays open.
  dos.fail(DosCall::write, writeProtect);
  EXPECT_EQ(errorOf([&] { channels.writeLine(2, "y"); }), error::permissionDenied);
  EXPECT_EQ(channels.openChannels(), (std::vector<std::int16_t>{1, 2}));
  dos.fail(DosCall::close, criticalError(CriticalError::unknownMedia));
  EXPECT_EQ(errorOf([&] { channels.closeChannels({1, 2}); }), error::diskMediaError);
  EXPECT_EQ(channels.openChannels(), std::vector<std::int16_t>{2});
  // Closing has to write the block that was held since the failed flush, and that write now fails
  // in its turn.
  dos.fail(DosCall::write, criticalError(CriticalError::writeFault));
  EXPECT_EQ(errorOf([&] { channels.closeAll(); }), error::deviceFault);
  EXPECT_TRUE(channels.openChannels().empty());

  dos.fail(DosCall::findFirst, notReady);
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("in.txt"); }), error::diskNotReady);
  dos.fail(DosCall::remove, criticalError(CriticalError::badUnit));
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("in.txt"); }), error::deviceUnavailable);
  // Each match is removed before the next one is searched for. The file is therefore already gone
  // when findNext fails, and the error does not bring it back.
  dos.fail(DosCall::findNext, notReady);
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("in.txt"); }), error::diskNotReady);
  EXPECT_FALSE(dir.exists("in.txt"));
}

}  // namespace
