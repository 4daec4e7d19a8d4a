// Writes the help pictures of the QC graph's help dialog, TrendscopeHelpFile_<Language>.bmp for the ten
// languages, into the folder named on the command line: the annotated sample graph that the dialog also
// paints itself when a picture is missing. The build runs it for the folder "multimedia" beside
// vl-qcgraph.
#include "programs/controlchart/frmmoreinfo.h"
#include "programs/controlchart/helppicture.h"

#include "platform/core/commandline.h"
#include "platform/core/runtimefolder.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextStream>

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Writes the QC graph's help pictures into FOLDER."));
  parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("Where the pictures go."));
  platform::CommandLine commandLine(parser, 1, 1);
  if (commandLine.check(arguments) || parser.isSet(QStringLiteral("help"))) {
    QCoreApplication app(argc, argv);
    commandLine.processOrExit(arguments);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The build runs this where no session names a runtime folder: the program takes its own, as every
  // program does, so that Qt does not warn while the application object is made.
  platform::RuntimeFolder::prepare();
  QApplication app(argc, argv);
  const QString folder = parser.positionalArguments().first();
  QTextStream err(stderr);
  if (!QDir().mkpath(folder)) {
    err << "vl-qchelp-pictures: cannot make the folder " << folder << Qt::endl;
    return 1;
  }
  const QSize size(static_cast<int>(trendscope::HelpPicture::kFrameWidth / 15), static_cast<int>(trendscope::HelpPicture::kFrameHeight / 15));
  QImage picture(size, QImage::Format_RGB32);
  {
    QPainter painter(&picture);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans")));
    trendscope::HelpPicture::paintBuiltIn(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  for (int32_t language = 0; language <= 9; ++language) {
    const QString path = QDir(folder).filePath(trendscope::frmMoreInfo::pictureFileName(language));
    if (!picture.save(path, "BMP")) {
      err << "vl-qchelp-pictures: cannot write " << path << Qt::endl;
      return 1;
    }
  }
  return 0;
}
