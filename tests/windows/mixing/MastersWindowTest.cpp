// MastersWindowTest.cpp — the console, aux and bus masters windows: kinds, flags, default regions, the "Aux Mute" header toggle and remote flips.
#include "windows/mixing/AuxMastersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowLaunch.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvSetValueButtonWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "widgets/PageGroupView.h"
#include "windows/mixing/BusMastersWindow.h"
#include "windows/mixing/ConsoleMastersView.h"
#include "windows/mixing/ConsoleWindow.h"
#include "windows/mixing/InputMastersWindow.h"
#include "windows/mixing/MastersColumn.h"
#include "windows/mixing/MastersHeaderStrip.h"
#include "windows/mixing/OutputMastersWindow.h"
#include "windows/mixing/SystemLevelWindow.h"
#include "windows/mixing/VGroupsWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::ConfigOf;
using testkit::RecordingGateway;

ControlPointValue AuxConfig() { return ConfigOf({{kAux, 0, 3}}); }

ControlPointValue BusesConfig(int16_t last) { return ConfigOf({{kBus, 0, last}}); }

// The Display menu's entry for one region bit, as the user picks it.
QAction* RegionAction(MastersWindow& window, int bit) {
  for (QAction* a : window.menuBar()->actions()) {
    if (a->menu() == nullptr || a->text() != QStringLiteral("&Display")) continue;
    for (QAction* entry : a->menu()->actions()) {
      if (entry->data().isValid() && entry->data().toInt() == bit) return entry;
    }
  }
  return nullptr;
}

/// A masters window whose view flags leave out the page group controls.
class NoPageGroupMastersWindow : public MastersWindow {
 public:
  NoPageGroupMastersWindow(const Queue<String>& args, uint32_t permissionMask)
      : MastersWindow(kBus, args, permissionMask, 0x0040677B) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovwB"); }
};

class MastersWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-masters", "HOME"), 0);  // HOME comes back when the folder goes
  }
  template <class Window>
  std::unique_ptr<Window> Open(const Queue<String>& args = Queue<String>()) {
    auto window = std::make_unique<Window>(args, 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    return window;
  }
  // A bus window on the clock `now`, shown with buses 0 and 1 configured.
  std::unique_ptr<BusMastersWindow> ShowTwoBuses(uint64_t& now) {
    auto window = Open<BusMastersWindow>();
    window->SetClock([&now] { return now; });
    window->show();
    QCoreApplication::processEvents();
    window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), BusesConfig(1));
    QCoreApplication::processEvents();
    return window;
  }
  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(MastersWindowTest, WindowsFixKindFlagsTypeAndDefaultRegions) {
  struct Row {
    const char* name;
    std::unique_ptr<MastersWindow> window;
    uint32_t type;
    int16_t kind;
    uint32_t flags;
    uint32_t regions;
    bool display = true;
    bool pageGroup = false;
  };
  Row rows[] = {
      {"input masters", Open<InputMastersWindow>(), MakeTypeCode("ovw2"), kInput, 0xFFC9FFFF, 895, true, true},
      {"output masters", Open<OutputMastersWindow>(), MakeTypeCode("ovw3"), kOutput, 0xFFCBFFFF, 895, true, true},
      {"system level", Open<SystemLevelWindow>(), MakeTypeCode("ovwC"), kSystem, 0x10A, 895, false, false},
      {"vgroups", Open<VGroupsWindow>(), MakeTypeCode("ovwF"), kVGroup, 0x8717B, 895, true, true},
      {"aux masters", Open<AuxMastersWindow>(), MakeTypeCode("ovw4"), kAux, 0xFFCBFFFF, 0x8000037F},
      {"bus masters", Open<BusMastersWindow>(), MakeTypeCode("ovwB"), kBus, 0x0048677B, 895},
      {"console", Open<ConsoleWindow>(), MakeTypeCode("ovw@"), kInput, 0xFFFDFFFF, 0xF800077F},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    MastersWindow& window = *row.window;
    EXPECT_EQ(window.GetWindowType(), row.type);
    ASSERT_NE(window.GetView(), nullptr);
    EXPECT_EQ(window.GetView()->GetKind(), row.kind);
    EXPECT_EQ(window.GetView()->GetViewFlags(), row.flags);
    bool hasDisplay = false;
    for (QAction* a : window.menuBar()->actions()) hasDisplay |= a->text() == QStringLiteral("&Display");
    EXPECT_EQ(hasDisplay, row.display);
    if (row.pageGroup) EXPECT_NE(window.GetPageGroupView(), nullptr);
    // Strips page across, up to 32 at a time; a kind without rows has no vertical pager.
    window.show();
    QCoreApplication::processEvents();
    OrvPagerWidget* pager = window.GetView()->GetPagerWidget(false);
    if (row.kind == kSystem) {
      EXPECT_EQ(pager, nullptr);
    } else if (pager != nullptr) {
      EXPECT_EQ(pager->GetMaxVisibleCells(), 32u);
    } else {
      ADD_FAILURE() << "no horizontal pager";
    }
    if (row.type != MakeTypeCode("ovw@")) EXPECT_EQ(window.GetView()->GetPagerWidget(true), nullptr);
    window.hide();
    // A saved layout without regions: the window's defaults.
    MessageRef state = GetMessageFromPool(row.type);
    uint32_t mode = 0;
    ASSERT_EQ(window.RestoreState(*state, mode), 0);
    EXPECT_EQ(window.GetView()->GetVisibleRegions(), row.regions);
  }
}

