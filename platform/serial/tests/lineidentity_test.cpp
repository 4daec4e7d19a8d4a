// A serial line opened again by its path is opened only as the device it was: a pseudo-terminal once
// closed never (another program's terminal may have its number by then), one hung up while the line kept
// its descriptor again as that terminal, a path that now names another device not at all.
#include "platform/serial/lineidentity.h"

#include "platform/serial/commwrapper.h"
#include "platform/serial/pseudoterminal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

using namespace platform::serial;

namespace {

constexpr int kHangUpPatienceMs = 5000;

// The terminal settings of the pty's slave side, as its own program set them.
termios settingsOf(const PseudoTerminal& pty) {
  termios tio{};
  const int fd = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  ::tcgetattr(fd, &tio);
  ::close(fd);
  return tio;
}

class LineOpenedAgain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    link = dir.filePath(QStringLiteral("lis-line"));
    pointAt(first->slavePath());
    wrapper.PortSettings().setDevicePath(link);
    wrapper.PortSettings().setSettingsText(QStringLiteral("9600,N,8,1"));
    ASSERT_TRUE(wrapper.OpenPort()) << wrapper.lastError().toStdString();
  }
  // The line's name (a link, as a lab names a device) made to point at `target`.
  void pointAt(const QString& target) {
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(target, link));
  }

  QTemporaryDir dir;
  QString link;
  std::unique_ptr<PseudoTerminal> first = std::make_unique<PseudoTerminal>();
  CommWrapper wrapper{CommWrapper::kModeSerialPort, nullptr};
};

TEST_F(LineOpenedAgain, APseudoTerminalThatWentAwayIsNotOpenedAgainAsAnotherTerminalOfItsName) {
  // Its own program ends; another terminal answers at the same name.
  first->hangUp();
  wrapper.waitForInput(kHangUpPatienceMs);
  ASSERT_FALSE(wrapper.isOpen());
  first.reset();
  PseudoTerminal other;
  const termios before = settingsOf(other);
  pointAt(other.slavePath());

  EXPECT_FALSE(wrapper.OpenPort());
  EXPECT_FALSE(wrapper.isOpen());
  EXPECT_TRUE(wrapper.lastError().contains(QStringLiteral(" is now another device (pseudo-terminal ")))
      << wrapper.lastError().toStdString();
  EXPECT_TRUE(wrapper.lastError().contains(link)) << wrapper.lastError().toStdString();
  // The other program's terminal was never opened: its settings are as it made them.
  const termios after = settingsOf(other);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

// A cable pulled and put back: the terminal hung up while its program kept it. The wrapper kept the line's
// descriptor since, so the terminal's number is still its own: gone from its path, it is not opened; back
// at its path, it is opened again and carries the line.
TEST_F(LineOpenedAgain, APseudoTerminalHungUpIsOpenedAgainOnceItIsBackAtItsPath) {
  first->hangUpSlave();
  wrapper.waitForInput(kHangUpPatienceMs);
  ASSERT_FALSE(wrapper.isOpen());
  EXPECT_TRUE(wrapper.lastError().contains(QStringLiteral("hung up"))) << wrapper.lastError().toStdString();
  ASSERT_TRUE(QFile::remove(link));
  EXPECT_FALSE(wrapper.OpenPort());
  EXPECT_TRUE(wrapper.lastError().contains(QStringLiteral("No such file or directory"))) << wrapper.lastError().toStdString();

  pointAt(first->slavePath());
  ASSERT_TRUE(wrapper.OpenPort()) << wrapper.lastError().toStdString();
  wrapper.SendText(QStringLiteral("Y"));
  EXPECT_EQ(first->readExactly(1, kHangUpPatienceMs), QByteArray("Y"));
  first->write("y");
  EXPECT_TRUE(wrapper.waitForInput(kHangUpPatienceMs));
  EXPECT_EQ(wrapper.ReceivedText(), QStringLiteral("y"));
}

TEST_F(LineOpenedAgain, APseudoTerminalClosedByItsOwnerIsNotOpenedAgainEvenWhileItIsThere) {
  // While the terminal is closed its number could pass to another one: that cannot be told afterwards.
  wrapper.ClosePort();
  EXPECT_FALSE(wrapper.OpenPort());
  EXPECT_TRUE(wrapper.lastError().contains(QStringLiteral("pseudo-terminal"))) << wrapper.lastError().toStdString();
}

TEST_F(LineOpenedAgain, AnotherPathIsANewLine) {
  wrapper.ClosePort();
  PseudoTerminal other;
  wrapper.PortSettings().setDevicePath(other.slavePath());
  EXPECT_TRUE(wrapper.OpenPort()) << wrapper.lastError().toStdString();
  wrapper.SendText(QStringLiteral("Y"));
  EXPECT_EQ(other.readExactly(1, kHangUpPatienceMs), QByteArray("Y"));
}

TEST(LineIdentity, TellsAPseudoTerminalFromAnotherDevice) {
  PseudoTerminal pty;
  const int slave = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(LineIdentity::of(slave).pseudoTerminal());
  ::close(slave);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null, 0);
  const LineIdentity device = LineIdentity::of(null);
  ::close(null);
  EXPECT_FALSE(device.pseudoTerminal());
  EXPECT_EQ(device.device(), makedev(1, 3));
}

// A serial device (an adapter unplugged and put back) is the same line when it has its device number.
TEST(LineIdentity, ADeviceIsOpenedAgainOnlyWithItsOwnDeviceNumber) {
  const LineIdentity adapter(makedev(188, 0), false);
  struct Case {
    LineIdentity now;
    bool same;
  };
  const Case cases[] = {{LineIdentity(makedev(188, 0), false), true},
                        {LineIdentity(makedev(188, 1), false), false},
                        {LineIdentity(makedev(4, 64), false), false},
                        {LineIdentity(makedev(136, 0), true), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.text().toStdString());
    EXPECT_TRUE(adapter.refusalBeforeOpening(QStringLiteral("/dev/lis")).isEmpty());
    const QString refusal = adapter.refusalOf(c.now, QStringLiteral("/dev/lis"));
    EXPECT_EQ(refusal.isEmpty(), c.same) << refusal.toStdString();
    if (!c.same) {
      EXPECT_TRUE(refusal.contains(QStringLiteral("/dev/lis is now another device"))) << refusal.toStdString();
    }
  }
}

}  // namespace
