/*
 * Runs text channels against files in the fixture's directory and compares the lines read, the
 * bytes on disk, the block sizes passed to DOS and the error numbers raised. Most tests lay down
 * bytes with dir, open a numbered channel, read or write lines through it, and close it before
 * looking at the result. The close matters because written data is held in a buffer and the old
 * contents remain visible until then. Channels, call counts and recorded sizes are shared within a
 * test, so a number must be closed before reuse and the counts add up across steps.
 */
#include "rt/text_channel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rt/run_error.h"
#include "support/channel_fixture.h"

namespace {

using rt::channel_mode::read;
using rt::channel_mode::write;
using Lines = std::vector<std::string>;
// The recorded transfer sizes below show what this value means in practice: blocks of 512 bytes.
constexpr std::int16_t kDefault = rt::defaultRecordLength;

class TextChannelTest : public testing_support::ChannelFixture {
 protected:
  // Needs channel 1 to be free and the file not to be open elsewhere. The close at the end is what
  // sends the last block and puts the new contents in place, so the bytes can be checked once this
  // returns.
  void writeFile(const std::string& name, const Lines& lines) {
    channels.openChannel(name, 1, kDefault, write);
    for (const auto& line : lines) {
      channels.writeLine(1, line);
    }
    channels.closeChannels({1});
  }
};

// The raw contents of a file and the lines they must yield, without the endings that were taken
// off.
struct ReadCase {
  std::string bytes;
  Lines lines;
};

TEST_F(TextChannelTest, ReadsLinesByTheirEndings) {
  using namespace std::string_literals;
  // The s suffix keeps a literal whole when it contains NUL; without it the string would stop at
  // the first one. Some literals are split after \x1A because a following b, c or d would be taken
  // as another hexadecimal digit.
  const ReadCase cases[] = {
      {"000\r\n555", {"000", "555"}},
      {"", {}},
      {"\r\n", {""}},
      {"a\nb\nc\n", {"a\nb\nc\n"}},  // LF alone ends nothing
      {"a\nb\r\nc", {"a\nb", "c"}},
      {"abc\r\r\n", {"abc", ""}},      // CR CR LF: a line, then an empty one
      {"a\rb\r", {"a", "b"}},          // CR alone ends a line; the byte after it stays
      {"x\n\r\ny\r\n", {"x\n\r\ny"}},  // a CR right after LF belongs to the line
      {"a\n\rb\rc", {"a\n\rb", "c"}},
      {"a\n\0\rb\r"s, {"a\n\rb"}},  // NUL is dropped before the CR is looked at
      {"a\0b\r\n\0\r\n"s, {"ab", ""}},
      {"\0"s, {""}},
      {"ab\x1A"
       "cd\r\nef\r\n",
       {"ab"}},  // Ctrl-Z ends the data
      {"a\r\n\x1A"
       "b\r\n",
       {"a"}},
      {"\x1A", {}},
  };
  for (const auto& [bytes, lines] : cases) {
    dir.write("in.txt", bytes);
    EXPECT_EQ(readAll("in.txt"), lines) << testing::PrintToString(bytes);
  }
}

// Ctrl-Z in the first block ends the data for good: the rest of that block is ignored and, of the
// 2003 bytes, only the first 512 are ever asked for.
TEST_F(TextChannelTest, NothingIsReadAfterCtrlZ) {
  dir.write("in.txt", "ab\x1A" + std::string(2000, 'x'));
  EXPECT_EQ(readAll("in.txt"), Lines{"ab"});
  EXPECT_EQ(dos.readSizes, std::vector<std::size_t>{512});
}

// A CR and its LF can arrive in different reads, so the reader has to look into the next block
// before it knows where the next line begins.
TEST_F(TextChannelTest, LinesCrossBlockBoundaries) {
  // Each line's ending as it falls on the 512-byte blocks of the reads.
  const struct {
    std::size_t length;
    const char* ending;
  } layout[] = {
      {510, "\r\n"},  // CR LF the last two bytes of block 1
      {511, "\r\n"},  // CR the last byte of block 2, LF the first of block 3
      {510, "\r"},    // CR alone the last byte of block 3: block 4 begins the next line
      {1500, "\r\n"}, {0, "\r\n"}, {3, ""},
  };
  Lines expected;
  std::string bytes;
  for (const auto& [length, ending] : layout) {
    // Each line gets its own letter, a to f, so a byte lost or carried over at a block boundary
    // shows up in the comparison.
    expected.push_back(std::string(length, static_cast<char>('a' + expected.size())));
    bytes += expected.back() + ending;
  }
  // Confirms the arithmetic of the layout: the first line takes 512 bytes and the second has 511
  // letters, which puts its CR at offset 1023. Should the lengths be changed, this fails before
  // the boundary cases silently stop being covered.
  ASSERT_EQ(bytes.substr(1023, 2), "\r\n");
  ASSERT_EQ(bytes.substr(1535, 2), "\rd");
  dir.write("in.txt", bytes);
  EXPECT_EQ(readAll("in.txt"), expected);
  for (const std::size_t size : dos.readSizes) {
    EXPECT_EQ(size, 512U);
  }
  // The whole blocks, then one read that comes back partly filled, then one that finds nothing and
  // so marks the end: 5 + 2 = 7 for this layout.
  EXPECT_EQ(dos.readSizes.size(), bytes.size() / 512 + 2);
}

// 32766 characters is the most a line may hold. One more is refused with illegalFunctionCall; the
// caller's string is left alone and the channel stays open.
TEST_F(TextChannelTest, LineMustBeShorterThanTheLongestText) {
  dir.write("in.txt", std::string(32766, 'x') + "\r\n" + std::string(32767, 'y') + "\r\nz");
  channels.openChannel("in.txt", 1, kDefault, read);
  std::string line;
  channels.readLine(1, line);
  EXPECT_EQ(line.size(), 32766U);
  line = "kept";
  EXPECT_EQ(errorOf([&] { channels.readLine(1, line); }), rt::error::illegalFunctionCall);
  EXPECT_EQ(line, "kept");
  EXPECT_EQ(channels.openChannels(), std::vector<std::int16_t>{1});
}

TEST_F(TextChannelTest, NulBytesDoNotCountTowardsTheLength) {
  std::string bytes;
  for (int i = 0; i < 32766; ++i) {
    // The explicit length 2 is needed because the constructor would otherwise stop at the NUL.
    bytes += std::string("x\0", 2);
  }
  dir.write("in.txt", bytes);
  const Lines lines = readAll("in.txt");
  // 65532 bytes come in, but only the 32766 letters count, which is just within the limit. No CR
  // follows them, so the end of the data completes the line.
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], std::string(32766, 'x'));
}