TEST_F(MastersWindowTest, RemoteFlipIndexFlipsOrUnflipsEveryStrip) {
  auto window = Open<BusMastersWindow>();
  MastersView* view = window->GetView();
  view->SetFlipMode(3, 1);
  window->SetFlipIndex(0);
  EXPECT_EQ(view->GetDefaultFlipMode(), 1);
  EXPECT_EQ(view->GetNumFlipEntries(), 0u);
  window->SetFlipIndex(-1);
  EXPECT_EQ(view->GetDefaultFlipMode(), 0);
}

TEST_F(MastersWindowTest, HeaderAuxMuteToggleMutesEveryAux) {
  RecordingGateway gateway;
  gateway.SetKnownValue(FrameConfigAddress(), AuxConfig());
  AuxMastersView view(&gateway, &gateway, kAuxMastersViewFlags, kMastersKnownRegions);
  view.resize(900, 700);
  MessageRef defaults = GetMessageFromPool(0);
  view.RestoreState(*defaults);
  view.show();
  QCoreApplication::processEvents();
  ASSERT_NE(view.GetHeader(), nullptr);
  ASSERT_NE(view.GetColumn(0), nullptr);
  ASSERT_NE(view.GetColumn(0)->FindCell("eq"), nullptr);  // the strips' row the toggle sits beside
  view.GetHeader()->DoLabelUpdates();
  auto* mute = qobject_cast<OrvToggleButtonWidget*>(view.GetHeader()->GetHeaderCell(QStringLiteral("eq")));
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->text(), QStringLiteral("Aux Mute"));
  EXPECT_EQ(mute->GetSubscribedAddress(), ControlPointAddress(kSystem, kAux, kMute));
  gateway.calls.clear();
  mute->click();
  auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], ControlPointAddress(kSystem, kAux, kMute));
  EXPECT_EQ(sets[0].values[0], ControlPointValue(true));
  EXPECT_EQ(mute->palette().color(QPalette::Active, QPalette::Button), QColor(Qt::red));
}

TEST_F(MastersWindowTest, ConsoleFlipIndexPicksAnAuxAndBelowZeroOnlyUnflips) {
  auto window = Open<ConsoleWindow>();
  auto* view = static_cast<ConsoleMastersView*>(window->GetView());
  window->SetFlipIndex(1);  // no aux types known: a single aux on the faders
  EXPECT_EQ(view->GetFlipAuxEntry(0), 1);
  EXPECT_EQ(view->GetDefaultFlipMode(), 1);
  window->SetFlipIndex(-1);
  EXPECT_EQ(view->GetDefaultFlipMode(), 0);
  EXPECT_EQ(view->GetFlipAuxEntry(0), 1);  // kept, and saved with the state
  MessageRef state = GetMessageFromPool(MakeTypeCode("ovw@"));
  ASSERT_EQ(window->SaveState(*state), 0);
  int16_t saved = -9;
  ASSERT_EQ(state->ReadInt16("cmv_fi", 0, saved), 0);
  EXPECT_EQ(saved, 1);
}

TEST_F(MastersWindowTest, ConsoleRowIndexPagesTheAuxesAlsoBeforeTheConfiguration) {
  auto window = Open<ConsoleWindow>();
  auto* view = static_cast<ConsoleMastersView*>(window->GetView());
  window->show();  // the view makes its pagers when first shown
  QCoreApplication::processEvents();
  ASSERT_NE(view->GetSecondaryPager(), nullptr);
  // Auxes 2..9: the host names an aux, the pager shows it first.
  const ControlPointValue config = ConfigOf({{kInput, 0, 3}, {kAux, 2, 9}});

  window->SetSecondaryPageIndex(5);  // no configuration yet: held
  view->ControlPointValueUpdated(FrameConfigAddress(), config);
  EXPECT_EQ(view->GetSecondaryPager()->GetFirstVisibleCellIndex(), 3);

  window->SetSecondaryPageIndex(8);
  EXPECT_EQ(view->GetSecondaryPager()->GetFirstVisibleCellIndex(), 6);
}

