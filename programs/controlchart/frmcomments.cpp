#include "programs/controlchart/frmcomments.h"

#include "platform/core/errortrail.h"
#include "platform/core/textserver.h"
#include "programs/common/languagecharset.h"
#include "programs/common/screenplacement.h"
#include "programs/controlchart/commentlist.h"
#include "programs/controlchart/graphdatafactory.h"
#include "programs/controlchart/trendscopeerrors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>


namespace trendscope {

namespace {

const QString kWindow = QStringLiteral("frmComments");
const platform::ErrorTrail kTrail(kWindow);
constexpr int kTwipsPerPixel = 15;
const QString kFixedEntryMark = QStringLiteral("------");

namespace Text {
constexpr int32_t Caption = 207;
constexpr int32_t Add = 43;
constexpr int32_t Delete = 444;
constexpr int32_t Close = 112;
constexpr int32_t NewComment = 341;
constexpr int32_t EntryFixed = 624;
constexpr int32_t EntryFixedCaption = 363;
constexpr int32_t SelectToDelete = 487;  // shown by Delete without a selection
constexpr int32_t SelectToDeleteCaption = 176;
constexpr int32_t SelectToEdit = 488;  // shown by Add without a selection
constexpr int32_t SelectToEditCaption = 38;
// Another window removed the comment being reworded or removed here: nothing was stored.
constexpr int32_t EditedCommentGone = 2308;
constexpr int32_t RemovedCommentGone = 2309;
// Another window reworded the comment being reworded or removed here: nothing was stored.
constexpr int32_t EditedCommentChanged = 2311;
constexpr int32_t RemovedCommentChanged = 2312;
}  // namespace Text

int px(int twips) { return twips / kTwipsPerPixel; }

CommentEditorServices withDefaults(CommentEditorServices services) {
  if (!services.setFormCharset)
    services.setFormCharset = [](QWidget& window) {
      common::ApplyLanguageCharset(window, platform::TextServer::processLanguage());
    };
  if (!services.beep) services.beep = [] { QApplication::beep(); };
  return services;
}

}  // namespace

frmComments::frmComments(CommentEditorServices services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_services(withDefaults(std::move(services))) {
  setObjectName(kWindow);
  // Modal for the graph window it stands above (see showOverGraphWindow).
  setWindowModality(Qt::WindowModal);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(255, 128, 128));  // salmon
  setPalette(palette);
  QFont font = this->font();
  font.setPointSizeF(9.75);
  font.setBold(true);
  setFont(font);

  m_lstComments = new QListWidget(this);
  m_lstComments->setObjectName(QStringLiteral("lstComments"));
  m_lstComments->setMinimumSize(px(4695), px(2220));
  m_cmdAdd = new QPushButton(this);
  m_cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
  m_cmdAdd->setMinimumSize(px(2295), px(675));
  m_cmdDelete = new QPushButton(this);
  m_cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
  m_cmdDelete->setMinimumSize(px(2295), px(675));
  m_txtComment = new QLineEdit(this);
  m_txtComment->setObjectName(QStringLiteral("txtComment"));
  m_txtComment->setMinimumSize(px(2715), px(915));
  m_txtComment->setEnabled(false);
  m_cmdClose = new QPushButton(this);
  m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
  m_cmdClose->setMinimumSize(px(1875), px(915));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(px(120), px(120), px(120), px(120));
  layout->addWidget(m_lstComments, 0, 0, 1, 2);
  layout->addWidget(m_cmdAdd, 1, 0);
  layout->addWidget(m_cmdDelete, 1, 1);
  layout->addWidget(m_txtComment, 2, 0);
  layout->addWidget(m_cmdClose, 2, 1);
  layout->setColumnStretch(0, 1);
  layout->setColumnStretch(1, 1);
  // 332 x 294 pixels of a 1024 x 768 screen, the same share of the screen it opens on; never below
  // what the list, the buttons and the text box need.
  setMinimumSize(minimumSizeHint());
  common::placeOnScreen(*this, QSize(px(4980), px(4410)));

  connect(m_lstComments, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { lstComments_Click(m_lstComments->row(item)); });
  // However the selection moves (keys, a press released on another entry), the text box follows it.
  connect(m_lstComments, &QListWidget::itemSelectionChanged, this, [this] { showEntry(chosenRow()); });
  connect(m_cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
  connect(m_txtComment, &QLineEdit::returnPressed, this, [this] { cmdAdd_Click(); });
  connect(m_cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
  connect(m_cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

frmComments::~frmComments() = default;

void frmComments::showOverGraphWindow() {
  // A window of its own, no child of the graph window (it would be disabled with it), kept above it.
  if (m_graphWindow) common::standAbove(*this, *m_graphWindow);
  // Read again at every showing after the first: another window on the database may have changed the
  // comments, and the graph window's pick list is read again with it.
  if (m_loaded) handler("LoadCommentList", [&] {
    LoadCommentList();
    showEntry(chosenRow());
  });
  show();
  raise();
}

QString frmComments::text(int32_t number) const { return platform::TextServer().GetText(number); }

int32_t frmComments::idAt(int row) const { return m_lstComments->item(row)->data(Qt::UserRole).toInt(); }

std::vector<std::pair<int32_t, QString>> frmComments::entries() const {
  std::vector<std::pair<int32_t, QString>> out;
  for (int row = 0; row < m_lstComments->count(); ++row) out.emplace_back(idAt(row), m_lstComments->item(row)->text());
  return out;
}

template <typename Body>
void frmComments::handler(const char* name, Body&& body) {
  try {
    body();
  } catch (platform::Error& error) {
    emit errorRaised(error.number(), error.source() + platform::trailEntry(kWindow, QString::fromLatin1(name)), QString());
  }
}

void frmComments::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_loaded) handler("Form_Load", [&] { Form_Load(); });
}

void frmComments::Form_Load() {
  m_factory = std::make_unique<GraphDataFactory>();
  m_comments = m_factory->CommentList();
  LoadCommentList();
  LoadCaptions();
  m_services.setFormCharset(*this);
  m_loaded = true;
}

void frmComments::LoadCommentList() {
  m_lstComments->clear();
  for (const auto& [id, comment] : m_comments->Comments()) {
    auto* item = new QListWidgetItem(comment, m_lstComments);
    item->setData(Qt::UserRole, id);
  }
}

void frmComments::LoadCaptions() {
  kTrail.plain("LoadCaptions", [&] {
    setWindowTitle(text(Text::Caption));
    m_cmdAdd->setText(text(Text::Add));
    m_cmdDelete->setText(text(Text::Delete));
    m_cmdClose->setText(text(Text::Close));
  });
}

void frmComments::lstComments_Click(int index) {
  handler("lstComments_Click", [&] { selectEntry(index); });
}

void frmComments::selectEntry(int index) {
  if (index < 0 || index >= m_lstComments->count()) return;
  m_lstComments->setCurrentRow(index);
  // Again for an entry that was chosen already: a click puts its text back.
  showEntry(index);
  m_txtComment->setFocus();
}

int frmComments::chosenRow() const {
  const QList<QListWidgetItem*> chosen = m_lstComments->selectedItems();
  return chosen.isEmpty() ? -1 : m_lstComments->row(chosen.first());
}

void frmComments::showEntry(int row) {
  m_txtComment->setEnabled(row >= 0);
  m_txtComment->setText(row >= 0 ? m_lstComments->item(row)->text() : QString());
  m_txtComment->selectAll();
}

bool frmComments::ModifiedComment() const {
  return kTrail.plain("ModifiedComment", [&] {
    return m_txtComment->text().trimmed() != m_lstComments->item(chosenRow())->text().trimmed();
  });
}

void frmComments::cmdAdd_Click() {
  handler("cmdAdd_Click", [&] {
    if (chosenRow() < 0) {
      m_services.beep();
      emit messageRequested(text(Text::SelectToEdit), text(Text::SelectToEditCaption), 0);
      return;
    }
    if (ModifiedComment())
      EditComment();
    else
      AddNewComment();
  });
}

void frmComments::AddNewComment() {
  kTrail.plain("AddNewComment", [&] {
    const int selected = chosenRow();
    const int position = selected == 0 ? 1 : selected;
    const int32_t id = m_comments->Add();
    auto* item = new QListWidgetItem(text(Text::NewComment));
    item->setData(Qt::UserRole, id);
    m_lstComments->insertItem(position, item);
    selectEntry(position);
    emit CommentAdded(static_cast<int16_t>(position), id);
  });
}

void frmComments::refuseFixedEntry() {
  emit messageRequested(text(Text::EntryFixed), text(Text::EntryFixedCaption), 0);
  m_txtComment->setText(kFixedEntryMark);
}

void frmComments::EditComment() {
  kTrail.plain("EditComment", [&] {
    const int position = chosenRow();
    if (position == 0) {
      refuseFixedEntry();
      return;
    }
    QString comment = m_txtComment->text().trimmed();
    if (comment.isEmpty()) comment = QStringLiteral(" ");
    const int32_t id = idAt(position);
    const QString was = m_lstComments->item(position)->text();
    const StoreOutcome told{text(Text::EditedCommentGone).arg(was, comment),
                            [&](const QString& stored) { return text(Text::EditedCommentChanged).arg(was, stored, comment); },
                            text(Text::SelectToEditCaption)};
    if (!storedOrTold(id, [&] { m_comments->Edit(id, comment, was); }, told)) return;
    emit CommentEdited(static_cast<int16_t>(position), id, comment);
    m_lstComments->item(position)->setText(comment);
  });
}

void frmComments::cmdDelete_Click() {
  handler("cmdDelete_Click", [&] {
    const int position = chosenRow();
    if (position < 0) {
      emit messageRequested(text(Text::SelectToDelete), text(Text::SelectToDeleteCaption), 0);
      return;
    }
    if (position == 0) {
      refuseFixedEntry();
      return;
    }
    const int32_t id = idAt(position);
    const QString was = m_lstComments->item(position)->text();
    const StoreOutcome told{text(Text::RemovedCommentGone).arg(was),
                            [&](const QString& stored) { return text(Text::RemovedCommentChanged).arg(was, stored); },
                            text(Text::SelectToDeleteCaption)};
    if (!storedOrTold(id, [&] { m_comments->Remove(id, was); }, told)) return;
    emit CommentDeleted(static_cast<int16_t>(position), id);
    delete m_lstComments->takeItem(position);
    selectEntry(position - 1);
  });
}

bool frmComments::storedOrTold(int32_t commentID, const std::function<void()>& store, const StoreOutcome& told) {
  bool changed = false;
  try {
    store();
    return true;
  } catch (const platform::Error& error) {
    if (error.number() != TrendscopeError::NoSuchComment && error.number() != TrendscopeError::CommentChangedElsewhere)
      throw;
    changed = error.number() == TrendscopeError::CommentChangedElsewhere;
  }
  // Another window removed or reworded the comment since this list was read: the list is read again
  // (the graph window's with it), and the person is told what was not stored. A reworded comment stays
  // chosen, its stored text in the text box: nothing more is stored until the person chooses again.
  LoadCommentList();
  int row = -1;
  for (int i = 0; changed && i < m_lstComments->count(); ++i)
    if (idAt(i) == commentID) row = i;
  if (row >= 0) m_lstComments->setCurrentRow(row);
  showEntry(chosenRow());
  emit CommentsReadAgain();
  emit messageRequested(row >= 0 ? told.changed(m_lstComments->item(row)->text()) : told.gone, told.caption, 0);
  return false;
}

void frmComments::cmdClose_Click() {
  handler("cmdClose_Click", [&] {
    std::vector<int32_t> order;
    for (int row = 0; row < m_lstComments->count(); ++row) order.push_back(idAt(row));
    if (m_comments) m_comments->SaveOrder(order);
    if (m_graphWindow) m_graphWindow->setEnabled(true);
    hide();
  });
}

void frmComments::closeEvent(QCloseEvent* event) {
  // A window manager's close (Alt+F4) is the Close button's: the order is stored and the graph window
  // enabled again. A Close that failed (its error published) leaves the editor open, as the button does.
  if (isVisible()) cmdClose_Click();
  if (isVisible())
    event->ignore();
  else
    event->accept();
}

}  // namespace trendscope