// The guard against a source of endless NULs holds for devices alone: a regular file ends, and
// is read whole however many NULs come before its text.
TEST_F(TextChannelTest, OnlyADeviceIsCutShortByItsNuls) {
  // The text comes only after a very long run of NULs, and it must still be found as the first and
  // only line.
  dir.write("ftp.ext", std::string(524271, '\0') + "041\r\n");
  EXPECT_EQ(readAll("ftp.ext"), Lines{"041"});
  if (std::filesystem::exists("/dev/zero")) {
    // The link gives the endless device an ordinary name inside the directory that DOS names
    // resolve to. Where the device does not exist this half is left out.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.dev");
    channels.openChannel("zero.dev", 1, kDefault, read);
    std::string line = "kept";
    // Without a limit this call would never return, since the source supplies neither a line
    // ending nor an end of data.
    EXPECT_EQ(errorOf([&] { channels.readLine(1, line); }), rt::error::illegalFunctionCall);
    EXPECT_EQ(line, "kept");
  }
}

TEST_F(TextChannelTest, WrittenLinesEndInCrLfAndNothingElse) {
  writeFile("r.bat", {"@ECHO OFF"});
  EXPECT_EQ(dir.read("r.bat"), "@ECHO OFF\r\n");
  // Writing the same name again replaces the earlier contents instead of adding to them. The 1500
  // letters also carry one line across several blocks with no ending put in between.
  writeFile("r.bat", {"", "a", std::string(1500, 'b')});
  EXPECT_EQ(dir.read("r.bat"), "\r\na\r\n" + std::string(1500, 'b') + "\r\n");
}