TEST_F(MastersWindowTest, WindowTakesItsStripsSizeOnlyDuringTheFirstSecond) {
  auto window = Open<BusMastersWindow>();
  uint64_t now = 5'000'000;
  window->SetClock([&now] { return now; });
  window->resize(300, 300);
  window->show();
  QCoreApplication::processEvents();
  MastersView* view = window->GetView();
  const auto buses = BusesConfig;
  EXPECT_EQ(window->maximumWidth(), QWIDGETSIZE_MAX);  // no configuration: no cap

  view->ControlPointValueUpdated(FrameConfigAddress(), buses(1));
  QCoreApplication::processEvents();
  window->DoInitialResize();
  const QSize first = window->maximumSize();
  ASSERT_LT(first.width(), QWIDGETSIZE_MAX);
  EXPECT_GE(first.width(), view->maximumWidth());
  EXPECT_GT(first.height(), view->maximumHeight());  // the menu bar at least
  EXPECT_EQ(window->size(), first);

  // A second later a fit only caps: a smaller window keeps its size.
  now += 2'000'000;
  window->resize(first.width(), first.height() - 20);
  window->FitWindowToContents();
  EXPECT_EQ(window->maximumSize(), first);
  EXPECT_EQ(window->size(), QSize(first.width(), first.height() - 20));

  // A view without configuration releases the cap.
  view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue());
  window->FitWindowToContents();
  EXPECT_EQ(window->maximumWidth(), QWIDGETSIZE_MAX);
}

// Auxes added long after the first fit, while the window shows all of its rows: it grows to
// show them and the level, wait and fade rows below them. A window the operator made
// smaller keeps its size.
TEST_F(MastersWindowTest, WindowShowingAllItsRowsGrowsWhenAuxesAreAdded) {
  struct Row {
    const char* name;
    ControlPointValue before;
    int shrunkBy;  // pixels the operator takes off the fitted height
    bool grows;
  };
  const Row rows[] = {
      {"TwoAuxesBecomeFour", ConfigOf({{kInput, 0, 7}, {kAux, 0, 1}}), 0, true},
      {"NoAuxesBecomeFour", ConfigOf({{kInput, 0, 7}}), 0, true},
      {"ShrunkWindowKeepsItsSize", ConfigOf({{kInput, 0, 7}, {kAux, 0, 1}}), 40, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto window = Open<ConsoleWindow>();
    uint64_t now = 5'000'000;
    window->SetClock([&now] { return now; });
    // Aux sends and the level row with its wait and fade: short strips, so that the whole
    // window fits the offscreen screen.
    window->GetView()->SetVisibleRegions((1u << 31) | (1u << 8) | (1u << 3));
    window->show();
    QCoreApplication::processEvents();
    window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), row.before);
    ASSERT_TRUE(msgkit_test::WaitForGui(
        [&] { return window->maximumHeight() < QWIDGETSIZE_MAX && window->size() == window->maximumSize(); }, 5000))
        << window->width() << "x" << window->height();
    now += 3'000'000;  // past the first second of fitting
    if (row.shrunkBy > 0) window->resize(window->width(), window->height() - row.shrunkBy);
    QCoreApplication::processEvents();
    const QSize was = window->size();
    const int capWas = window->maximumHeight();

    window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kInput, 0, 7}, {kAux, 0, 3}}));
    OrvPagerWidget* auxes = window->GetView()->GetPagerWidget(true);
    ASSERT_NE(auxes, nullptr);
    auxes->SetNumVisibleCells(4);  // all four, as the aux pager's "+" shows them
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window->maximumHeight() > capWas; }, 5000));
    for (int i = 0; i < 5; i++) QCoreApplication::processEvents();
    if (row.grows) {
      EXPECT_EQ(window->height(), window->maximumHeight()) << "was " << was.height();
    } else {
      EXPECT_EQ(window->size(), was);
    }
  }
}

// A window narrower than its menus widens just enough to show them all (the system level's
// one column); a window whose strips are wider than its menus keeps the strips' width.
TEST_F(MastersWindowTest, FittedWindowWidensOnlyWhenItsMenusWouldNotShow) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<MastersWindow>()> open;
    ControlPointValue config;
    int visibleStrips;  // 0: as the window opens
    bool widened;
  };
  const Case cases[] = {
      {"system level", [this] { return std::unique_ptr<MastersWindow>(Open<SystemLevelWindow>()); },
       ConfigOf({{kSystem, 0, 0}}), 0, true},
      {"one bus", [this] { return std::unique_ptr<MastersWindow>(Open<BusMastersWindow>()); }, BusesConfig(0), 0, true},
      {"four auxes", [this] { return std::unique_ptr<MastersWindow>(Open<AuxMastersWindow>()); }, AuxConfig(), 0, true},
      {"eight inputs shown", [this] { return std::unique_ptr<MastersWindow>(Open<InputMastersWindow>()); },
       ConfigOf({{kInput, 0, 7}}), 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MastersWindow> window = c.open();
    uint64_t now = 5'000'000;
    window->SetClock([&now] { return now; });
    window->show();
    QCoreApplication::processEvents();
    window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), c.config);
    if (c.visibleStrips > 0) {
      OrvPagerWidget* pager = window->GetView()->GetPagerWidget(false);
      ASSERT_NE(pager, nullptr);
      pager->SetNumVisibleCells(c.visibleStrips);
    }
    QCoreApplication::processEvents();
    window->DoInitialResize();
    QCoreApplication::processEvents();
    // The width of what the window holds: its strips, and the page group controls when shown.
    int contents = window->GetViewMaximumSize().width();
    if (const PageGroupView* group = window->GetPageGroupView(); group != nullptr && !group->isHidden()) {
      contents = std::max(contents, group->minimumSizeHint().width());
    }
    if (const QLayout* client = window->centralWidget()->layout(); client != nullptr) {
      contents += client->contentsMargins().left() + client->contentsMargins().right();
    }
    QMenuBar* bar = window->menuBar();
    const int menus = bar->actionGeometry(bar->actions().constLast()).right() + 1;
    const QToolButton* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    EXPECT_TRUE(extension == nullptr || extension->isHidden()) << window->width() << " px";
    EXPECT_EQ(menus > contents, c.widened) << "menus " << menus << " px, contents " << contents << " px";
    EXPECT_EQ(window->width(), std::max(contents, menus));  // not a pixel more than either needs
  }
}

