#pragma once
// The comment list editor: the user adds, rewords and removes the stock comments of QC points. The
// list belongs to the comment list component; the editor changes it there and tells the graph window of
// every change (CommentAdded, CommentDeleted, CommentEdited) so that the graph window's pick list
// follows. Entry 0 stands for no comment and is fixed. The chosen entry is the list's selected one, however
// it came to be chosen (a click, the arrow keys, Home and End, a press on one entry released on another):
// the text box shows its text, and Add and Delete act on it; with none chosen (the list's focus alone
// chooses none) they say so. The window reads the list again at every showing (the graph window's pick list with it); Close, and a window
// manager's close, store the order, enable the graph window again and hide the editor. A rewording or a
// removal is made to the comment as this list read it: where another window removed or reworded it
// since, nothing is stored, the person is told what is stored now, and the list is read again.
//
// Controls: lstComments, cmdAdd, cmdDelete, txtComment, cmdClose.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace trendscope {

class CommentList;
class GraphDataFactory;

// What the editor borrows from its program; an empty one takes the default named.
struct CommentEditorServices {
  // Fonts for the configured language (default: the shared character-set step).
  std::function<void(QWidget& window)> setFormCharset;
  std::function<void()> beep;  // default: the platform's beep
};

class frmComments : public QWidget {
  Q_OBJECT

 public:
  explicit frmComments(CommentEditorServices services = {}, QWidget* parent = nullptr);
  ~frmComments() override;

  // The window that the editor disables while shown and enables when it closes.
  void setGraphWindow(QWidget* graphWindow) { m_graphWindow = graphWindow; }
  // Shows the editor above the graph window and modal for it.
  void showOverGraphWindow();

  // Event handlers, also called by tests in place of a click.
  void lstComments_Click(int index);
  void cmdAdd_Click();
  void cmdDelete_Click();
  void cmdClose_Click();

  bool loaded() const { return m_loaded; }
  // The list as shown: (id, text) per entry.
  std::vector<std::pair<int32_t, QString>> entries() const;

 signals:
  // Events to the graph window: the entry at nIndex was added, removed or reworded.
  void CommentAdded(int16_t nIndex, int32_t lCommentID);
  void CommentDeleted(int16_t nIndex, int32_t lCommentID);
  void CommentEdited(int16_t nIndex, int32_t lCommentID, const QString& sNewComment);
  // The list was read again from the store (another window had changed it): the graph window reads its
  // own again.
  void CommentsReadAgain();
  // An error of an event handler, for the program to publish; a message to show (style 0 OK, 1 Yes/No),
  // kept over the editor while it is open.
  void errorRaised(int32_t lNumber, const QString& sSource, const QString& sAdditional);
  void messageRequested(const QString& sMessage, const QString& sCaption, int32_t nStyle);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();
  void LoadCommentList();
  // What a click on an entry does: it becomes the selection and its text goes into the text box.
  void selectEntry(int index);
  // The selected entry's position, or -1 when none is selected.
  int chosenRow() const;
  // Puts the entry's text, selected, into the text box; with no entry (-1) the box is empty and disabled.
  void showEntry(int row);
  void LoadCaptions();
  bool ModifiedComment() const;
  void AddNewComment();
  void EditComment();
  void refuseFixedEntry();
  // What the person is told when a change was not stored: the comment is gone, or it reads the text given
  // as stored now.
  struct StoreOutcome {
    QString gone;
    std::function<QString(const QString& stored)> changed;
    QString caption;
  };
  // Runs `store`; when the comment it changes is no longer stored, or no longer as this list read it
  // (another window removed or reworded it), reads the list again, tells so under the caption, and
  // answers false.
  bool storedOrTold(int32_t commentID, const std::function<void()>& store, const StoreOutcome& told);
  template <typename Body>
  void handler(const char* name, Body&& body);
  QString text(int32_t number) const;
  int32_t idAt(int row) const;

  CommentEditorServices m_services;
  QWidget* m_graphWindow = nullptr;
  std::unique_ptr<GraphDataFactory> m_factory;
  std::shared_ptr<CommentList> m_comments;
  bool m_loaded = false;
  QListWidget* m_lstComments = nullptr;
  QPushButton* m_cmdAdd = nullptr;
  QPushButton* m_cmdDelete = nullptr;
  QLineEdit* m_txtComment = nullptr;
  QPushButton* m_cmdClose = nullptr;
};

}  // namespace trendscope