TEST_F(TextChannelTest, WrittenLinesReadBackWhole) {
  const Lines lines = {"000", "", std::string(700, 'q'), "ren uABC. uABC.041"};
  writeFile("ftp.ext", lines);
  // The file is read under another spelling of its name, so this also checks that upper and lower
  // case lead to the same file.
  EXPECT_EQ(readAll("FTP.EXT"), lines);
}

TEST_F(TextChannelTest, OpeningForWritingAndClosingEmptiesTheFile) {
  dir.write("ftp.ext", "041\r\n");
  // No line is ever written, so no flush happens on the way; the close itself has to cut the file.
  writeFile("ftp.ext", {});
  EXPECT_EQ(dir.read("ftp.ext"), "");
  // Likewise when the end of the run closes what is still open.
  dir.write("ftp.ext", "041\r\n");
  channels.openChannel("ftp.ext", 1, kDefault, write);
  channels.closeAll();
  EXPECT_EQ(dir.read("ftp.ext"), "");
  EXPECT_TRUE(channels.openChannels().empty());
}

TEST_F(TextChannelTest, OldContentsStayOnDiskUntilTheClose) {
  const std::string old(1000, 'o');
  dir.write("ftp.ext", old);
  channels.openChannel("ftp.ext", 1, kDefault, write);
  std::string written;
  for (int i = 0; i < 8; ++i) {  // 8 x 62 = 496 bytes: still in the buffer
    written += std::string(60, static_cast<char>('a' + i)) + "\r\n";
    channels.writeLine(1, std::string(60, static_cast<char>('a' + i)));
  }
  EXPECT_EQ(dir.read("ftp.ext"), old);
  // Not even the cut has been made at this point. The ninth line brings the total to 558 bytes and
  // causes the first flush.
  EXPECT_TRUE(dos.writeSizes.empty());

  for (int i = 8; i < 20; ++i) {  // 1240 bytes in all: two blocks out, 216 bytes held
    written += std::string(60, static_cast<char>('a' + i)) + "\r\n";
    channels.writeLine(1, std::string(60, static_cast<char>('a' + i)));
  }
  // The blocks go to the file's replacement: the old contents stay until the close.
  EXPECT_EQ(dir.read("ftp.ext"), old);
  // The leading 0 is the cut, made once just before the first block and not repeated for the
  // second.
  EXPECT_EQ(dos.writeSizes, (std::vector<std::size_t>{0, 512, 512}));

  channels.closeChannels({1});
  EXPECT_EQ(dir.read("ftp.ext"), written);
  EXPECT_EQ(dos.writeSizes, (std::vector<std::size_t>{0, 512, 512, 216}));
}

// A full buffer is written only when another byte needs room, not at the moment it fills. A line
// that ends exactly on the boundary therefore stays in memory until the next line or the close.
TEST_F(TextChannelTest, FullBufferWaitsForTheNextByte) {
  using Sizes = std::vector<std::size_t>;
  channels.openChannel("out.txt", 1, kDefault, write);
  channels.writeLine(1, std::string(509, 'x'));  // 511 bytes
  EXPECT_TRUE(dos.writeSizes.empty());
  channels.writeLine(1, "");  // CR fills the buffer; LF sends it
  EXPECT_EQ(dos.writeSizes, (Sizes{0, 512}));
  channels.writeLine(1, std::string(509, 'y'));  // LF and 511 more: exactly full
  EXPECT_EQ(dos.writeSizes, (Sizes{0, 512}));
  // The z finds 512 bytes waiting and sends them out; z, CR and LF are the 3 bytes left for the
  // close.
  channels.writeLine(1, "z");
  EXPECT_EQ(dos.writeSizes, (Sizes{0, 512, 512}));
  channels.closeAll();
  EXPECT_EQ(dos.writeSizes, (Sizes{0, 512, 512, 3}));
  EXPECT_EQ(dir.read("out.txt"),
            std::string(509, 'x') + "\r\n\r\n" + std::string(509, 'y') + "\r\nz\r\n");
}