// The view's first size change comes before the configuration; the configuration, seconds
// later, still sizes the window to all its strips.
TEST_F(MastersWindowTest, WindowTakesItsStripsSizeWhenTheConfigurationComesLate) {
  auto window = Open<BusMastersWindow>();
  uint64_t now = 5'000'000;
  window->SetClock([&now] { return now; });
  window->resize(100, 100);
  window->show();
  QCoreApplication::processEvents();
  window->DoInitialResizeIfNecessary();  // the view's first size change, with no configuration
  QCoreApplication::processEvents();
  const QSize before = window->size();

  now += 3'000'000;
  window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), BusesConfig(7));
  // All its strips, as far as the screen holds them (seven bus strips need more height
  // than the 800 px offscreen screen has).
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const auto fitted = [&] {
    const QSize room = area.size() - (window->frameGeometry().size() - window->size());
    return window->size() == window->maximumSize().boundedTo(room);
  };
  ASSERT_TRUE(msgkit_test::WaitForGui(fitted, 5000)) << window->size().width() << "x" << window->size().height();
  EXPECT_GT(window->height(), before.height());  // grown to the strips' height
  EXPECT_TRUE(area.contains(window->frameGeometry()));
}

// A layout opened again: the window restored from a fitted window's state gets back that
// size once its strips arrive, pagers included (at the one-strip size they decide the width).
TEST_F(MastersWindowTest, RestoredWindowKeepsTheFittedSizeItWasSavedWith) {
  const ControlPointValue config = ConfigOf({{kInput, 0, 7}, {kAux, 0, 3}});
  auto fitted = Open<ConsoleWindow>();
  fitted->show();
  QCoreApplication::processEvents();
  fitted->GetView()->ControlPointValueUpdated(FrameConfigAddress(), config);
  OrvPagerWidget* pager = fitted->GetView()->GetPagerWidget(false);
  ASSERT_NE(pager, nullptr);
  pager->SetNumVisibleCells(1);  // the window narrows to one strip
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return fitted->size() == fitted->maximumSize(); }, 5000))
      << fitted->size().width() << "x" << fitted->size().height();
  MessageRef state = GetMessageFromPool(MakeTypeCode("ovw@"));
  ASSERT_EQ(fitted->SaveState(*state), 0);
  const QSize saved = fitted->size();

  auto restored = Open<ConsoleWindow>();
  uint32_t mode = 0;
  ASSERT_EQ(restored->RestoreState(*state, mode), 0);
  restored->show();
  QCoreApplication::processEvents();
  restored->GetView()->ControlPointValueUpdated(FrameConfigAddress(), config);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return restored->maximumSize() == fitted->maximumSize(); }, 5000))
      << restored->maximumWidth() << " wide at most, saved " << fitted->maximumWidth();
  QCoreApplication::processEvents();
  EXPECT_EQ(restored->size(), saved);
}

// The first fit sizes the window to its strips within the screen: opened near the
// screen's corner, it moves in.
TEST_F(MastersWindowTest, FirstFitKeepsTheWindowOnItsScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  auto window = Open<ConsoleWindow>();
  window->move(area.right() - 100, area.bottom() - 100);
  window->show();
  QCoreApplication::processEvents();
  window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kInput, 0, 31}, {kAux, 0, 3}}));
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window->maximumWidth() < QWIDGETSIZE_MAX && window->width() > 200; }, 5000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(area.contains(window->frameGeometry()))
      << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width()
      << "x" << window->frameGeometry().height() << " on " << area.width() << "x" << area.height();
}

// A window opened minimised (a layout, a scheme switch) is neither capped nor resized while
// minimised: a window manager would show it again. Shown, it takes its strips' size, even
// seconds after its strips arrived.
TEST_F(MastersWindowTest, AMinimisedWindowFitsWhenShownAgain) {
  auto window = Open<BusMastersWindow>();
  uint64_t now = 5'000'000;
  window->SetClock([&now] { return now; });
  window->resize(300, 300);
  window->showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->isMinimized());
  window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), BusesConfig(1));
  for (int i = 0; i < 5; i++) QCoreApplication::processEvents();
  window->FitWindowToContents();
  EXPECT_TRUE(window->isMinimized());
  EXPECT_EQ(window->size(), QSize(300, 300));
  EXPECT_EQ(window->maximumWidth(), QWIDGETSIZE_MAX);

  now += 3'000'000;
  window->showNormal();
  ASSERT_TRUE(msgkit_test::WaitForGui(
      [&] { return window->maximumWidth() < QWIDGETSIZE_MAX && window->size() == window->maximumSize(); }, 5000))
      << window->size().width() << "x" << window->size().height() << ", at most " << window->maximumWidth() << "x"
      << window->maximumHeight();
}

