// vl-paths: the settings store the programs read and the places its section [PATHS] names, for the
// scripts, which read them here rather than from the file. The store is taken as every program takes it
// (platform::StoreFolder::check: a moved or copied data folder's store is pointed at the folder first,
// a store VARENLUX1000_SETTINGS names must be there). Standard output holds one line per value,
// KEY=value (the key as written here, the value up to the line's end; a value that is not set has no
// line), the first STORE=<the store's file>, and last FOLDER_ID=<the id of the data folder whose main
// database the store names>, when that folder has an id of its own (platform::DataFolderIdentity: a
// restore takes only that folder's backup runs); a reader splits each line at its first '='.
// With --make-folder FOLDER it also makes that folder, or brings it and everything in it, by the access
// rule of what the programs write (platform::FileAccess: owner only, or the group PATHS/DATA_GROUP names),
// saying on standard error what the rule notes (a group it cannot use, an access narrowed), and gives
// last UMASK=<the umask of that rule>: so a script writes into it as the programs would (the main job's
// runs folder). A store that is not there yet then sets no group: the rule is the owner's alone.
#include "platform/core/commandline.h"
#include "platform/core/datafolderidentity.h"
#include "platform/core/error.h"
#include "platform/core/fileaccess.h"
#include "platform/core/settingsstore.h"
#include "platform/core/storefolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QTextStream>
#include <optional>
#include <utility>
#include <vector>

namespace {

// As every program says a settings store it cannot use.
constexpr int kSettings = 4;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Prints the settings store the programs read (VARENLUX1000_SETTINGS, else VARENLUX1000/VARENLUX1000.ini in "
      "$XDG_CONFIG_HOME, else in ~/.config) as STORE=<file>, then each value its section [PATHS] sets as KEY=value, "
      "one a line, and FOLDER_ID=<id> when the data folder of PATH_TO_MAINDB has an id of its own. A data folder moved or copied elsewhere has its store pointed at it first, as every program does. "
      "Exit codes: 0 done, 2 a command line it cannot use, 4 the settings store cannot be read, is not there, or "
      "holds a value that is not one line, 1 the folder of --make-folder cannot be made or brought to the rule."));
  const QCommandLineOption makeFolder(
      QStringLiteral("make-folder"),
      QStringLiteral("Makes FOLDER, or brings it and what it holds, by the access rule of what the programs write (the "
                     "group of PATHS/DATA_GROUP), and prints UMASK=<the umask of that rule> last."),
      QStringLiteral("FOLDER"));
  parser.addOption(makeFolder);
  platform::CommandLine commandLine(parser);
  commandLine.processOrExit(app.arguments());
  QTextStream err(stderr);
  const bool making = parser.isSet(makeFolder);
  if (making) platform::FileAccess::setNoticeSink([&err](const QString& note) { err << "vl-paths: " << note << Qt::endl; });
  std::vector<std::pair<QString, QString>> lines{{QStringLiteral("STORE"), platform::SettingsStore::filePath()}};
  try {
    platform::FileAccess::startProgram();
    // A folder's store is made by the host at its first start: before it, nothing names a group.
    if (!making || QFileInfo::exists(platform::SettingsStore::filePath()))
      for (const QString& said : platform::StoreFolder::check()) err << said << Qt::endl;
    QStringList keys = platform::StoreFolder::placeKeys();
    keys << QString::fromLatin1(platform::FileAccess::kGroupKey);
    for (const QString& key : keys)
      if (const std::optional<QString> value = platform::SettingsStore::value(QStringLiteral("PATHS"), key))
        lines.emplace_back(key, *value);
    if (const std::optional<QString> main = platform::SettingsStore::value(QStringLiteral("PATHS"), QStringLiteral("PATH_TO_MAINDB"))) {
      const QString id = platform::DataFolderIdentity::of(QFileInfo(*main).absolutePath());
      if (!id.isEmpty()) lines.emplace_back(QStringLiteral("FOLDER_ID"), id);
    }
  } catch (const platform::Error& error) {
    err << "vl-paths: " << error.description() << Qt::endl;
    return kSettings;
  }
  for (const auto& [key, value] : lines) {
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value.contains(QChar(0))) {
      err << "vl-paths: the value of PATHS/" << key << " in " << platform::SettingsStore::filePath()
          << " holds a line break: it cannot be given as one line" << Qt::endl;
      return kSettings;
    }
  }
  if (making) {
    const QString folder = parser.value(makeFolder);
    bool brought = platform::FileAccess::makeFolder(folder);
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (brought && walk.hasNext()) brought = platform::FileAccess::narrow(walk.next());
    if (!brought) {
      err << "vl-paths: the folder " << folder << " cannot be made or brought to the access rule (the reason is above)" << Qt::endl;
      return 1;
    }
    lines.emplace_back(QStringLiteral("UMASK"), platform::FileAccess::group() ? QStringLiteral("027") : QStringLiteral("077"));
  }
  QTextStream out(stdout);
  for (const auto& [key, value] : lines) out << key << '=' << value << '\n';
  out.flush();
  return out.status() == QTextStream::Ok ? 0 : 1;
}