TEST_F(TextChannelTest, RecordLengthSetsTheBufferSize) {
  dir.write("in.txt", "abcdefghij\r\nk");
  channels.openChannel("in.txt", 1, 4, read);
  std::string line;
  channels.readLine(1, line);
  EXPECT_EQ(line, "abcdefghij");
  // Blocks of 4: "abcd", "efgh", "ij" with CR LF. The ending lies wholly in the third block, so
  // the k behind it has not been asked for yet.
  EXPECT_EQ(dos.readSizes, (std::vector<std::size_t>{4, 4, 4}));
  // Channel 2 is free and the file can be read, so only the length can be the cause of the error.
  // Zero and negative values are refused before they could become a buffer size.
  for (const std::int16_t length : std::initializer_list<std::int16_t>{0, -2, -32768}) {
    EXPECT_EQ(errorOf([&] { channels.openChannel("in.txt", 2, length, read); }),
              rt::error::illegalFunctionCall)
        << length;
  }
}

TEST_F(TextChannelTest, FileAlreadyOpen) {
  dir.write("ftp.ext", "041\r\n");
  dir.write("u1234567.8", "");
  channels.openChannel("ftp.ext", 1, kDefault, read);
  // A channel number in use, whatever the name and the mode.
  EXPECT_EQ(errorOf([&] { channels.openChannel("other.txt", 1, kDefault, write); }),
            rt::error::fileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { channels.openChannel("ftp.ext", 1, kDefault, read); }),
            rt::error::fileAlreadyOpen);
  // The same file for writing, by any spelling of its name.
  for (const char* name : {"ftp.ext", "FTP.EXT", "C:\\ftp.ext", "c:\\x\\..\\Ftp.Ext"}) {
    // Names are compared after they are resolved. The last spelling passes through a directory x
    // that was never created, and still comes out as the same file.
    EXPECT_EQ(errorOf([&] { channels.openChannel(name, 2, kDefault, write); }),
              rt::error::fileAlreadyOpen)
        << name;
  }
  channels.openChannel("u12345678", 3, kDefault, write);
  // errorOf gives 0 when nothing is raised. This open for reading on channel 4 is by itself enough
  // to make the next one, for writing, fail.
  EXPECT_EQ(errorOf([&] { channels.openChannel("U1234567.8", 4, kDefault, read); }), 0);
  EXPECT_EQ(errorOf([&] { channels.openChannel("U1234567.8", 5, kDefault, write); }),
            rt::error::fileAlreadyOpen);
  // Reading one file on two channels is allowed.
  channels.openChannel("FTP.EXT", 2, kDefault, read);
  // The numbers come back in ascending order, although 2 was opened last.
  EXPECT_EQ(channels.openChannels(), (std::vector<std::int16_t>{1, 2, 3, 4}));
  channels.closeAll();
  // None of the refused opens for writing may have cut the file.
  EXPECT_EQ(dir.read("ftp.ext"), "041\r\n");
}

