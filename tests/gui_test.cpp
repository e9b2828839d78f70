/*
 * Drives the Qt main window through a test driver whose desktop services (opening addresses,
 * choosing folders, the clipboard, opening folders and modal messages) are replaced by recorders.
 * The tests check the widget tree against fixed geometry and against the window description, then
 * tab switching, list selection by mouse and keyboard, copying addresses, the tab 关注, the status
 * line's colour and the text colours under two palettes. They also cover the update check and
 * whole harvest and download jobs against a local test server. Job tests let the window thread
 * serve events through ServeUntil or WaitIdle while workers run, and end a job by clicking Ok on
 * its message box.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <set>

#include "qt/local_qt.h"
#include "qt/main_window.h"
#include "qt/raw_text_box.h"
#include "qt/theme.h"
#include "support/harvest_fixture.h"
#include "support/local_text.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "support/test_server.h"
#include "support/window_driver.h"
#include "ui/settings.h"
#include "ui/startup.h"
#include "ui/window_description.h"

namespace quorrin {
namespace {

using namespace quorrin::qt;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Test sources hold their Chinese literals as UTF-8, so every literal goes through fromUtf8.
QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// What the replaced desktop services saw; made before the window uses them.
struct Recorded {
  // opened holds the addresses passed on, prompts the folder dialog prompts, modals "title|text",
  // and folders the folders opened. chosen is what the folder dialog returns, and an empty value
  // acts as a cancel.
  std::vector<QString> opened, prompts, modals, folders;
  QString chosen;
};

// The window with its desktop services replaced by recorders.
struct Gui : Recorded, test::WindowDriver {
  // Recorders() runs before WindowDriver is built. It only makes lambdas capturing this, and
  // Recorded, the first base, already exists for them to write into.
  explicit Gui(SiteHosts hosts = {}) : WindowDriver(std::move(hosts), Recorders()) {}
  Shell Recorders() {
    Shell shell;
    shell.openAddress = [this](const QString& a) { opened.push_back(a); };
    shell.chooseFolder = [this](QWidget*, const QString& prompt) {
      prompts.push_back(prompt);
      return chosen;
    };
    // The real clipboard is used, so tests read the copied text back from
    // QApplication::clipboard().
    shell.copyToClipboard = [](const QString& text) { QApplication::clipboard()->setText(text); };
    shell.openFolder = [this](const QString& folder) { folders.push_back(folder); };
    shell.showModal = [this](QWidget*, const QString& text, const QString& title) {
      modals.push_back(title + "|" + text);
    };
    return shell;
  }
  // The status line is found by its object name.
  QString Status() const { return Find<QLabel>("透明标签1")->text(); }
  // `rows` rows with play and video addresses ending in their number; row
  // `noVideo` has no video address.
  void AddAddressRows(int rows, int noVideo) {
    // Row noVideo gets an empty video cell, so copies of download addresses skip it.
    for (int r = 0; r < rows; ++r) {
      AppendRow();
      SetCell(r, 2, Text("http://play/" + std::to_string(r)));
      SetCell(r, 3, Text(r == noVideo ? "" : "http://video/" + std::to_string(r)));
    }
  }
  // Boxes the window layer keeps open itself; these are not the showModal calls recorded in
  // modals.
  std::vector<QMessageBox*> Boxes() const { return layer.OpenBoxes(); }
};

TEST(Window, ControlTree) {
  Gui gui;
  MainWindow& w = *gui.window;
  EXPECT_EQ(w.windowTitle(), Q("[Zandrel]Quorrin V1.0"));
  // Equal minimum and maximum sizes keep the window from being resized.
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);

  // x and y are measured from the named ancestor, not from the widget's direct parent.
  struct Row {
    const char* name;
    const char* kind;
    const char* ancestor;  // places are relative to it
    int x, y, w, h;
    const char* text;  // null: not checked
  };
  const Row rows[] = {
      {"选择夹1", "QWidget", "MainWindow", 2, 3, 502, 607, nullptr},
      {"分组框1", "QGroupBox", "选择夹1", 12, 29, 482, 336, "神曲"},
      {"超级列表框1", "QTreeWidget", "分组框1", 10, 18, 464, 312, nullptr},
      {"分组框5", "QGroupBox", "选择夹1", 12, 367, 480, 64, "下载目录"},
      {"编辑框3", "QLineEdit", "分组框5", 17, 23, 248, 24, nullptr},
      {"按钮7", "QPushButton", "分组框5", 291, 23, 72, 24, "选择目录"},
      {"按钮8", "QPushButton", "分组框5", 376, 23, 72, 24, "下载全部"},
      {"分组框2", "QGroupBox", "选择夹1", 11, 441, 480, 156, "下载选项"},
      {"分组框3", "QGroupBox", "分组框2", 16, 18, 200, 128, ""},
      {"按钮1", "QPushButton", "分组框3", 17, 29, 72, 24, "获取首页"},
      {"按钮2", "QPushButton", "分组框3", 104, 29, 72, 24, "试试手气"},
      {"按钮4", "QPushButton", "分组框3", 16, 78, 72, 24, "获取日榜"},
      {"按钮3", "QPushButton", "分组框3", 103, 78, 72, 24, "获取月榜"},
      {"分组框4", "QGroupBox", "分组框2", 225, 18, 240, 128, "自定义获取（不会请查看使用说明）"},
      {"透明标签2", "QLabel", "分组框4", 18, 26, 56, 24, "主播ID:"},
      {"编辑框1", "QLineEdit", "分组框4", 80, 26, 144, 24, nullptr},
      {"按钮5", "QPushButton", "分组框4", 24, 74, 88, 32, "获取神曲"},
      {"按钮6", "QPushButton", "分组框4", 128, 74, 88, 32, "打开主页"},
      {"分组框6", "QGroupBox", "选择夹1", 5, 28, 488, 576, "开发不易"},
      {"分组框9", "QGroupBox", "分组框6", 14, 48, 220, 220, "微信"},
      {"图片框1", "QLabel", "分组框9", 11, 17, 192, 192, nullptr},
      {"分组框10", "QGroupBox", "分组框6", 252, 47, 220, 220, "支付宝"},
      {"图片框2", "QLabel", "分组框10", 16, 18, 192, 192, nullptr},
      {"分组框11", "QGroupBox", "分组框6", 14, 312, 220, 220, "QQ"},
      {"图片框3", "QLabel", "分组框11", 12, 19, 192, 192, nullptr},
      {"分组框12", "QGroupBox", "分组框6", 252, 312, 220, 220, "网址"},
      {"图片框4", "QLabel", "分组框12", 14, 19, 192, 192, nullptr},
      {"分组框7", "QGroupBox", "选择夹1", 5, 28, 488, 576, "说明介绍"},
      {"透明标签3", "QLabel", "分组框7", 10, 25, 472, 544, nullptr},
      {"分组框8", "QGroupBox", "选择夹1", 5, 28, 488, 576, "关于"},
      {"超文本浏览框1", "QTextBrowser", "分组框8", 9, 17, 471, 552, nullptr},
      {"分组框13", "QGroupBox", "选择夹1", 5, 28, 488, 576, "关注的主播"},
      {"超级列表框2", "QTreeWidget", "分组框13", 10, 18, 468, 502, nullptr},
      {"透明标签4", "QLabel", "分组框13", 14, 534, 44, 24, "YY号:"},
      {"编辑框4", "QLineEdit", "分组框13", 60, 534, 144, 24, nullptr},
      {"按钮9", "QPushButton", "分组框13", 228, 534, 72, 24, "添加"},
      {"按钮10", "QPushButton", "分组框13", 317, 534, 72, 24, "移除"},
      {"按钮11", "QPushButton", "分组框13", 406, 534, 72, 24, "检查全部"},
      {"透明标签1", "QLabel", "MainWindow", 0, 615, 504, 16, "【Zandrel】Quorrin......"},
      {"编辑框2", "QPlainTextEdit", "MainWindow", 536, 144, 120, 200, nullptr},
  };
  for (const Row& r : rows) {
    QWidget* c = gui.Find<QWidget>(r.name);
    ASSERT_NE(c, nullptr) << r.name;
    EXPECT_TRUE(c->inherits(r.kind)) << r.name;
    // "MainWindow" names the window itself, since it is not found by object name.
    QWidget* ancestor =
        std::string(r.ancestor) == "MainWindow" ? &w : gui.Find<QWidget>(r.ancestor);
    ASSERT_TRUE(ancestor && ancestor->isAncestorOf(c)) << r.name;
    // mapTo works through every level between the widget and the ancestor, so nested groups are
    // placed against the named one.
    EXPECT_EQ(QRect(c->mapTo(ancestor, QPoint(0, 0)), c->size()), QRect(r.x, r.y, r.w, r.h))
        << r.name;
    if (!r.text) continue;
    // The text is taken from whichever of group box, button or label the widget is, and for any
    // other kind it stays empty.
    QString text;
    if (auto* g = qobject_cast<QGroupBox*>(c)) text = g->title();
    if (auto* b = qobject_cast<QPushButton*>(c)) text = b->text();
    if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
    EXPECT_EQ(text, Q(r.text)) << r.name;
  }
  // The hidden ID buffer lies beyond the client area.
  EXPECT_GE(gui.Find<QWidget>("编辑框2")->x(), w.width());
  EXPECT_LE(gui.Find<QWidget>("透明标签1")->geometry().bottom(), w.height());
  // The ID box starts with an eight-character number.
  EXPECT_EQ(gui.Find<QLineEdit>("编辑框1")->text().size(), 8);
  EXPECT_TRUE(gui.Find<QLineEdit>("编辑框3")->text().endsWith("/shenqu"));
  EXPECT_TRUE(gui.Find<QLabel>("透明标签3")->wordWrap());
  EXPECT_TRUE(
      gui.Find<QLabel>("透明标签3")->text().startsWith(Q("【Zandrel】Quorrin\n\n主播神曲")));
  EXPECT_FALSE(gui.Find<QLabel>("图片框1")->pixmap().isNull());
  // The status-line timer exists, fires every 1000 ms and is running from the start.
  EXPECT_NE(gui.Find<QTimer>("时钟1"), nullptr);
  EXPECT_EQ(gui.Find<QTimer>("时钟1")->interval(), 1000);
  EXPECT_TRUE(gui.Find<QTimer>("时钟1")->isActive());

  QTabBar* tabs = gui.Find<QWidget>("选择夹1")->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  // Five tabs, checked in order, with the first one current.
  ASSERT_EQ(tabs->count(), 5);
  const char* tabTexts[] = {"多玩YY", "赞助", "使用说明", "关于", "关注"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tabs->tabText(i), Q(tabTexts[i]));
  EXPECT_EQ(tabs->currentIndex(), 0);

  QTreeWidget* list = gui.List();
  const char* headers[] = {"ID", "神曲名称", "播放地址", "下载地址", "神曲ID"};
  // Header widths in pixels, in column order.
  const int widths[] = {50, 120, 145, 145, 80};
  ASSERT_EQ(list->columnCount(), 5);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(list->headerItem()->text(c), Q(headers[c]));
    EXPECT_EQ(list->columnWidth(c), widths[c]);
  }
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_EQ(list->topLevelItemCount(), 0);

  // The four items of the original first, then a separator and our three.
  const char* items[] = {
      "下载选中神曲",       "复制播放地址",   "复制下载地址", "停止当前进行操作", "",
      "重新下载失败的神曲", "只下载新的神曲", "打开下载目录"};
  // Eight entries, one of them the separator at index 4, all enabled and none checkable.
  const auto actions = w.songMenu()->actions();
  ASSERT_EQ(actions.size(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(actions[i]->isSeparator(), i == 4) << i;
    EXPECT_EQ(actions[i]->text(), Q(items[i]));
    EXPECT_TRUE(actions[i]->isEnabled());
    EXPECT_FALSE(actions[i]->isCheckable());
  }
}

// Compares each widget against ui::Controls() instead of a list kept in the test.
TEST(Window, WidgetsFollowTheDescription) {
  Gui gui;
  MainWindow& w = *gui.window;
  EXPECT_EQ(w.size(), QSize(ui::kClientWidth, ui::kClientHeight));
  for (const ui::ControlEntry& entry : ui::Controls()) {
    const std::string name(entry.name);
    QWidget* c = gui.Find<QWidget>(name.c_str());
    ASSERT_NE(c, nullptr) << name;
    // An empty parent in the description means the window.
    QWidget* parent =
        entry.parent.empty() ? &w : gui.Find<QWidget>(std::string(entry.parent).c_str());
    ASSERT_TRUE(parent && parent->isAncestorOf(c)) << name;
    EXPECT_EQ(QRect(c->mapTo(parent, QPoint(0, 0)), c->size()),
              QRect(entry.x, entry.y, entry.width, entry.height))
        << name;
    // Only group box titles and button texts are compared with the description's text.
    QString text = Q(std::string(entry.text).c_str());
    if (auto* g = qobject_cast<QGroupBox*>(c)) {
      EXPECT_EQ(g->title(), text) << name;
    }
    if (auto* b = qobject_cast<QPushButton*>(c)) {
      EXPECT_EQ(b->text(), text) << name;
    }
  }
}

TEST(Window, TabsHideAndShowTheirPages) {
  Gui gui;
  gui.AppendRow();
  gui.SetCell(0, 1, test::L("歌名"));
  QTabBar* tabs = gui.Find<QWidget>("选择夹1")->findChild<QTabBar*>();
  const char* pageGroups[] = {"分组框1", "分组框6", "分组框7", "分组框8", "分组框13"};
  // The order ends on tab 0 so that the song list is checked again after every other page has been
  // shown.
  for (int t : {1, 2, 3, 4, 0}) {
    tabs->setCurrentIndex(t);
    for (int g = 0; g < 5; ++g) {
      // Exactly one page group is visible at a time, the one of the current tab, while the status
      // line stays visible throughout.
      EXPECT_EQ(gui.Find<QWidget>(pageGroups[g])->isVisibleTo(gui.window.get()), g == t);
    }
    EXPECT_TRUE(gui.Find<QWidget>("透明标签1")->isVisibleTo(gui.window.get()));
  }
  EXPECT_EQ(gui.List()->topLevelItemCount(), 1);
  EXPECT_EQ(gui.List()->topLevelItem(0)->text(1), Q("歌名"));
}

TEST(Window, CopiesTheSelectedRowsAddresses) {
  Gui gui;
  gui.AddAddressRows(2, 1);
  QClipboard* clip = QApplication::clipboard();
  clip->setText("earlier");
  gui.Menu("复制播放地址");
  EXPECT_EQ(clip->text(), QString());  // no row selected: empty text
  gui.List()->setCurrentItem(gui.List()->topLevelItem(0));
  gui.Menu("复制播放地址");
  EXPECT_EQ(clip->text(), Q("http://play/0"));
  gui.Menu("复制下载地址");
  EXPECT_EQ(clip->text(), Q("http://video/0"));
  gui.List()->setCurrentItem(gui.List()->topLevelItem(1));
  gui.Menu("复制下载地址");
  // Row 1 was made without a video address, so the copy yields empty text.
  EXPECT_EQ(clip->text(), QString());
}

// Several rows from the mouse and the keyboard as the list's own input takes
// them (clicks through the window as the platform delivers them, so a right
// click also asks for the menu); the copies take the selected rows.
struct ListInput {
  explicit ListInput(Gui& gui) : gui(gui), list(gui.List()) {}
  QPoint At(int row) const {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    // The point sits 180 pixels into the row at its vertical centre and is mapped to window
    // coordinates, because clicks go to the window handle as the platform would send them.
    return list->viewport()->mapTo(gui.window.get(), QPoint(r.left() + 180, r.center().y()));
  }
  void Click(int row, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QTest::mouseClick(gui.window->windowHandle(), Qt::LeftButton, keys, At(row));
  }
  // Right-clicks at `at` (window coordinates); true when the menu opened,
  // which is closed again.
  bool RightClick(QPoint at) {
    QTest::mouseClick(gui.window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QMenu* menu = gui.window->songMenu();
    // Waits up to two seconds for the menu. Hiding it and serving events afterwards keeps the open
    // menu from taking the next click.
    const bool shown = test::ServeUntil([&] { return menu->isVisible(); }, 2s);
    menu->hide();
    QApplication::processEvents();
    return shown;
  }
  // The rows the layer reports as selected in the list.
  std::vector<int> Selected() { return gui.layer.SelectedRows(nullptr); }
  Gui& gui;
  QTreeWidget* list;
};

TEST(Window, SeveralRowsFromTheMouseAndTheKeyboard) {
  Gui gui;
  gui.AddAddressRows(6, 3);
  ListInput input(gui);
  input.Click(1);
  EXPECT_EQ(input.Selected(), std::vector<int>{1});
  input.Click(3, Qt::ShiftModifier);
  EXPECT_EQ(input.Selected(), (std::vector<int>{1, 2, 3}));
  input.Click(5, Qt::ControlModifier);
  EXPECT_EQ(input.Selected(), (std::vector<int>{1, 2, 3, 5}));
  input.Click(2, Qt::ControlModifier);  // Ctrl+click on a selected row takes it out
  EXPECT_EQ(input.Selected(), (std::vector<int>{1, 3, 5}));

  QClipboard* clip = QApplication::clipboard();
  clip->setText("earlier");
  gui.Menu("复制播放地址");
  EXPECT_EQ(clip->text(), Q("http://play/1\nhttp://play/3\nhttp://play/5"));
  gui.Menu("复制下载地址");  // row 3 has no address: no line for it
  EXPECT_EQ(clip->text(), Q("http://video/1\nhttp://video/5"));

  // A plain click chooses one row again; Shift with the arrows reaches on.
  input.Click(0);
  EXPECT_EQ(input.Selected(), std::vector<int>{0});
  // Shift+Down twice reaches from row 0 to row 2, and a plain Down then moves to row 3 alone.
  QTest::keyClick(gui.List(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(gui.List(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(input.Selected(), (std::vector<int>{0, 1, 2}));
  QTest::keyClick(gui.List(), Qt::Key_Down);
  EXPECT_EQ(input.Selected(), std::vector<int>{3});
  // Ctrl+A selects all six rows.
  QTest::keyClick(gui.List(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(input.Selected(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  gui.Menu("复制播放地址");
  EXPECT_EQ(clip->text(), Q("http://play/0\nhttp://play/1\nhttp://play/2\nhttp://play/3\n"
                            "http://play/4\nhttp://play/5"));
}

// A right click on a selected row keeps the selection, one on a row outside
// it selects that row alone, one below the rows keeps what is selected; the
// menu opens every time.
TEST(Window, RightClickKeepsOrReplacesTheSelection) {
  Gui gui;
  for (int r = 0; r < 4; ++r) gui.AppendRow();
  ListInput input(gui);
  input.Click(0);
  input.Click(2, Qt::ShiftModifier);
  ASSERT_EQ(input.Selected(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(input.RightClick(input.At(1)));
  EXPECT_EQ(input.Selected(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(input.RightClick(input.At(3)));
  EXPECT_EQ(input.Selected(), std::vector<int>{3});
  QWidget* view = gui.List()->viewport();
  // Ten pixels above the bottom of the viewport, below the four rows.
  EXPECT_TRUE(input.RightClick(view->mapTo(gui.window.get(), QPoint(40, view->height() - 10))));
  EXPECT_EQ(input.Selected(), std::vector<int>{3});
}

// When the authors' page cannot be fetched, the tab 关于 keeps the program's
// own about text: name, version, licence, notices and where the README is.
TEST(Window, AboutTabSaysWhatTheProgramIsWhenThePageFails) {
  test::TestServer server;
  server.Serve("/yy.txt", "1");  // no /y.html: it answers 404
  Gui gui({"main", "shenqu", server.host()});
  // Waits until the window has asked for the about page, which this server answers with 404.
  ASSERT_TRUE(test::ServeUntil([&] {
    for (const auto& target : server.RequestedTargets())
      if (target == "/y.html") return true;
    return false;
  }));
  // Queued calls of the finished fetch, if any, are delivered meanwhile.
  test::ServeUntil([] { return false; }, 300ms);
  // With no update host the about page is never fetched, and both windows must still show the same
  // fallback text.
  Gui offline;  // no update host at all
  for (Gui* g : {&gui, &offline}) {
    const QString text = g->Find<QTextBrowser>("超文本浏览框1")->toPlainText();
    EXPECT_TRUE(text.contains(Q("Quorrin"))) << text.toStdString();
    EXPECT_TRUE(text.contains(Q("MIT 许可证"))) << text.toStdString();
    EXPECT_TRUE(text.contains(Q("README"))) << text.toStdString();
    EXPECT_TRUE(text.contains(Q("copyright"))) << text.toStdString();
    EXPECT_FALSE(text.contains(Q("暂时无法打开"))) << text.toStdString();
  }
}

TEST(Window, ShortCommands) {
  Gui gui;
  gui.chosen = QString();  // a cancel keeps the folder that was there
  const QString before = gui.Find<QLineEdit>("编辑框3")->text();
  gui.Click("按钮7");
  // The folder dialog was asked once, with this prompt, even though it was cancelled.
  EXPECT_EQ(gui.prompts, std::vector<QString>{Q("请选择要移动的文件：")});
  EXPECT_EQ(gui.Find<QLineEdit>("编辑框3")->text(), before);
  gui.chosen = Q("/tmp/神曲");
  gui.Click("按钮7");
  EXPECT_EQ(gui.Find<QLineEdit>("编辑框3")->text(), Q("/tmp/神曲"));

  // The ID is appended to "/u/" as typed, space included, and an empty box yields just "/u/".
  gui.Find<QLineEdit>("编辑框1")->setText(Q("12 34"));
  gui.Click("按钮6");
  gui.Find<QLineEdit>("编辑框1")->setText(QString());
  gui.Click("按钮6");
  const QString main = QString::fromStdString(gui.window->hosts().mainSite);
  EXPECT_EQ(gui.opened,
            (std::vector<QString>{"http://" + main + "/u/12 34", "http://" + main + "/u/"}));

  gui.Click("按钮2");
  // This button shows only an information message.
  EXPECT_EQ(gui.modals, std::vector<QString>{Q("信息：|开发中.............................")});

  // Stop with nothing running: the flag stays idle, nothing shows.
  gui.Menu("停止当前进行操作");
  // The control's flag stays idle.
  EXPECT_TRUE(gui.control->flag.Idle());
  EXPECT_TRUE(gui.Boxes().empty());
}

// The tab 关注 on a settings store of its own: a number followed through the
// box and 添加 (and Enter), a bad one refused, rows removed with 移除 and
// with Delete in the list.
TEST(Window, FollowTabAddsAndRemovesAnchors) {
  test::TempFolder temp("quorrin-gui-follow-");
  test::ScopedEnvironment env;
  // Set before the window is made, so the tab 关注 reads and writes its store in the temporary
  // folder.
  env.Set("QUORRIN_CONFIG_DIR", temp.path.string());
  Gui gui;
  QTabBar* tabs = gui.Find<QWidget>("选择夹1")->findChild<QTabBar*>();
  tabs->setCurrentIndex(4);
  auto* list = gui.Find<QTreeWidget>("超级列表框2");
  auto* box = gui.Find<QLineEdit>("编辑框4");
  ASSERT_TRUE(list && box);
  EXPECT_TRUE(list->isVisibleTo(gui.window.get()));
  EXPECT_FALSE(gui.List()->isVisibleTo(gui.window.get()));
  const char* headers[] = {"YY号", "作品", "新作品", "上次检查"};
  ASSERT_EQ(list->columnCount(), 4);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(list->headerItem()->text(c), Q(headers[c]));
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
  // The box starts with this number, so the first click on 添加 follows it.
  EXPECT_EQ(box->text(), Q("28581146"));
  EXPECT_TRUE(gui.Find<QPushButton>("按钮11")->isEnabled());
  EXPECT_EQ(list->topLevelItemCount(), 0);

  gui.Click("按钮9");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), Q("28581146"));
  EXPECT_EQ(list->topLevelItem(0)->text(1), Q("0"));
  EXPECT_EQ(list->topLevelItem(0)->text(3), Q("-"));
  box->setText(Q(" 87654321 "));
  // Return in the box adds as the button does, and the surrounding spaces are trimmed.
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), Q("87654321"));
  box->setText(Q("abc"));
  gui.Click("按钮9");
  ASSERT_EQ(gui.modals.size(), 1u);
  EXPECT_TRUE(gui.modals[0].startsWith(Q("错误|"))) << gui.modals[0].toStdString();
  EXPECT_EQ(list->topLevelItemCount(), 2);
  // The store holds the same two numbers the list shows.
  EXPECT_EQ(LoadSettings(temp.path).settings.followed.size(), 2u);

  list->topLevelItem(0)->setSelected(true);
  gui.Click("按钮10");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0), Q("87654321"));
  list->topLevelItem(0)->setSelected(true);
  // Delete in the list removes the selected row like 移除.
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  EXPECT_TRUE(LoadSettings(temp.path).settings.followed.empty());
  // Still one message: neither removal showed one.
  EXPECT_EQ(gui.modals.size(), 1u);
}

// 检查全部 on the tab 关注: the followed anchor's works are saved into the
// download folder the first tab names, the summary names them, and the list
// shows what the check learnt.
TEST(Window, FollowTabChecksTheAnchorsItFollows) {
  test::TempFolder temp("quorrin-gui-check-");
  test::ScopedEnvironment env;
  // The settings go to a subfolder of the temporary folder, apart from the videos folder.
  env.Set("QUORRIN_CONFIG_DIR", (temp.path / "settings").string());
  test::TestServer server;
  test::ServeListing(server, "12345678");
  for (int id = 5001; id <= 5005; ++id) {
    const std::string n = std::to_string(id);
    // Each play page carries the title and a worksUrl pointing at a video on the same server.
    server.Serve("/play/id_" + n + ".html",
                 "<title>歌" + n + "-在线播放-YY神曲</title>worksUrl:\"" +
                     server.Url("/v/" + n + ".mp4").value + "\",worksName");
    server.Serve("/v/" + n + ".mp4", "video " + n);
  }
  // The server is both main and song site, and there is no update host.
  Gui gui({server.host(), server.host(), ""});
  gui.Find<QLineEdit>("编辑框3")->setText(QString::fromStdString((temp.path / "videos").string()));
  gui.Find<QWidget>("选择夹1")->findChild<QTabBar*>()->setCurrentIndex(4);
  gui.Find<QLineEdit>("编辑框4")->setText(Q("12345678"));
  gui.Click("按钮9");
  gui.Click("按钮11");
  // The check ends with one box that names the anchor's new works and the download counts.
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 1; }));
  EXPECT_EQ(gui.Boxes()[0]->text(),
            Q("12345678：新作品 5 首\n神曲下载完成：成功 5 首，跳过 0 首，失败 0 首"));
  // The job finishes only after the box is closed, and WaitIdle then waits for the flag.
  gui.Boxes()[0]->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_EQ(gui.Column(1).size(), 5u);  // the new works' rows in the song list
  EXPECT_TRUE(fs::exists(temp.path / "videos" / fs::path(u8"歌5001.mp4")));
  auto* list = gui.Find<QTreeWidget>("超级列表框2");
  // The follow list is updated after the job, so the test waits until it shows five works.
  ASSERT_TRUE(test::ServeUntil([&] { return list->topLevelItem(0)->text(1) == Q("5"); }));
  EXPECT_EQ(list->topLevelItem(0)->text(2), Q("5"));
  EXPECT_NE(list->topLevelItem(0)->text(3), Q("-"));
  list->topLevelItem(0)->setSelected(true);
  gui.Click("按钮10");
  EXPECT_EQ(list->topLevelItemCount(), 0);
}

TEST(Window, TimerTickChangesOnlyTheColour) {
  Gui gui;
  QLabel* status = gui.Find<QLabel>("透明标签1");
  const QString text = status->text();
  std::set<QRgb> colours;
  for (int i = 0; i < 5; ++i) {
    // Called directly instead of waiting a second per tick of the timer.
    gui.window->RecolourStatusLine();
    colours.insert(status->palette().color(QPalette::WindowText).rgb());
  }
  EXPECT_GE(colours.size(), 4u);  // independent draws: near-certainly different
  EXPECT_EQ(status->text(), text);
  EXPECT_EQ(gui.Find<QGroupBox>("分组框1")->title(), Q("神曲"));
}

// The darkest pixel inside `area`, by its brightest channel.
int DarkestInk(const QImage& shot, const QRect& area) {
  // A pixel's brightness is its brightest channel, and the result is the lowest of these over the
  // area, clipped to the image. Example: a pixel (30, 20, 10) counts as 30.
  int darkest = 255;
  const QRect r = area.intersected(shot.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      darkest = std::min(darkest, std::max({c.red(), c.green(), c.blue()}));
    }
  }
  return darkest;
}

// Whether some pixel inside `area` is plainly red.
bool ShowsRed(const QImage& shot, const QRect& area) {
  const QRect r = area.intersected(shot.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      // Red above 180 with green and blue under 80 each.
      if (c.red() > 180 && c.green() < 80 && c.blue() < 80) return true;
    }
  }
  return false;
}

QPalette DarkDesktopPalette() {
  QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x24, 0x24, 0x24));  // gives white text
  // A dark base under the list and edit boxes as well.
  p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  return p;
}

// Every text the window shows is black, whatever the desktop's palette, except
// the status line, which keeps the colour the timer gives it.
TEST(Window, TextsAreBlackUnderAnyDesktopPalette) {
  const QPalette desktop = QApplication::palette();
  const std::pair<const char*, QPalette> palettes[] = {{"light", desktop},
                                                       {"dark", DarkDesktopPalette()}};
  constexpr int kBlack = 40;  // brightest channel of the darkest ink
  for (const auto& [name, palette] : palettes) {
    // The palette is set before the window is made, so the window is built under it. The desktop
    // palette is put back after each window is destroyed.
    QApplication::setPalette(palette);
    {
      Gui gui;
      QWidget* window = gui.window.get();
      gui.AppendRow();
      gui.SetCell(0, 1, ToLocal(Q("演员")));
      gui.layer.SetTextColour(controls::kStatusLine, 0x0000FF, nullptr);  // red
      // Turns a rectangle in a widget's coordinates into the coordinates of the window grab.
      auto inWindow = [&](QWidget* w, QRect r) {
        return r.translated(w->mapTo(window, QPoint(0, 0)));
      };
      auto* bar = gui.Find<QWidget>("选择夹1")->findChild<QTabBar*>();
      for (int tab = 0; tab < bar->count(); ++tab) {
        bar->setCurrentIndex(tab);
        QApplication::processEvents();
        // Grabbed after events are served, so the newly shown page has been painted.
        const QImage shot = window->grab().toImage();
        for (int t = 0; t < bar->count(); ++t) {
          EXPECT_LE(DarkestInk(shot, inWindow(bar, bar->tabRect(t))), kBlack)
              << name << " tab title " << t;
        }
        std::vector<std::pair<QString, QRect>> texts;  // what, where in the window
        for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
          // Only the top 16 pixels of a visible, titled group box are checked, where its title is
          // drawn.
          if (box->isVisibleTo(window) && !box->title().isEmpty())
            texts.emplace_back(box->title(), inWindow(box, QRect(0, 0, box->width(), 16)));
        }
        for (QWidget* w : window->findChildren<QWidget*>()) {
          const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w) ||
                            qobject_cast<QLineEdit*>(w) || qobject_cast<QTextBrowser*>(w);
          // A disabled button is grey on purpose.
          if (text && w->isVisibleTo(window) && w->isEnabled() &&
              w->objectName() != Q("透明标签1") && !w->objectName().startsWith(Q("图片框")))
            texts.emplace_back(w->objectName(), inWindow(w, w->rect()));
        }
        // On the first tab the first four header sections and the text of row 0 are checked as
        // well.
        if (tab == 0) {
          QTreeWidget* list = gui.List();
          QHeaderView* header = list->header();
          for (int c = 0; c < 4; ++c) {
            const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c),
                                header->height());
            texts.emplace_back(list->headerItem()->text(c), inWindow(header->viewport(), section));
          }
          texts.emplace_back(
              Q("row"), inWindow(list->viewport(), list->visualItemRect(list->topLevelItem(0))));
        }
        for (const auto& [what, where] : texts) {
          EXPECT_LE(DarkestInk(shot, where), kBlack)
              << name << " tab " << tab << " " << what.toStdString();
        }
        // The status line, left out of the black check, still shows the red set above.
        EXPECT_TRUE(ShowsRed(
            shot, inWindow(gui.Find<QLabel>("透明标签1"), gui.Find<QLabel>("透明标签1")->rect())))
            << name;
      }
    }
    QApplication::setPalette(desktop);
  }
}

TEST(UpdateCheck, AnUpdateShowsTheMessageOpensThePageAndCloses) {
  test::TestServer server;
  server.Serve("/yy.txt", "2");
  Gui gui({"main", "shenqu", server.host()});
  // With this reply the window shows the update message, opens the page on the update host and
  // then closes itself.
  EXPECT_EQ(gui.modals, std::vector<QString>{Q("更新|有新的更新")});
  EXPECT_EQ(gui.opened,
            std::vector<QString>{"http://" + QString::fromStdString(server.host()) + "/yy.html"});
  ASSERT_TRUE(test::ServeUntil([&] { return !gui.window->isVisible(); }));
}

struct SiteGui {
  // server is declared before gui, so it exists when gui's hosts are taken. The fixture folder is
  // served after the window is made.
  SiteGui() : gui({server.host(), server.host(), ""}) {
    server.ServeFolder(std::string(QUORRIN_FIXTURES) + "/site");
    std::string pattern = (fs::temp_directory_path() / "quorrin-gui-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    // The download box names a videos folder that does not exist yet, so the jobs have to create
    // it.
    gui.Find<QLineEdit>("编辑框3")->setText(QString::fromStdString((folder / "videos").string()));
  }
  // Removes the whole temporary folder with whatever the downloads wrote into it.
  ~SiteGui() { fs::remove_all(folder); }
  test::TestServer server;
  Gui gui;
  fs::path folder;
};

TEST(WindowJobs, HarvestAndDownloadThroughTheButtons) {
  SiteGui s;
  Gui& gui = s.gui;
  // Serve the chart's videos.
  for (const char* id : {"2001", "2002", "2003"}) {
    std::string page = test::ReadFixture(std::string("site/play/id_") + id + ".html");
    const std::string from = "http://v.fixture.test/shenqu/";
    // Points each page's video address at the local server's /v/ path, so the downloads reach this
    // server.
    page.replace(page.find(from), from.size(), s.server.Url("/v/").value);
    s.server.Serve(std::string("/play/id_") + id + ".html", page);
    s.server.Serve(std::string("/v/") + id + ".mp4", std::string("video ") + id);
  }
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  // Counts ticks every 20 ms on the window thread, to show that the event loop kept running during
  // the harvest.
  ticker.start(20);
  gui.Click("按钮4");
  ASSERT_TRUE(test::ServeUntil([&] { return gui.List()->topLevelItemCount() == 1; }));
  const int ticksAtFirstRow = ticks;
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_GT(ticks, ticksAtFirstRow + 10);  // the window thread kept serving while rows came
  ASSERT_EQ(gui.List()->topLevelItemCount(), 3);
  EXPECT_EQ(gui.List()->topLevelItem(1)->text(1), Q("说散就散"));
  EXPECT_EQ(gui.List()->topLevelItem(2)->text(4), Q("2003"));
  EXPECT_EQ(gui.List()->topLevelItem(0)->text(0), Q("1"));
  // The rows are the song list's; the hidden ID box stays as it was.
  std::vector<Text> ids;
  // The song list read through the window, compared by work ID in row order.
  for (const SongRow& row : gui.window->songs().Rows()) ids.push_back(row.workId);
  EXPECT_EQ(ids, (std::vector<Text>{"2001"_t, "2002"_t, "2003"_t}));
  EXPECT_TRUE(gui.Find<RawTextBox>("编辑框2")->RawText().empty());

  gui.Click("按钮8");
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 1; }));
  EXPECT_EQ(gui.Boxes()[0]->text(), Q("所有神曲下载完成"));
  EXPECT_EQ(gui.Boxes()[0]->windowTitle(), Q("OK"));
  // While the completion message is open, another job is refused.
  gui.Click("按钮1");
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 2; }));
  EXPECT_EQ(gui.Boxes()[1]->text(), Q("有其他线程正在运行，请稍后"));
  EXPECT_EQ(gui.Boxes()[1]->windowTitle(), Q("错误"));
  EXPECT_EQ(gui.List()->topLevelItemCount(), 3);
  // The refusal is closed before the completion message, and only then does the job end.
  gui.Boxes()[1]->button(QMessageBox::Ok)->click();
  gui.Boxes()[0]->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(gui.WaitIdle());
  // The status line then shows the job's final text.
  EXPECT_EQ(gui.Status(), Q("所有神曲下载成功，快打开下载目录去看看吧！！！"));
  for (const char* name : {"光年之外", "说散就散", "体面"}) {
    EXPECT_TRUE(fs::exists(s.folder / "videos" / (std::string(name) + ".mp4"))) << name;
  }
  EXPECT_TRUE(gui.control->flag.Idle());

  // The popup item downloads the selected row.
  fs::remove_all(s.folder / "videos");
  gui.List()->setCurrentItem(gui.List()->topLevelItem(2));
  gui.Menu("下载选中神曲");
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 1; }));
  EXPECT_EQ(gui.Boxes()[0]->text(), Q("神曲下载完成"));
  gui.Boxes()[0]->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(gui.WaitIdle());
  std::set<fs::path> present;
  for (const auto& e : fs::directory_iterator(s.folder / "videos"))
    present.insert(e.path().filename());
  // Besides the video, the folder holds the ".quorrin-index" file the download writes.
  EXPECT_EQ(present, (std::set<fs::path>{".quorrin-index", "体面.mp4"}));

  // Several selected rows download as one job, with one summary.
  fs::remove_all(s.folder / "videos");
  gui.List()->clearSelection();
  gui.List()->topLevelItem(0)->setSelected(true);
  gui.List()->topLevelItem(2)->setSelected(true);
  gui.Menu("下载选中神曲");
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 1; }));
  EXPECT_EQ(gui.Boxes()[0]->text(), Q("所有神曲下载完成"));
  gui.Boxes()[0]->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(gui.WaitIdle());
  present.clear();
  for (const auto& e : fs::directory_iterator(s.folder / "videos"))
    present.insert(e.path().filename());
  EXPECT_EQ(present, (std::set<fs::path>{".quorrin-index", "光年之外.mp4", "体面.mp4"}));
}

// Titles that code page 936 cannot hold reach the list, the status line and
// the files whole.
TEST(WindowJobs, KoreanAndEmojiTitlesInTheListAndTheFiles) {
  SiteGui s;
  Gui& gui = s.gui;
  const std::pair<const char*, const char*> works[] = {
      {"2001", "사랑해요"}, {"2002", "🎵小苹果🎵"}, {"2003", "❤ 체면 ★"}};
  const char* titles[] = {"光年之外", "说散就散", "体面"};
  for (int k = 0; k < 3; ++k) {
    const std::string id = works[k].first;
    std::string page = test::ReadFixture("site/play/id_" + id + ".html");
    // Every occurrence of the fixture's title is replaced, not just the first one.
    for (size_t at = page.find(titles[k]); at != std::string::npos; at = page.find(titles[k]))
      page.replace(at, std::string(titles[k]).size(), works[k].second);
    const std::string from = "http://v.fixture.test/shenqu/";
    page.replace(page.find(from), from.size(), s.server.Url("/v/").value);
    s.server.Serve("/play/id_" + id + ".html", page);
    s.server.Serve("/v/" + id + ".mp4", "video " + id);
  }
  gui.Click("按钮4");
  ASSERT_TRUE(gui.WaitIdle());
  ASSERT_EQ(gui.List()->topLevelItemCount(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(gui.List()->topLevelItem(k)->text(1), Q(works[k].second));
  }
  gui.List()->setCurrentItem(gui.List()->topLevelItem(1));
  gui.Menu("下载选中神曲");
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 1; }));
  gui.Boxes()[0]->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(gui.WaitIdle());
  // A u8 path, so the name is read as UTF-8 whatever the narrow encoding is.
  EXPECT_TRUE(fs::exists(s.folder / "videos" / fs::path(u8"🎵小苹果🎵.mp4")));
  gui.Click("按钮8");
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 1; }));
  gui.Boxes()[0]->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(gui.WaitIdle());
  for (const auto& [id, title] : works) {
    // Read in binary mode, so the bytes are compared exactly.
    std::ifstream in(s.folder / "videos" / fs::path(std::string(title) + ".mp4"), std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, std::string("video ") + id) << title;
  }
}

TEST(WindowJobs, AChosenFolderOutsideCodePage936IsUsedAsItIs) {
  SiteGui s;
  Gui& gui = s.gui;
  const QString chosen =
      QString::fromStdString((s.folder / "Työpöytä").string()) + Q("/바탕 화면 😀");
  fs::create_directory(s.folder / "Työpöytä");
  gui.chosen = chosen;
  gui.Click("按钮7");
  EXPECT_EQ(gui.Find<QLineEdit>("编辑框3")->text(), chosen);
  s.server.Serve("/v.mp4", "video bytes");
  gui.AppendRow();
  gui.SetCell(0, 1, test::L("神曲"));
  gui.SetCell(0, 3, s.server.Url("/v.mp4"));
  gui.Click("按钮8");
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 1; }));
  EXPECT_EQ(gui.Boxes()[0]->text(), Q("所有神曲下载完成"));
  gui.Boxes()[0]->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(gui.WaitIdle());
  std::ifstream in(fs::path(chosen.toStdString()) / "神曲.mp4", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "video bytes");
}

TEST(WindowJobs, OpenTheDownloadFolderFromTheMenu) {
  SiteGui s;
  Gui& gui = s.gui;
  gui.Menu("打开下载目录");  // not there yet: told, nothing created
  ASSERT_TRUE(test::ServeUntil([&] { return gui.Boxes().size() == 1; }));
  EXPECT_EQ(gui.Boxes()[0]->windowTitle(), Q("提示"));
  EXPECT_TRUE(gui.Boxes()[0]->text().startsWith(Q("下载目录不存在：")));
  gui.Boxes()[0]->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(gui.WaitIdle());
  EXPECT_FALSE(fs::exists(s.folder / "videos"));
  fs::create_directory(s.folder / "videos");
  gui.Menu("打开下载目录");
  // With the folder present, it is handed to the recorded openFolder, and no box appears.
  ASSERT_TRUE(test::ServeUntil([&] { return gui.folders.size() == 1; }));
  EXPECT_EQ(gui.folders[0].toStdString(), (s.folder / "videos").string());
  EXPECT_TRUE(gui.Boxes().empty());
}

TEST(WindowJobs, CloseDuringAStalledDownload) {
  SiteGui s;
  Gui& gui = s.gui;
  test::Reply stall;
  // The server takes this request and never completes the reply.
  stall.stall = true;
  s.server.Serve("/stall.mp4", stall);
  gui.AppendRow();
  gui.SetCell(0, 1, test::L("卡住"));
  gui.SetCell(0, 3, s.server.Url("/stall.mp4"));
  gui.Click("按钮8");
  // Closing waits until the request has reached the server, so the download is really under way.
  ASSERT_TRUE(test::ServeUntil([&] { return !s.server.Requests().empty(); }));
  const auto begin = std::chrono::steady_clock::now();
  gui.window->close();
  // Serves events while the jobs leave, for at most two seconds.
  ServeUntilJobsLeft(*gui.control, 2s);
  // Closing ends a download stalled mid-reply within two seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  EXPECT_EQ(RunningWorkers(*gui.control), 0);
  // The folder exists and holds nothing, not even a part file, after the stalled download ends.
  EXPECT_TRUE(fs::is_empty(s.folder / "videos"));
  EXPECT_TRUE(gui.Boxes().empty());
}

}  // namespace
}  // namespace quorrin
