// The LIS line the host names: the device of Paths/LIS_SERIAL_DEVICE, else the configured port number,
// each with the setting it comes from, and what is wrong with it before the LIS manager tries it.
#include "host/lisline.h"

#include "platform/core/settingsstore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {

TEST(LisLine, NamesTheDeviceWithTheSettingItComesFromAndSaysWhatIsWrongWithIt) {
  QTemporaryFile present;
  ASSERT_TRUE(present.open());
  const struct {
    QString namedDevice;
    int32_t comPort;
    QString device;
    QString description;
    const char* problem;  // a part of the problem; empty when the line can be used
  } cases[] = {
      {"", 1, "/dev/ttyS0", "/dev/ttyS0 (IC_LISComPort 1)", nullptr},
      {"", 3, "/dev/ttyS2", "/dev/ttyS2 (IC_LISComPort 3)", nullptr},
      {"", 0, "", "none (IC_LISComPort 0)", "no LIS line is named"},
      {"", -4, "", "none (IC_LISComPort -4)", "no LIS line is named"},
      {"/nonexistent/ttyLIS", 1, "/nonexistent/ttyLIS", "/nonexistent/ttyLIS (Paths/LIS_SERIAL_DEVICE)",
       "the LIS line /nonexistent/ttyLIS (Paths/LIS_SERIAL_DEVICE) does not exist"},
      {present.fileName(), 0, present.fileName(), present.fileName() + " (Paths/LIS_SERIAL_DEVICE)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description.toStdString());
    const host::LisLine line(c.namedDevice, c.comPort);
    EXPECT_EQ(line.device(), c.device);
    EXPECT_EQ(line.description(), c.description);
    if (!c.problem) continue;  // a serial port of this machine: there or not, it is not the test's to say
    const QString problem = line.problem();
    EXPECT_EQ(problem.isEmpty(), QString::fromLatin1(c.problem).isEmpty()) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
    if (problem.isEmpty()) continue;
    for (const QString& setting : {QStringLiteral("IC_LISComPort"),
                                   "Paths/LIS_SERIAL_DEVICE in " + platform::SettingsStore::filePath()})
      EXPECT_TRUE(problem.contains(setting)) << problem.toStdString();
  }
}

TEST(LisLine, ALineGivenForTheRunWinsOverTheSettingsAndNamesItsOption) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  qputenv(platform::SettingsStore::kLocationVariable, dir.filePath("settings.ini").toUtf8());
  platform::SettingsStore::setValue("Paths", "LIS_SERIAL_DEVICE", "/dev/ttyUSB7");
  const host::LisLine given = host::LisLine::configured("/nonexistent/ttyGiven");
  EXPECT_EQ(given.device(), "/nonexistent/ttyGiven");
  EXPECT_EQ(given.description(), "/nonexistent/ttyGiven (--lis-device)");
  EXPECT_EQ(given.problem(), "the LIS line /nonexistent/ttyGiven (--lis-device) does not exist: name the LIS's device "
                             "with --lis-device");
  EXPECT_EQ(host::LisLine::configured().description(), "/dev/ttyUSB7 (Paths/LIS_SERIAL_DEVICE)");
  qunsetenv(platform::SettingsStore::kLocationVariable);
}

}  // namespace