TEST_F(TextChannelTest, WrongDirectionAndUnopenedChannels) {
  dir.write("in.txt", "a\r\n");
  channels.openChannel("in.txt", 1, kDefault, read);
  channels.openChannel("out.txt", 2, kDefault, write);
  std::string line = "kept";
  EXPECT_EQ(errorOf([&] { channels.writeLine(1, "x"); }), rt::error::badFileMode);
  // The two wrong directions give different errors: writing to an input channel is badFileMode,
  // but reading from an output channel counts as having no data left.
  EXPECT_EQ(errorOf([&] { channels.readLine(2, line); }), rt::error::inputPastEndOfFile);
  EXPECT_EQ(line, "kept");
  // 3 is a valid number that is not open and the others are outside the range; using any of them
  // gives the same error.
  for (const std::int16_t channel : std::initializer_list<std::int16_t>{3, 0, 256, -1, 32767}) {
    EXPECT_EQ(errorOf([&] { channels.readLine(channel, line); }), rt::error::badFileNameOrNumber);
    EXPECT_EQ(errorOf([&] { channels.writeLine(channel, "x"); }), rt::error::badFileNameOrNumber);
  }
  for (const std::int16_t channel : std::initializer_list<std::int16_t>{0, 256, -1}) {
    EXPECT_EQ(errorOf([&] { channels.openChannel("in.txt", channel, kDefault, read); }),
              rt::error::badFileNameOrNumber);
  }
  EXPECT_EQ(errorOf([&] { channels.openChannel("", 3, kDefault, read); }),
            rt::error::badFileNameOrNumber);
  EXPECT_EQ(errorOf([&] { channels.openChannel("in.txt", 3, kDefault, 3); }),
            rt::error::illegalFunctionCall);
  // The whole mode value is checked, so extra bits are not masked off and ignored.
  EXPECT_EQ(errorOf([&] { channels.openChannel("in.txt", 3, kDefault, 0x0201); }),
            rt::error::illegalFunctionCall);
  // After all the refused calls channel 1 still delivers its first line, so none of them disturbed
  // its position.
  channels.readLine(1, line);
  EXPECT_EQ(line, "a");
}

// A missing file and a missing directory are told apart, for writing as well as reading. Wildcards
// are refused even when they would match an existing file, as ?ere.txt would match here.txt.
TEST_F(TextChannelTest, OpeningFailures) {
  dir.write("sub/here.txt", "");
  const struct {
    const char* name;
    std::uint16_t mode;
    std::uint16_t error;
  } cases[] = {
      {"missing.txt", read, rt::error::fileNotFound},
      {"nodir\\x.txt", read, rt::error::pathNotFound},
      {"nodir\\x.txt", write, rt::error::pathNotFound},
      {"*.txt", read, rt::error::badFileName},
      {"sub\\?ere.txt", write, rt::error::badFileName},
      {"a<b", read, rt::error::badFileName},
      {"q:x.txt", read, rt::error::deviceUnavailable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorOf([&] { channels.openChannel(c.name, 1, kDefault, c.mode); }), c.error)
        << c.name;
    EXPECT_TRUE(channels.openChannels().empty()) << c.name;
  }
  // Opening for reading must not create the file that it failed to find.
  EXPECT_FALSE(dir.exists("missing.txt"));
}

TEST_F(TextChannelTest, OpeningForWritingCreatesTheFile) {
  channels.openChannel("NEW.TXT", 1, kDefault, write);
  EXPECT_EQ(dos.calls(testing_support::DosCall::create), 1);
  channels.closeAll();
  EXPECT_EQ(readAll("new.txt"), Lines{});
}

TEST_F(TextChannelTest, NamesResolveAtTheMomentOfUse) {
  dir.write("top.txt", "top\r\n");
  dir.write("sub/in.txt", "sub\r\n");
  // The current directory is changed behind the channels' back, through DOS itself. Had they
  // remembered the old one, in.txt would not be found.
  ASSERT_TRUE(dos.changeDirectory("\\SUB").ok());
  EXPECT_EQ(readAll("in.txt"), Lines{"sub"});
  EXPECT_EQ(readAll("..\\top.txt"), Lines{"top"});
}

TEST_F(TextChannelTest, ClosingPassesOverUnopenedNumbers) {
  dir.write("in.txt", "a\r\n");
  // Nothing is open, and 0, 300 and -4 are no valid channels, yet closing them raises nothing;
  // only opening and using a channel check the number.
  channels.closeChannels({1, 0, 300, -4});
  channels.openChannel("in.txt", 7, kDefault, read);
  channels.openChannel("in.txt", 3, kDefault, read);
  channels.openChannel("in.txt", 200, kDefault, read);
  channels.closeChannels({9, 3});
  EXPECT_EQ(channels.openChannels(), (std::vector<std::int16_t>{7, 200}));
  // An empty list closes whatever is still open, here 7 and 200.
  channels.closeChannels({});
  EXPECT_TRUE(channels.openChannels().empty());
  // One close for each channel that was really open; the numbers passed over never reached DOS.
  EXPECT_EQ(dos.calls(testing_support::DosCall::close), 3);
  // A closed number can be opened again.
  EXPECT_EQ(readAll("in.txt"), Lines{"a"});
}