// The console's header: the aux rows' labels sit beside the aux-send cells, and no label
// lies over another (the foot's captions were hidden under the aux labels), at the default
// font and at 8 and 14 pixels.
TEST_F(MastersWindowTest, ConsoleHeaderLabelsDoNotOverlapAtAnyFontSize) {
  const QFont before = QApplication::font();
  for (const int pixels : {0, 8, 14}) {
    SCOPED_TRACE(pixels);
    QFont font = before;
    if (pixels > 0) font.setPixelSize(pixels);
    QApplication::setFont(font);
    auto window = Open<ConsoleWindow>();
    window->show();
    QCoreApplication::processEvents();
    MastersView* view = window->GetView();
    view->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kInput, 0, 7}, {kAux, 0, 3}}));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    MastersHeaderStrip* header = view->GetHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_GE(header->GetNumCells(), 1u);  // a row label per aux shown
    std::vector<std::pair<QString, QRect>> labels;
    for (uint32_t i = 0; i < header->GetNumCells(); ++i) {
      QWidget* row = header->GetCell(i);
      labels.emplace_back(QStringLiteral("aux row %1").arg(i + 1), QRect(row->mapTo(header, QPoint(0, 0)), row->size()));
    }
    for (const char* key : {"level", "level_wait", "level_fade", "pan", "pan_wait", "pan_fade", "loop", "pfl1"}) {
      QWidget* cell = header->GetHeaderCell(QString::fromLatin1(key));
      if (cell == nullptr || !cell->isVisibleTo(header)) continue;
      labels.emplace_back(QString::fromLatin1(key), QRect(cell->mapTo(header, QPoint(0, 0)), cell->size()));
    }
    ASSERT_GT(labels.size(), 6u);
    for (size_t a = 0; a < labels.size(); ++a) {
      for (size_t b = a + 1; b < labels.size(); ++b) {
        EXPECT_FALSE(labels[a].second.intersects(labels[b].second))
            << labels[a].first.toStdString() << " over " << labels[b].first.toStdString();
      }
    }
  }
  QApplication::setFont(before);
}

// The header's blue "Loopback" caption is readable (4.5:1) on the window in both schemes.
TEST_F(MastersWindowTest, LoopbackCaptionIsReadableInBothSchemes) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyColorScheme(dark);
    auto window = Open<ConsoleWindow>();
    window->show();
    QCoreApplication::processEvents();
    window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kInput, 0, 1}, {kAux, 0, 3}}));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QWidget* loop = window->GetView()->GetHeader()->GetHeaderCell(QStringLiteral("loop"));
    ASSERT_NE(loop, nullptr);
    const double text = luminance(loop->palette().color(QPalette::Active, QPalette::WindowText));
    const double back = luminance(loop->palette().color(QPalette::Active, QPalette::Window));
    EXPECT_GE((std::max(text, back) + 0.05) / (std::min(text, back) + 0.05), 4.5);
  }
  ApplyColorScheme(false);
}

TEST_F(MastersWindowTest, PageGroupControlsFollowRegionSevenAndTravelInTheWindowState) {
  auto window = Open<BusMastersWindow>();
  PageGroupView* group = window->GetPageGroupView();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isHidden());  // the default regions leave bit 7 off
  QAction* show = RegionAction(*window, 7);
  ASSERT_NE(show, nullptr);
  show->trigger();
  EXPECT_FALSE(group->isHidden());

  group->GetModeBox()->setCurrentIndex(PageGroupView::kSlave);
  group->GetGroupBox()->setValue(5);
  MessageRef state = GetMessageFromPool(MakeTypeCode("ovwB"));
  ASSERT_EQ(window->SaveState(*state), 0);
  MessageRef saved;
  ASSERT_EQ(state->ReadMessage("mw_pg", saved), 0);
  int32_t savedGroup = 0;
  int32_t savedMode = -1;
  ASSERT_EQ(saved->ReadInt32("pgv_pgi", savedGroup), 0);
  ASSERT_EQ(saved->ReadInt32("pgv_mod", savedMode), 0);
  EXPECT_EQ(savedGroup, 5);
  EXPECT_EQ(savedMode, PageGroupView::kSlave);

  struct Row {
    const char* name;
    bool keepGroup;
    int32_t group;
    int32_t mode;
    bool shown;
  };
  const Row rows[] = {
      {"the saved state", true, 5, PageGroupView::kSlave, true},
      {"a state without page group and regions", false, 1, PageGroupView::kDisabled, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto other = Open<BusMastersWindow>();
    MessageRef restore = GetMessageFromPool(MakeTypeCode("ovwB"));
    if (row.keepGroup) restore = state;
    uint32_t mode = 0;
    ASSERT_EQ(other->RestoreState(*restore, mode), 0);
    EXPECT_EQ(other->GetPageGroupView()->GetGroup() + 1, row.group);
    EXPECT_EQ(other->GetPageGroupView()->GetMode(), row.mode);
    EXPECT_EQ(!other->GetPageGroupView()->isHidden(), row.shown);
  }

  auto plain = Open<NoPageGroupMastersWindow>();
  EXPECT_EQ(plain->GetPageGroupView(), nullptr);
  MessageRef plainState = GetMessageFromPool(MakeTypeCode("ovwB"));
  ASSERT_EQ(plain->SaveState(*plainState), 0);
  EXPECT_NE(plainState->ReadMessage("mw_pg", saved), 0);
}

