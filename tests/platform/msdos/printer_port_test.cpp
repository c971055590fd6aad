#include "platform/msdos/printer_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kdv {
namespace {

namespace fs = std::filesystem;

class PrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kdv-lpt-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path dir_;
};

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST_F(PrinterPortTest, NoTargetIsNotReadyOnEveryWrite) {
  PrinterPort port("");
  EXPECT_EQ(port.Write(" "), kPrinterNotReady);
  EXPECT_EQ(port.Write("x\r\n"), kPrinterNotReady);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PrinterPortTest, FileIsCreatedAtTheFirstWriteAndAppendedToUnchanged) {
  const std::string path = Path("lpt1.out");
  {
    std::ofstream(path, std::ios::binary) << "alt";
  }
  fs::remove(path);
  PrinterPort port(path);
  EXPECT_FALSE(fs::exists(path)) << "nothing is created before anything is printed";
  ASSERT_EQ(port.Write(" "), 0);
  ASSERT_EQ(port.Write(AllBytes()), 0);
  EXPECT_EQ(Slurp(path), " " + AllBytes());
  port.Close();

  // A later run appends to what the file holds.
  PrinterPort again(path);
  ASSERT_EQ(again.Write("Zeile\r\n"), 0);
  EXPECT_EQ(Slurp(path), " " + AllBytes() + "Zeile\r\n");
}

TEST_F(PrinterPortTest, MissingOrUnwritableTargetIsNotReadyAndRetried) {
  const std::string path = Path("fehlt/lpt1.out");
  PrinterPort port(path);
  EXPECT_EQ(port.Write(" "), kPrinterNotReady);
  EXPECT_FALSE(port.IsOpen());
  // The user fixes the printer: the next write opens it.
  fs::create_directory(dir_ / "fehlt");
  EXPECT_EQ(port.Write("ok"), 0);
  EXPECT_EQ(Slurp(path), "ok");

  PrinterPort directory(dir_.string());
  EXPECT_EQ(directory.Write(" "), kPrinterNotReady);

  PrinterPort no_device("/dev/kdv-no-such-printer");
  EXPECT_EQ(no_device.Write(" "), kPrinterNotReady);
  EXPECT_FALSE(fs::exists("/dev/kdv-no-such-printer"));
}

TEST_F(PrinterPortTest, FifoWithoutReaderDoesNotHang) {
  const std::string path = Path("fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  PrinterPort port(path);
  EXPECT_EQ(port.Write(" "), kPrinterNotReady);
}

TEST_F(PrinterPortTest, FullDiskIsOutOfPaper) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PrinterPort port("/dev/full");
  EXPECT_EQ(port.Write("Zeile\r\n"), kPrinterOutOfPaper);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(PrinterPortTest, CommandReceivesTheBytesOnItsInput) {
  const std::string out = Path("cmd.out");
  PrinterPort port("|cat > '" + out + "'");
  EXPECT_FALSE(port.IsOpen());
  ASSERT_EQ(port.Write(" "), 0);
  ASSERT_EQ(port.Write(AllBytes()), 0);
  port.Close();
  EXPECT_EQ(port.LastCommandStatus(), 0);
  EXPECT_EQ(Slurp(out), " " + AllBytes());
}

TEST_F(PrinterPortTest, CommandThatExitsIsAWriteFaultAndStartsAgainOnTheNextWrite) {
  const std::string counter = Path("starts");
  PrinterPort port("|echo x >> '" + counter + "'; exit 3");
  const std::string line(200, 'a');
  int result = 0;
  // The first bytes may still fit into the pipe before the shell is gone.
  for (int i = 0; i < 100000 && result == 0; ++i) result = port.Write(line);
  EXPECT_EQ(result, kPrinterWriteFault);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.LastCommandStatus(), 3);

  result = 0;
  for (int i = 0; i < 100000 && result == 0; ++i) result = port.Write(line);
  EXPECT_EQ(result, kPrinterWriteFault);
  EXPECT_EQ(Slurp(counter), "x\nx\n");
}

TEST_F(PrinterPortTest, CommandThatClosesItsInputMidwayIsAWriteFault) {
  PrinterPort port("|head -c 10 >/dev/null");
  const std::string line(100, 'b');
  int result = 0;
  int accepted = -1;
  for (int i = 0; i < 100000 && result == 0; ++i, ++accepted) result = port.Write(line);
  EXPECT_EQ(result, kPrinterWriteFault);
  EXPECT_GE(accepted, 1) << "the command reads its first ten bytes before it goes";
}

TEST_F(PrinterPortTest, CommandThatStopsReadingFailsWithinTheStallTimeout) {
  PrinterPort port("|sleep 30", std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  const std::string block(1 << 20, 'c');  // more than a pipe holds
  EXPECT_EQ(port.Write(block), kPrinterWriteFault);
  port.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(PrinterPortTest, CommandOutputDoesNotReachTheScreen) {
  const std::string capture = Path("stdout");
  fflush(stdout);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  dup2(fd, 2);
  ::close(fd);
  {
    PrinterPort port("|echo auf den Schirm; echo Fehler >&2; cat");
    EXPECT_EQ(port.Write("x"), 0);
    port.Close();
  }
  fflush(stdout);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  EXPECT_EQ(Slurp(capture), "");
}

}  // namespace
}  // namespace kdv
