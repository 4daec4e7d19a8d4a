// A serial line opened again by its path is opened only as the device it was: a pseudo-terminal once
// closed never (another program's terminal may have its number by then), one hung up while the line kept
// its descriptor again as that terminal, a path that now names another device not at all.
#include "platform/serial/lineidentity.h"

#include "platform/core/testing/environmentvariable.h"
#include "platform/serial/commwrapper.h"
#include "platform/serial/pseudoterminal.h"
#include "platform/serial/testing/adapterinsysfs.h"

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

// What the lab named is the line: an adapter's own name (by-id, by-path) back is the same line whatever
// node it points to; a kernel node (or a link of the lab's own) is the same line as the same adapter
// where the kernel tells both serial numbers, and otherwise only as the same device.
TEST(LineIdentity, AnAdaptersNameIsTheLineAndAKernelNodeIsItsDeviceAndAdapter) {
  const UsbAdapter adapter(QStringLiteral("0403"), QStringLiteral("6001"), QStringLiteral("A10KZ3F1"));
  const UsbAdapter another(QStringLiteral("0403"), QStringLiteral("6001"), QStringLiteral("B20QX7M9"));
  const LineIdentity was(makedev(188, 0), false, adapter);
  struct Case {
    const char* path;
    LineIdentity now;
    const char* refusal;  // what the refusal says; none: the same line
  };
  const Case cases[] = {
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3F1-if00-port0", LineIdentity(makedev(188, 1), false, adapter), nullptr},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", LineIdentity(makedev(188, 1), false, another), nullptr},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ3F1-if00-port0", LineIdentity(makedev(136, 4), true), nullptr},
      {"/dev/ttyUSB0", LineIdentity(makedev(188, 0), false, adapter), nullptr},
      {"/dev/ttyUSB0", LineIdentity(makedev(188, 0), false, another), "/dev/ttyUSB0 is now another adapter (device 188,0 (USB adapter 0403:6001 serial B20QX7M9), the line was device 188,0 (USB adapter 0403:6001 serial A10KZ3F1))"},
      {"/dev/ttyUSB0", LineIdentity(makedev(188, 0), false), "/dev/ttyUSB0 is now another adapter"},
      {"/dev/ttyUSB0", LineIdentity(makedev(188, 1), false, another), "/dev/ttyUSB0 is now another adapter (device 188,1"},
      {"/dev/ttyUSB0", LineIdentity(makedev(188, 1), false), "/dev/ttyUSB0 is now another device (device 188,1"},
      {"/dev/serial/ttyUSB0", LineIdentity(makedev(188, 1), false), "/dev/serial/ttyUSB0 is now another device"},
      // A link of the lab's own that udev points at the adapter's new node: the kernel tells both serial
      // numbers, and the same number is the same adapter.
      {"/dev/varenlux-analyser", LineIdentity(makedev(188, 1), false, adapter), nullptr},
      {"/dev/varenlux-analyser", LineIdentity(makedev(188, 1), false, another), "/dev/varenlux-analyser is now another adapter"},
      {"/dev/varenlux-analyser", LineIdentity(makedev(136, 4), true), "/dev/varenlux-analyser is now another device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.now.text().toStdString());
    const QString refusal = was.refusalOf(c.now, QString::fromLatin1(c.path));
    if (c.refusal) {
      EXPECT_TRUE(refusal.startsWith(QString::fromLatin1(c.refusal))) << refusal.toStdString();
    } else {
      EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    }
  }
  // A line the kernel told no adapter of is known by its device number alone.
  EXPECT_TRUE(LineIdentity(makedev(4, 64), false).refusalOf(LineIdentity(makedev(4, 64), false, another), QStringLiteral("/dev/ttyS0")).isEmpty());
}

// The kernel's word on the adapter, read from sysfs: a device whose node sits under a USB device with a
// serial number is that adapter; another serial number at the same node is another adapter, and a line
// of that node is not opened again on it.
TEST_F(LineOpenedAgain, AnotherAdapterGivenTheNodeIsNotOpenedAgain) {
  QTemporaryDir system;
  const platform::testing::EnvironmentVariable root(UsbAdapter::kSystemFolderVariable, QFile::encodeName(system.path()));
  platform::serial::testing::AdapterInSysfs adapter(system.path(), first->slavePath(), QStringLiteral("A10KZ3F1"));
  ASSERT_TRUE(adapter.laidOut());
  wrapper.ClosePort();
  CommWrapper line(CommWrapper::kModeSerialPort, nullptr);
  line.PortSettings().setDevicePath(link);
  ASSERT_TRUE(line.OpenPort()) << line.lastError().toStdString();
  first->hangUpSlave();
  line.waitForInput(kHangUpPatienceMs);
  ASSERT_FALSE(line.isOpen());

  ASSERT_TRUE(adapter.plugIn(QStringLiteral("B20QX7M9")));
  EXPECT_FALSE(line.OpenPort());
  EXPECT_TRUE(line.lastError().contains(QStringLiteral(" is now another adapter ("))) << line.lastError().toStdString();
  EXPECT_TRUE(line.lastError().contains(QStringLiteral("serial B20QX7M9"))) << line.lastError().toStdString();
  ASSERT_TRUE(adapter.plugIn(QStringLiteral("A10KZ3F1")));
  EXPECT_TRUE(line.OpenPort()) << line.lastError().toStdString();
}

}  // namespace