TEST_F(MastersWindowTest, PageGroupPagesTheStripsAndFollowsTheUsersPaging) {
  auto window = Open<BusMastersWindow>();
  window->show();
  QCoreApplication::processEvents();
  MastersView* view = window->GetView();
  view->ControlPointValueUpdated(FrameConfigAddress(), BusesConfig(31));
  QCoreApplication::processEvents();
  ASSERT_NE(view->GetPrimaryPager(), nullptr);
  PageGroupView* group = window->GetPageGroupView();
  ASSERT_NE(group, nullptr);

  // Slave: group 1's axis 0 at page 2 of 4 strips shows bus 8 first.
  group->GetModeBox()->setCurrentIndex(PageGroupView::kSlave);
  group->PageGroupIndexChangedByUser();
  group->ControlPointValueUpdated(ControlPointAddress(kPageGroup, kSize, 0, 0), ControlPointValue(int32_t(4)));
  group->ControlPointValueUpdated(ControlPointAddress(kPageGroup, kPosition, 0, 0), ControlPointValue(int32_t(2)));
  group->ControlPointValueUpdatesDone();
  EXPECT_EQ(view->GetPrimaryFirstVisibleIndex(), 8);

  // Master: the user's paging moves the group's position.
  group->GetModeBox()->setCurrentIndex(PageGroupView::kMaster);
  Q_EMIT view->UserChangedFirstPrimaryVisibleIndex(13);
  EXPECT_EQ(group->GetPosition(0), 3);
}

TEST_F(MastersWindowTest, ShownPageGroupControlsAddTheirHeightToTheWindowCap) {
  uint64_t now = 5'000'000;
  auto window = ShowTwoBuses(now);
  window->DoInitialResize();
  const QSize without = window->maximumSize();
  ASSERT_LT(without.height(), QWIDGETSIZE_MAX);

  QAction* show = RegionAction(*window, 7);
  ASSERT_NE(show, nullptr);
  show->trigger();
  window->FitWindowToContents();
  const QSize with = window->maximumSize();
  EXPECT_GE(with.height(), without.height() + window->GetPageGroupView()->sizeHint().height());
  EXPECT_GE(with.width(), window->GetPageGroupView()->minimumSizeHint().width());
}

// One input with four auxes: the fitted window shows the whole strip and header, with
// room for the view's pagers, and no caption or master button narrower than it asks.
TEST_F(MastersWindowTest, FittedConsoleShowsItsStripAndCaptionsUnclipped) {
  auto window = Open<ConsoleWindow>();
  MessageRef state = GetMessageFromPool(MakeTypeCode("ovw@"));
  uint32_t mode = 0;
  ASSERT_EQ(window->RestoreState(*state, mode), 0);  // the console's default regions: phantom power shown
  window->show();
  QCoreApplication::processEvents();
  MastersView* view = window->GetView();
  view->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kInput, 0, 0}, {kAux, 0, 3}}));
  QCoreApplication::processEvents();
  window->DoInitialResize();
  // Captions placed after the first fit widen the header; the fit follows within the second.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

  auto* area = view->findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << "strip clipped at the right";
  // The window stays within the screen: it takes the screen's height when its strip needs
  // more (the console is a few pixels taller than the 800 px offscreen screen), and then
  // only what the screen lacks scrolls.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const int room = screen.height() - (window->frameGeometry().height() - window->height());
  EXPECT_EQ(window->height(), std::min(window->maximumHeight(), room));
  EXPECT_TRUE(screen.contains(window->frameGeometry()));
  if (window->height() == window->maximumHeight()) {
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << "strip clipped at the bottom";
  } else {
    EXPECT_LE(area->verticalScrollBar()->maximum(), window->maximumHeight() - window->height());
  }
  MastersHeaderStrip* header = view->GetHeader();
  ASSERT_NE(header, nullptr);
  MastersColumn* example = view->GetColumn(0);
  ASSERT_NE(example, nullptr);
  int captions = 0;
  // The console header holds two select buttons above its captions, more than the
  // strip holds above its cells: the top caption must still start level with its cell.
  for (const char* name : {"phantom", "anascale", "trimarea", "level", "buttons", "pfl1"}) {
    SCOPED_TRACE(name);
    QWidget* cell = header->GetHeaderCell(QString::fromLatin1(name));
    ASSERT_NE(cell, nullptr);
    EXPECT_GE(cell->width(), cell->sizeHint().width());
    EXPECT_GE(cell->y(), 0) << "cut at the top of the label area";
    EXPECT_EQ(cell->mapTo(view, QPoint(0, 0)).y(), example->FindCell(name)->mapTo(view, QPoint(0, 0)).y());
    ++captions;
  }
  EXPECT_EQ(captions, 6);
}
TEST_F(MastersWindowTest, FitLeavesFullScreenAndTakesTheStripsSize) {
  uint64_t now = 5'000'000;
  auto window = ShowTwoBuses(now);
  window->SetWindowMode(kWindowModeFullScreen);
  if ((GetWindowStateBits(*window) & kWindowModeFullScreen) == 0) {
    GTEST_SKIP() << "this platform does not enter full screen";
  }

  window->DoInitialResize();
  QCoreApplication::processEvents();
  EXPECT_EQ(GetWindowStateBits(*window) & kWindowModeFullScreen, 0u);
  const QSize fitted = window->maximumSize();
  ASSERT_LT(fitted.width(), QWIDGETSIZE_MAX);
  EXPECT_EQ(window->size(), fitted);  // not the screen's size it had

  // Later fits only cap, but a window leaving full screen still ends within the cap.
  now += 2'000'000;
  window->SetWindowMode(kWindowModeFullScreen);
  window->FitWindowToContents();
  QCoreApplication::processEvents();
  EXPECT_EQ(GetWindowStateBits(*window) & kWindowModeFullScreen, 0u);
  EXPECT_LE(window->width(), fitted.width());
  EXPECT_LE(window->height(), fitted.height());
}

}  // namespace
}  // namespace msgkit


