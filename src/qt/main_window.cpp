/*
 * Builds the one window from the description's control entries, then wires those widgets to the
 * commands. The constructor runs BuildControls before BindCommands, because binding finds widgets
 * by object name with findChild. BuildControls also hands the widgets that commands reach to the
 * window layer and the follow view. OnCreated runs the created event and, on success, starts the
 * recolouring timer and a background fetch of the about page. closeEvent stops the timer, ends
 * jobs and asks that fetch to stop, and the destructor joins its thread.
 */
#include "qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <map>

#include "qt/local_qt.h"
#include "qt/pictures.h"
#include "qt/platform_shell.h"
#include "qt/raw_text_box.h"
#include "qt/theme.h"
#include "ui/settings_folder.h"
#include "ui/sponsor.h"
#include "ui/startup.h"
#include "ui/window_description.h"

namespace quorrin::qt {
namespace {

using ui::ControlKind;

QString Q(std::string_view utf8) {
  return FromUtf8(utf8);
}

// Plain text keeps the description's strings from being read as rich text, and the translucent
// background lets the page behind show through.
QLabel* TransparentLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAutoFillBackground(false);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

// A report list of `columns`: rows chosen whole, several at once, never edited.
void SetUpList(QTreeWidget* list, std::span<const ui::ColumnEntry> columns) {
  list->setColumnCount(static_cast<int>(columns.size()));
  QStringList headers;
  for (const auto& c : columns) headers << Q(c.header);
  list->setHeaderLabels(headers);
  // The last column keeps its given width instead of stretching over the rest of the list.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  for (int c = 0; c < static_cast<int>(columns.size()); ++c)
    list->setColumnWidth(c, columns[c].width);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  // Sorting stays off so row numbers remain the order rows were appended, which the window layer's
  // SetCell and SelectedRows index by.
  list->setSortingEnabled(false);
  // Ctrl and Shift with the mouse, Shift with the arrows, Ctrl+A: several rows.
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // No edit triggers: cells change only through code.
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setFrameShape(QFrame::StyledPanel);
  list->setFrameShadow(QFrame::Sunken);
  // The selected rows stay highlighted while the list has no focus.
  QPalette p = list->palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight,
             p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText,
             p.color(QPalette::Active, QPalette::HighlightedText));
  list->setPalette(p);
}

// The tab control: a tab bar over its pages; each page covers the whole
// control, so the places of its controls are relative to the tab control.
class TabControl : public QWidget {
 public:
  // The size is set before any AddPage, since each page takes the control's width and height when
  // it is added.
  TabControl(QWidget* parent, int w, int h) : QWidget(parent) {
    pane_ = new QFrame(this);
    pane_->setObjectName("pane");
    pane_->setFrameShape(QFrame::StyledPanel);
    bar_ = new QTabBar(this);
    bar_->setObjectName("tabs");
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    resize(w, h);
    QObject::connect(bar_, &QTabBar::currentChanged, this, [this](int index) { Show(index); });
  }
  QWidget* AddPage(const QString& text) {
    auto* page = new QWidget(this);
    page->setGeometry(0, 0, width(), height());
    pages_.push_back(page);
    bar_->addTab(text);
    // The bar's height is known only after its tabs exist, so bar and pane are placed again for
    // each page. The pane starts one pixel higher so its frame lies under the bar's lower edge;
    // with a 24-pixel bar on a 300-tall control, the pane runs from y 23 with height 277.
    const int barHeight = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, width(), barHeight);
    pane_->setGeometry(0, barHeight - 1, width(), height() - barHeight + 1);
    Show(bar_->currentIndex());
    return page;
  }
  QTabBar* bar() const { return bar_; }

 private:
  void Show(int index) {
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) pages_[i]->setVisible(i == index);
    // Pages are made after the bar and cover it, so the bar is raised each time or it would be
    // hidden.
    bar_->raise();
  }
  QTabBar* bar_;
  QFrame* pane_;
  std::vector<QWidget*> pages_;
};

