#pragma once
// The help picture dialog: how to read the Levey-Jennings chart, a picture in the user's language
// with four call-outs. Opened without waiting by the graph window, which it stands above and enables
// again when OK closes it; every opening loads the window and its picture anew.
//
// Controls: imgHelp (HelpPicture), lblHelp0 to lblHelp3, cmdClose.
#include <QDialog>
#include <QString>
#include <cstdint>

class QPushButton;

namespace trendscope {

class HelpPicture;

class frmMoreInfo : public QDialog {
 public:
  // The pictures are looked for in `pictureFolder` (by default the folder "multimedia" beside the
  // program); the dialog stands above `graphWindow` (when that has its window already) and enables it
  // again on OK.
  explicit frmMoreInfo(QWidget* graphWindow, QString pictureFolder = defaultPictureFolder());

  static QString defaultPictureFolder();
  // The picture file's name for a language value; English for any value outside 1 to 9.
  static QString pictureFileName(int32_t language);

  // The load: texts, place, picture. A picture that cannot be loaded is published as an error and
  // leaves the built-in picture and texts.
  void Form_Load();
  void cmdClose_Click();

  HelpPicture* picture() const { return m_imgHelp; }

 protected:
  void reject() override;

 private:
  void LoadTrendscopeHelpFile();
  QWidget* m_graphWindow;
  QString m_pictureFolder;
  HelpPicture* m_imgHelp = nullptr;
  QPushButton* m_cmdClose = nullptr;
};

}  // namespace trendscope