namespace msgkit {
namespace {

TEST_F(MastersWindowTest, VGroupsHeaderListenCellHoldsClearAboveHold) {
  RecordingGateway gateway;
  gateway.SetKnownValue(FrameConfigAddress(), ConfigOf({{kVGroup, 0, 3}}));
  gateway.SetKnownValue(ControlPointAddress(kMaster, kVGroup, kListen, kEnable), ControlPointValue(true));
  gateway.SetKnownValue(ControlPointAddress(kVGroup, kListen, kHold), ControlPointValue(false));
  VGroupsMastersView view(&gateway, &gateway, kVGroupsViewFlags, kMastersKnownRegions);
  view.resize(900, 800);
  MessageRef defaults = GetMessageFromPool(0);
  view.RestoreState(*defaults);
  view.show();
  QCoreApplication::processEvents();
  ASSERT_NE(view.GetHeader(), nullptr);
  ASSERT_NE(view.GetColumn(0), nullptr);
  view.GetHeader()->DoLabelUpdates();
  QWidget* cell = view.GetHeader()->GetHeaderCell(QStringLiteral("pfl1"));
  ASSERT_NE(cell, nullptr);
  auto* clear = cell->findChild<OrvSetValueButtonWidget*>(QStringLiteral("pfl1"));
  auto* hold = cell->findChild<OrvToggleButtonWidget*>(QStringLiteral("hold"));
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(hold, nullptr);
  EXPECT_EQ(clear->text(), QStringLiteral("CLEAR"));
  EXPECT_EQ(hold->text(), QStringLiteral("HOLD"));
  EXPECT_LT(clear->geometry().bottom(), hold->geometry().top());
  // Taller than the strips' one listen button: neither button is squeezed.
  EXPECT_GE(cell->height(), cell->sizeHint().height());

  gateway.calls.clear();
  clear->click();
  hold->click();
  auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].addresses[0], ControlPointAddress(kMaster, kVGroup, kListen, kEnable));
  EXPECT_EQ(sets[0].values[0], ControlPointValue(false));
  EXPECT_EQ(sets[1].addresses[0], ControlPointAddress(kVGroup, kListen, kHold));
  EXPECT_EQ(sets[1].values[0], ControlPointValue(true));

  // The example's listen cell hidden: the whole CLEAR and HOLD cell goes.
  view.GetColumn(0)->ShowCell("pfl1", false);
  view.GetHeader()->DoLabelUpdates();
  EXPECT_TRUE(cell->isHidden());
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

// What each EQ window opened for a masters window received first.
struct EqOpened {
  uint32_t type;
  int32_t eqIdx;
};
std::vector<EqOpened>& EqOpenedWindows() {
  static std::vector<EqOpened> opened;
  return opened;
}
// The test's connection pool, which the EQ windows' connections share.
OrvMessageTransceiverThreadPool*& EqWindowsPool() {
  static OrvMessageTransceiverThreadPool* pool = nullptr;
  return pool;
}
std::vector<QPointer<QWidget>>& EqMadeWindows() {
  static std::vector<QPointer<QWidget>> made;
  return made;
}

// Stands in for the EQ windows: records the "EqW0" it is opened with.
class EqPlaceholderWindow : public OrvStandardWindow {
 public:
  EqPlaceholderWindow(const Queue<String>& args, uint32_t type, uint32_t permissionMask)
      : OrvStandardWindow(args, permissionMask), type_(type) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return type_; }
  void MessageReceivedFromHost(const MessageRef& message) override {
    if (message && message->what == MakeTypeCode("EqW0")) {
      int32_t index = -99;
      (void)message->ReadInt32("eqIdx", index);  // -99 stays when it is missing
      EqOpenedWindows().push_back({type_, index});
    }
    OrvStandardWindow::MessageReceivedFromHost(message);
  }