// Runs `pressed` for a key pressed in the widget it watches; the key goes no
// further.
class KeyPressed : public QObject {
 public:
  KeyPressed(QObject* parent, int key, std::function<void()> pressed)
      : QObject(parent), key_(key), pressed_(std::move(pressed)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only a bare press of the key is taken; Shift or Ctrl with it passes through to the widget.
    // Returning true stops the key there.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_ &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
      pressed_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  int key_;
  std::function<void()> pressed_;
};

}  // namespace

// Members are built in their declared order, so desktop_ exists before it is passed to app_ and
// followView_ before follow_ takes it. followView_ receives its widgets only later, in
// BuildControls.
MainWindow::MainWindow(SiteHosts hosts, QtWindowLayer& layer, JobControl& control, Shell shell)
    : layer_(layer),
      desktop_(std::move(shell), this),
      app_{layer, control, std::move(hosts), desktop_},
      shown_(control, layer),
      follow_{followView_, desktop_, SettingsFolder()} {
  setObjectName("MainWindow");
  setWindowTitle(Q(ui::kWindowTitle));
  // No maximize button, matching the fixed size set next.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(ui::kClientWidth, ui::kClientHeight);
  BuildControls();
  BindCommands();
  // Centres the whole frame on the primary screen: a 1920-wide screen and an 800-wide frame give x
  // = 560. Without a screen the window keeps its place.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - frameGeometry().width()) / 2,
         area.y() + (area.height() - frameGeometry().height()) / 2);
  }
}

MainWindow::~MainWindow() {
  // The fetch thread uses this window's stop source, so the stop request and join must come before
  // the members are destroyed. When no fetch was started, the thread is not joinable and nothing
  // waits.
  aboutStop_.request_stop();
  if (aboutFetch_.joinable()) aboutFetch_.join();
}

