/*
 * Checks how PortSettings parses a "baud,parity,data bits,stop bits" text, how it refuses a
 * malformed one without changing its state, and how it turns a port number into a device path.
 */
#include "platform/serial/portsettings.h"

#include "platform/core/error.h"
#include "platform/core/testing/errorcapture.h"

#include <gtest/gtest.h>

using platform::serial::PortSettings;
using platform::testing::expectedError;

TEST(PortSettings, ReadsTheSettingsText) {
  struct Case {
    const char* text;
    int32_t baud;
    char parity;
    int dataBits;
    int stopBits;
  };
  // Spaces around fields are ignored and the parity letter is upper-cased; a stop-bit field of 1.5
  // reads back as 2.
  const Case cases[] = {
      {"9600,N,8,1", 9600, 'N', 8, 1},
      {"19200,e,7,2", 19200, 'E', 7, 2},
      {" 1200 , O , 5 , 1.5 ", 1200, 'O', 5, 2},
      {"115200,M,8,1", 115200, 'M', 8, 1},
      {"300,S,6,1", 300, 'S', 6, 1},
  };
  for (const Case& c : cases) {
    PortSettings settings;
    settings.setSettingsText(QString::fromLatin1(c.text));
    EXPECT_EQ(settings.baudRate(), c.baud) << c.text;
    EXPECT_EQ(settings.parity(), c.parity) << c.text;
    EXPECT_EQ(settings.dataBits(), c.dataBits) << c.text;
    EXPECT_EQ(settings.stopBits(), c.stopBits) << c.text;
  }
}

TEST(PortSettings, RefusesAMalformedTextAndKeepsTheOldOne) {
  // Each text breaks one rule: a wrong field count, an unlisted rate such as 14400, an unknown or
  // two-letter parity, 9 data bits, 3 stop bits, or a rate that is no number.
  const char* bad[] = {"", "9600", "9600,N,8", "9600,N,8,1,1", "14400,N,8,1", "9600,X,8,1",
                       "9600,N,9,1", "9600,N,8,3", "fast,N,8,1", "9600,NN,8,1"};
  for (const char* text : bad) {
    PortSettings settings;
    settings.setSettingsText(QStringLiteral("4800,E,7,1"));
    EXPECT_EQ(expectedError([&] { settings.setSettingsText(QString::fromLatin1(text)); },
                            std::string("accepted ") + text)
                  .number(),
              platform::RuntimeError::InvalidProcedureCall)
        << text;
    // A refused text leaves the previous text and all its values in place.
    EXPECT_EQ(settings.SettingsText(), QStringLiteral("4800,E,7,1")) << text;
    EXPECT_EQ(settings.baudRate(), 4800) << text;
  }
}

TEST(PortSettings, PortNumberNamesTheDeviceUnlessAPathIsGiven) {
  PortSettings settings;
  settings.setPortNumber(3);
  // Port numbers count from 1, so port 3 names /dev/ttyS2.
  EXPECT_EQ(settings.devicePath(), QStringLiteral("/dev/ttyS2"));
  settings.setDevicePath(QStringLiteral("/dev/ttyUSB0"));
  // A path that is set takes precedence over the port number.
  EXPECT_EQ(settings.devicePath(), QStringLiteral("/dev/ttyUSB0"));
  // Port 0 is refused, and the earlier number 3 stays.
  EXPECT_THROW(settings.setPortNumber(0), platform::Error);
  EXPECT_EQ(settings.PortNumber(), 3);
}