 private:
  uint32_t type_;
};

OrvWindow* EqPlaceholderFactory(const Queue<String>& args, uint32_t type, uint32_t permissionMask) {
  auto* window = new EqPlaceholderWindow(args, type, permissionMask);  // deleted by the test
  window->SetHostDaemonPort(1);
  window->SetConnectionMaster(EqWindowsPool());
  EqMadeWindows().emplace_back(window);
  return window;
}

TEST_F(MastersWindowTest, EqButtonOpensTheKindsEqWindowOnItsChannel) {
  SetWindowFactory(&EqPlaceholderFactory);
  EqWindowsPool() = &pool_;
  Queue<String> args;  // a window opens others only with a program name
  ASSERT_EQ(args.AppendItem(String("sonavo")), 0);
  struct Row {
    const char* name;
    std::unique_ptr<MastersWindow> window;
    int16_t channel;
    uint32_t type;  // 0: nothing opens
  };
  Row rows[] = {
      {"input", Open<InputMastersWindow>(args), 3, MakeTypeCode("ovw5")},
      {"output", Open<OutputMastersWindow>(args), 5, MakeTypeCode("ovw6")},
      {"aux", Open<AuxMastersWindow>(args), 1, MakeTypeCode("ovw7")},
      {"bus has no EQ window", Open<BusMastersWindow>(args), 2, 0},
      {"channel with bit 15", Open<InputMastersWindow>(args), int16_t(0x8003), 0},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    EqOpenedWindows().clear();
    row.window->LaunchEQWindow(row.channel);
    if (row.type != 0) {
      ASSERT_TRUE(msgkit_test::WaitUntilTrue([] { return !EqOpenedWindows().empty(); }));
      EXPECT_EQ(EqOpenedWindows()[0].type, row.type);
      EXPECT_EQ(EqOpenedWindows()[0].eqIdx, row.channel);
    } else {
      QCoreApplication::processEvents();
      EXPECT_TRUE(EqOpenedWindows().empty());
    }
  }
  SetWindowFactory(nullptr);
  for (QPointer<QWidget>& window : EqMadeWindows()) delete window.data();
  EqMadeWindows().clear();
  EqWindowsPool() = nullptr;
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

TEST_F(MastersWindowTest, ControlFClicksTheMasterFlipUnlessAMenuIsOpen) {
  uint64_t now = 0;
  auto window = ShowTwoBuses(now);
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window.get())) GTEST_SKIP() << "the platform does not activate windows";
  ASSERT_NE(window->GetView()->GetHeader(), nullptr);
  window->GetView()->GetHeader()->DoLabelUpdates();
  ASSERT_NE(window->GetView()->GetHeader()->GetFlipButton(), nullptr);
  QKeyEvent controlF(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier);

  // A menu of the window is open: the key is the menu's.
  QMenu* display = nullptr;
  for (QAction* a : window->menuBar()->actions()) {
    if (a->text() == QStringLiteral("&Display")) display = a->menu();
  }
  ASSERT_NE(display, nullptr);
  display->popup(window->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([] { return QApplication::activePopupWidget() != nullptr; }));
  EXPECT_FALSE(window->HandleApplicationEvent(window.get(), &controlF));
  display->close();
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_EQ(window->GetView()->GetDefaultFlipMode(), 0);

  // No menu open: the master flip button is clicked and every strip flips.
  EXPECT_TRUE(window->HandleApplicationEvent(window.get(), &controlF));
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&window] { return window->GetView()->GetDefaultFlipMode() == 1; }));
}

// The console header's two flip rows (an aux select button and the flipped aux's name)
// span the header: placed at the width of the strips' EQ button beside them, both rows
// were squeezed to a few pixels, their buttons too narrow to see or press.
TEST_F(MastersWindowTest, ConsoleFlipRowsSpanTheHeader) {
  auto window = Open<ConsoleWindow>();
  window->show();
  QCoreApplication::processEvents();
  MastersView* view = window->GetView();
  view->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kInput, 0, 7}, {kAux, 0, 3}}));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QWidget* rows = view->GetHeader()->GetHeaderCell(QStringLiteral("eq"));
  ASSERT_NE(rows, nullptr);
  ASSERT_TRUE(rows->isVisibleTo(view->GetHeader()));
  ASSERT_NE(rows->parentWidget(), nullptr);
  EXPECT_EQ(rows->width(), rows->parentWidget()->width());
  const QList<QWidget*> selects = rows->findChildren<QWidget*>(QStringLiteral("sel"));
  ASSERT_EQ(selects.size(), 2);
  for (QWidget* select : selects) EXPECT_GE(select->width(), select->minimumSizeHint().width());
}

}  // namespace
}  // namespace msgkit