void MainWindow::BuildControls() {
  // Entry names to widgets, so later entries find their parent. A parent must come before its
  // children, or made.at throws.
  std::map<std::string_view, QWidget*> made;
  TabControl* tabs = nullptr;
  std::vector<QWidget*> pages;
  LayerControls bound;
  QLineEdit* followNumber = nullptr;
  QTreeWidget* followList = nullptr;
  std::map<std::string_view, QImage> codes;
  // QR pictures are drawn first, keyed by picture name, for the picture boxes below. frameRgb
  // packs red, green and blue from the high byte down: 0x3366CC gives (0x33, 0x66, 0xCC).
  for (const ui::SponsorCode& c : ui::SponsorCodes(app_.hosts)) {
    const QColor frame((c.frameRgb >> 16) & 0xFF, (c.frameRgb >> 8) & 0xFF, c.frameRgb & 0xFF);
    codes[c.picture] = QrPicture(FromUtf8(c.code), c.side, Q(c.caption), frame);
  }

  for (const ui::ControlEntry& entry : ui::Controls()) {
    QWidget* parent = this;
    if (!entry.parent.empty()) {
      QWidget* frame = made.at(entry.parent);
      // Children of the tab control go on page entry.page rather than on the control.
      parent = (tabs && frame == tabs) ? pages[entry.page] : frame;
    }
    QWidget* widget = nullptr;
    switch (entry.kind) {
      case ControlKind::kTabControl: {
        tabs = new TabControl(parent, entry.width, entry.height);
        // One page per tab text, all made with the control.
        for (std::string_view text : ui::TabTexts()) pages.push_back(tabs->AddPage(Q(text)));
        widget = tabs;
        break;
      }
      case ControlKind::kGroupBox: {
        auto* box = new QGroupBox(parent);
        box->setTitle(Q(entry.text));
        widget = box;
        break;
      }
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(parent);
        button->setText(Q(entry.text));
        button->setAutoDefault(false);
        widget = button;
        break;
      }
      case ControlKind::kEditBox: {
        auto* edit = new QLineEdit(parent);
        // The download folder box starts from StartFolder over the default folder; every other box
        // starts with its entry's text.
        edit->setText(entry.role == controls::kDownloadFolder
                          ? FromPath(ui::StartFolder(ToPath(DefaultDownloadFolder())))
                          : Q(entry.text));
        if (entry.role == controls::kDownloadFolder) bound.downloadFolder = edit;
        if (entry.role == controls::kAnchorNumber) bound.anchorNumber = edit;
        if (entry.role == controls::kFollowNumber) followNumber = edit;
        widget = edit;
        break;
      }
      case ControlKind::kMultiLineEditBox: {
        auto* ids = new RawTextBox(parent);
        // Each multi-line box becomes idBuffer, so with several, the last one is bound.
        bound.idBuffer = ids;
        widget = ids;
        break;
      }
      case ControlKind::kListView: {
        auto* list = new QTreeWidget(parent);
        // Only the follow list takes the follow columns; any other list view becomes the song list
        // with its own context menu.
        if (entry.role == controls::kFollowList) {
          SetUpList(list, ui::FollowColumns());
          followList = list;
        } else {
          SetUpList(list, ui::SongColumns());
          list->setContextMenuPolicy(Qt::CustomContextMenu);
          bound.songList = list;
        }
        widget = list;
        break;
      }
      case ControlKind::kTransparentLabel:
      case ControlKind::kStatusLine: {
        QLabel* label = TransparentLabel(parent);
        // Text holding CRLF becomes a wrapped, top-aligned label with Qt's newlines; single-line
        // text stays vertically centred.
        if (entry.text.find("\r\n") != std::string_view::npos) {
          label->setText(Q(entry.text).replace("\r\n", "\n"));
          label->setWordWrap(true);
          label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        } else {
          label->setText(Q(entry.text));
        }
        // The status line never wraps, even after the branch above turned wrapping on.
        if (entry.kind == ControlKind::kStatusLine) {
          label->setWordWrap(false);
          bound.statusLine = label;
        }
        widget = label;
        break;
      }
      case ControlKind::kPictureBox: {
        auto* picture = new QLabel(parent);
        picture->setScaledContents(true);
        // operator[] gives an empty image for a name with no sponsor code, so such a box shows
        // nothing.
        picture->setPixmap(QPixmap::fromImage(codes[entry.name]));
        widget = picture;
        break;
      }
      case ControlKind::kAboutView: {
        about_ = new QTextBrowser(parent);
        about_->setOpenExternalLinks(true);
        about_->setHtml(Q(ui::BuiltInAboutHtml()));
        widget = about_;
        break;
      }
    }
    // The entry name becomes the object name, which BindCommands, BindFollowTab and ShowSongMenu
    // look widgets up by.
    widget->setObjectName(Q(entry.name));
    widget->setGeometry(entry.x, entry.y, entry.width, entry.height);
    if (entry.role == controls::kSongGroup) bound.songGroup = static_cast<QGroupBox*>(widget);
    made[entry.name] = widget;
  }
  if (tabs) tabs->bar()->setCurrentIndex(0);
  layer_.Attach(bound);
  followView_.Attach(followNumber, followList);
  // Runs only after followView_ has its widgets, since follow_ was built over that view.
  ui::LoadFollowTab(follow_);

  // Made but not started: OnCreated starts it through the created event's callback.
  timer_ = new QTimer(this);
  timer_->setObjectName(Q(ui::kTimerName));
  timer_->setInterval(ui::kTimerIntervalMs);

  // Empty here; BindCommands adds the song menu's items.
  menu_ = new QMenu(this);
  menu_->setObjectName(Q(ui::kMenuName));
  menu_->setTitle(Q(ui::kMenuName));
}

void MainWindow::BindCommands() {
  for (const ui::ControlEntry& entry : ui::Controls()) {
    // Follow tab commands are skipped here and bound in BindFollowTab. Each other command is
    // looked up once, and its button runs it on app_.
    if (!entry.command || ui::IsFollowTabCommand(*entry.command)) continue;
    const ui::Command command = ui::CommandOf(*entry.command);
    connect(findChild<QPushButton*>(Q(entry.name)), &QPushButton::clicked, this,
            [this, command] { command(app_); });
  }
  for (const ui::MenuEntry& item : ui::SongMenu()) {
    // A menu entry without a command becomes a separator.
    if (!item.command) {
      menu_->addSeparator();
    } else {
      const ui::Command command = ui::CommandOf(*item.command);
      menu_->addAction(Q(item.text), this, [this, command] { command(app_); });
    }
  }
  auto* list = findChild<QTreeWidget*>(Q(ui::FormName(controls::kSongList)));
  // Emitted only because BuildControls gave the song list a custom context menu policy.
  connect(list, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowSongMenu(at); });
  connect(timer_, &QTimer::timeout, this, [this] { RecolourStatusLine(); });
  BindFollowTab();
}