TEST_F(TextChannelTest, DeletesEveryMatchingOrdinaryFile) {
  dir.write("a.tmp", "");
  dir.write("b.TMP", "");
  dir.write("c.txt", "");
  dir.write("sub/d.tmp", "");
  // The pattern matches without regard to case and stays in its own directory, so b.TMP goes and
  // sub/d.tmp is left.
  channels.deleteFiles("*.tmp");
  EXPECT_FALSE(dir.exists("a.tmp"));
  EXPECT_FALSE(dir.exists("b.TMP"));
  EXPECT_TRUE(dir.exists("c.txt"));
  EXPECT_TRUE(dir.exists("sub/d.tmp"));
  channels.deleteFiles("SUB\\?.tmp");
  EXPECT_FALSE(dir.exists("sub/d.tmp"));
  channels.deleteFiles("c.txt");
  EXPECT_FALSE(dir.exists("c.txt"));
}

TEST_F(TextChannelTest, DeletingNothingIsFileNotFound) {
  // A missing directory is reported as fileNotFound here, while opening a file in it gives
  // pathNotFound.
  for (const char* name : {"r.bat", "*.tmp", "nodir\\*.*"}) {
    EXPECT_EQ(errorOf([&] { channels.deleteFiles(name); }), rt::error::fileNotFound) << name;
  }
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("a|b"); }), rt::error::badFileName);
}

TEST_F(TextChannelTest, ReadOnlyMatchStopsTheDeletionAfterEarlierOnes) {
  for (const char* name : {"a.tmp", "b.tmp", "c.tmp", "d.tmp"}) {
    dir.write(name, "");
  }
  // The order in which DOS finds them.
  Lines order;
  host::FindState search;
  // The order in which a directory lists its files is not fixed, so it is recorded first; the test
  // needs to know which file will come third.
  for (auto found = hostDos->findFirst("C:\\*.TMP", 0, search); found.ok();
       found = hostDos->findNext(search)) {
    order.push_back(found.value.name);
  }
  ASSERT_EQ(order.size(), 4U);
  // The search returns names in upper case while the files were created in lower case, so they are
  // converted before use as host paths.
  const auto hostName = [](std::string name) {
    for (char& c : name) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
  };
  // Taking away the owner's write permission makes the third match read-only to DOS, which then
  // refuses to delete it.
  std::filesystem::permissions(dir.path() / hostName(order[2]), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);

  // Deletion goes match by match and is not undone: the first two files are gone, the third stops
  // it, and the fourth is never tried.
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("*.tmp"); }), rt::error::pathFileAccessError);
  EXPECT_FALSE(dir.exists(hostName(order[0])));
  EXPECT_FALSE(dir.exists(hostName(order[1])));
  EXPECT_TRUE(dir.exists(hostName(order[2])));
  EXPECT_TRUE(dir.exists(hostName(order[3])));
}

TEST_F(TextChannelTest, DeletingAnOpenFileIsRefused) {
  dir.write("r.bat", "@ECHO OFF\r\n");
  channels.openChannel("R.BAT", 1, kDefault, read);
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("r.bat"); }), rt::error::fileAlreadyOpen);
  // A pattern gets no way around the check, since each file it finds is compared with the open
  // channels. A channel that only reads is enough to block the deletion.
  EXPECT_EQ(errorOf([&] { channels.deleteFiles("*.bat"); }), rt::error::fileAlreadyOpen);
  EXPECT_TRUE(dir.exists("r.bat"));
  channels.closeAll();
  channels.deleteFiles("r.bat");
  EXPECT_FALSE(dir.exists("r.bat"));
}

}  // namespace