// The tab 关注: its buttons, Enter in the number box and Delete in the list
// run the follow commands; a check redraws the list once it has remembered
// what the anchors gave.
void MainWindow::BindFollowTab() {
  for (const ui::ControlEntry& entry : ui::Controls()) {
    if (!entry.command || !ui::IsFollowTabCommand(*entry.command)) continue;
    auto* button = findChild<QPushButton*>(Q(entry.name));
    // Add and Remove act on the follow state; any other follow tab command runs the anchor check
    // on app_.
    switch (*entry.command) {
      case ui::CommandId::kFollowAdd:
        connect(button, &QPushButton::clicked, this, [this] { ui::FollowAdd(follow_); });
        break;
      case ui::CommandId::kFollowRemove:
        connect(button, &QPushButton::clicked, this, [this] { ui::FollowRemove(follow_); });
        break;
      default:
        connect(button, &QPushButton::clicked, this, [this] { ui::CheckFollowedAnchors(app_); });
        break;
    }
  }
  shown_.presenter().SetFollowedChanged([this] { ui::RefreshFollowList(follow_); });
  auto* number = findChild<QLineEdit*>(Q(ui::FormName(controls::kFollowNumber)));
  // Enter in the number box adds, as the Add button does.
  connect(number, &QLineEdit::returnPressed, this, [this] { ui::FollowAdd(follow_); });
  auto* list = findChild<QTreeWidget*>(Q(ui::FormName(controls::kFollowList)));
  // The filter is parented to the list, so it is deleted with it.
  list->installEventFilter(
      new KeyPressed(list, Qt::Key_Delete, [this] { ui::FollowRemove(follow_); }));
}

// The list's own right-button press has already chosen the rows: a row
// outside the selection alone, the selection kept over a selected row or
// over no row.
void MainWindow::ShowSongMenu(const QPoint& at) {
  auto* list = findChild<QTreeWidget*>(Q(ui::FormName(controls::kSongList)));
  // The point is in the viewport's coordinates, so it is mapped from the viewport, not from the
  // list.
  menu_->popup(list->viewport()->mapToGlobal(at));
}

void MainWindow::RecolourStatusLine() {
  // The steady clock never goes back, so successive ticks only grow.
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  ui::TimerTick(app_, static_cast<uint64_t>(ticks.count()));
}

void MainWindow::LoadAboutPage() {
  // Without an update host nothing is fetched, and the built-in page stays.
  if (app_.hosts.update.empty()) return;
  // QPointer lets the queued call notice that the browser was deleted before it ran.
  QPointer<QTextBrowser> view = about_;
  // The page is fetched off the window thread; hosts are copied into the thread, and the stop
  // token ends the fetch when the window closes. An empty result leaves the built-in page.
  aboutFetch_ = std::thread([this, view, hosts = app_.hosts] {
    const Utf8 page = ui::FetchAboutPage(hosts, aboutStop_.get_token());
    if (page.empty()) return;
    const QString html = FromUtf8(page);
    // With view as context, the call is queued to the browser's thread, the only place its HTML
    // may change.
    QMetaObject::invokeMethod(
        view,
        [view, html] {
          if (view) view->setHtml(html);
        },
        Qt::QueuedConnection);
  });
}

void MainWindow::OnCreated() {
  // The timer and the about fetch start only through the callback. When WindowCreated returns
  // false, the close waits for the event loop, because OnCreated runs before exec.
  const bool run = ui::WindowCreated(app_, SkinLoader, [this] {
    timer_->start();
    LoadAboutPage();
  });
  if (!run) QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The order matters: the timer stops so no tick comes while jobs end, then jobs end, the fetch
  // is asked to stop, and quit makes exec return so main can wait for workers.
  timer_->stop();
  ui::EndJobsOnClose(app_);
  aboutStop_.request_stop();
  event->accept();
  QCoreApplication::quit();
}

void ServeUntilJobsLeft(JobControl& control, std::chrono::milliseconds limit) {
  ui::WaitForJobsAtExit(
      control, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }, limit);
}

}  // namespace quorrin::qt
