// ZebConfigWindowTest.cpp — the configuration window: a restored configuration's frame list and
// pages, the clamped global counts, ticking that keeps a frame's cards, and the contents-changed flag.
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvComboBox.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/frame/ZebLoadIndicator.h"
#include "windows/frame/ZebLoadPanel.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

class ZebConfigWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-configwin", "HOME"), 0);  // HOME comes back when the folder goes
  }
  std::unique_ptr<ZebConfigWindow> Open() {
    auto window = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    return window;
  }
  static bool RunEventsUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }
  static void Tick(ZebConfigWindow& window, int32_t index, bool ticked) {
    window.GetFrameList()->item(index)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
  static std::vector<int32_t> CardTypes(const ZebConfigDisplay& page) {
    std::vector<int32_t> types;
    for (ZebSlot* slot : page.GetSlots()) {
      types.push_back(slot->GetCard() != nullptr ? slot->GetCard()->GetCardType() : -1);
    }
    return types;
  }
  // Frame 1 on the primary template and frame 3 empty, the extensions ticked, 64 buses.
  Message MakeConfig() {
    auto source = Open();
    Tick(*source, 0, true);
    Tick(*source, 2, true);
    Tick(*source, 32, true);
    auto* first = dynamic_cast<ZebFrame*>(source->GetFrameListItem(0)->GetPage());
    EXPECT_NE(first, nullptr);
    if (first != nullptr) first->ApplyTemplate(1);
    source->GetGlobalCountField(ZebGlobalCount::kBuses)->setText(QStringLiteral("64"));
    QCoreApplication::processEvents();
    Message config;
    EXPECT_EQ(source->SaveConfig(config, nullptr), 0);
    return config;
  }
  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(ZebConfigWindowTest, RestoredConfigurationShowsItsFramesPagesCountsAndLoads) {
  const Message config = MakeConfig();
  auto window = Open();
  EXPECT_EQ(window->GetWindowType(), MakeTypeCode("ovw>"));
  window->RestoreConfig(config, true);
  QListWidget* list = window->GetFrameList();
  ASSERT_EQ(list->count(), 33);
  for (int32_t index = 0; index < 33; ++index) {
    SCOPED_TRACE(index);
    const bool ticked = index == 0 || index == 2 || index == 32;
    EXPECT_EQ(list->item(index)->checkState() == Qt::Checked, ticked);
    ZebConfigDisplay* page = window->GetFrameListItem(index)->GetPage();
    ASSERT_EQ(page != nullptr, ticked);
    if (page != nullptr) {
      EXPECT_EQ(list->item(index)->text(), page->GetListTitle(true));
      EXPECT_GE(window->GetPageStack()->indexOf(page), 0);
    }
  }
  EXPECT_EQ(list->item(0)->text().toStdString(), "Frame 1 P");
  EXPECT_EQ(list->item(1)->text().toStdString(), "Frame 2");
  EXPECT_EQ(window->GetPages().size(), 3);
  auto* first = dynamic_cast<ZebFrame*>(window->GetFrameListItem(0)->GetPage());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->MatchTemplate(), 1);
  EXPECT_EQ(CardTypes(*first), (std::vector<int32_t>{30, 13, 13, 14, 15, 15, 16, 9, 23}));
  EXPECT_EQ(window->GetGlobalCountField(ZebGlobalCount::kBuses)->text().toStdString(), "64");
  EXPECT_EQ(window->GetGlobalCountField(ZebGlobalCount::kPlayers)->text().toStdString(), "1");

  // The frame's DSPs get bars with their summed loads once the refresh ran.
  ASSERT_TRUE(RunEventsUntil([&] { return !window->GetLoadPanel()->GetDSPBars().isEmpty(); }));
  ZebIndexSet* dsps = window->GetIndexSet(kIndexKindDSPIDs);
  ASSERT_NE(dsps, nullptr);
  EXPECT_EQ(window->GetLoadPanel()->GetDSPBars().size(), static_cast<qsizetype>(dsps->GetClaimedIndices().size()));
  EXPECT_EQ(window->GetIndexSet(kNumIndexKinds), nullptr);
  EXPECT_EQ(window->GetIndexKindName(3).toStdString(), "DSP IDs");
  EXPECT_EQ(window->GetIndexKindName(6).toStdString(), "???");

  // Saving again gives the same configuration.
  Message again;
  ASSERT_EQ(window->SaveConfig(again, nullptr), 0);
  EXPECT_TRUE(again == config);
}

// A restore opens on the line selected before, or on the first line when none was: its page
// is shown, or none when that line is unticked (it opened on an empty page area).
TEST_F(ZebConfigWindowTest, RestoreSelectsTheLineSelectedBeforeAndShowsItsPage) {
  const Message config = MakeConfig();  // frames 1 and 3 and the extensions ticked
  struct Row {
    const char* name;
    int32_t selectedBefore;  // -1 none
    int32_t selectedAfter;
    bool pageShown;
  };
  const Row rows[] = {{"NoneSelected", -1, 0, true}, {"TickedFrame", 2, 2, true}, {"UntickedFrame", 1, 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto window = Open();
    if (row.selectedBefore >= 0) window->GetFrameList()->item(row.selectedBefore)->setSelected(true);
    window->RestoreConfig(config, true);
    const QList<QListWidgetItem*> selected = window->GetFrameList()->selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(window->GetFrameList()->row(selected[0]), row.selectedAfter);
    EXPECT_EQ(!window->GetPageStack()->isHidden(), row.pageShown);
    if (row.pageShown) {
      EXPECT_EQ(window->GetPageStack()->currentWidget(), window->GetFrameListItem(row.selectedAfter)->GetPage());
    }
  }
}

// Calls `onAdded` for every child added to the object it filters.
class ChildAddedProbe : public QObject {
 public:
  explicit ChildAddedProbe(std::function<void()> onAdded) : onAdded_(std::move(onAdded)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) onAdded_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onAdded_;
};

// While a restore rebuilds the pages the window says so in place of its frames, which it
// shows again once the restore is done.
TEST_F(ZebConfigWindowTest, RestoreShowsTheWaitLabelInPlaceOfTheFrames) {
  const Message config = MakeConfig();
  auto window = Open();
  window->show();
  QCoreApplication::processEvents();
  QLabel* wait = nullptr;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->text().startsWith(QStringLiteral("Updating Display, Please Wait"))) wait = label;
  }
  ASSERT_NE(wait, nullptr);
  EXPECT_FALSE(wait->isVisibleTo(window.get()));
  EXPECT_TRUE(window->GetFrameList()->isVisibleTo(window.get()));
  int32_t seen = 0;
  bool waitShown = true;
  bool framesHidden = true;
  // The pages of the ticked frames are made, as children of the page stack, during the restore.
  ChildAddedProbe probe([&] {
    ++seen;
    waitShown = waitShown && wait->isVisibleTo(window.get());
    framesHidden = framesHidden && !window->GetFrameList()->isVisibleTo(window.get());
  });
  window->GetPageStack()->installEventFilter(&probe);
  window->RestoreConfig(config, true);
  ASSERT_GT(seen, 0);
  EXPECT_TRUE(waitShown);
  EXPECT_TRUE(framesHidden);
  EXPECT_EQ(wait->alignment(), Qt::AlignCenter);
  EXPECT_FALSE(wait->isVisibleTo(window.get()));
  EXPECT_TRUE(window->GetFrameList()->isVisibleTo(window.get()));
}

TEST_F(ZebConfigWindowTest, ContentsChangedFlagEndsClearAfterARestoreAndAnEditSetsIt) {
  const Message config = MakeConfig();
  auto window = Open();
  EXPECT_FALSE(window->IsContentsChanged());
  window->RestoreConfig(config, true);
  EXPECT_TRUE(window->IsContentsChanged());  // until the restore's own notifications have run
  ASSERT_TRUE(RunEventsUntil([&] { return !window->IsContentsChanged(); }));
  for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
  EXPECT_FALSE(window->IsContentsChanged());
  EXPECT_FALSE(window->isWindowModified());

  Tick(*window, 5, true);
  EXPECT_TRUE(window->IsContentsChanged());
  EXPECT_TRUE(window->isWindowModified());
  for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();  // the new page's own notices
  // A status update (here from a connection change) keeps the title's mark for unsent changes.
  window->SetConnectionStates(false, false, false);
  EXPECT_TRUE(window->isWindowModified());
  window->UnsetContentsChanged();
  ASSERT_TRUE(RunEventsUntil([&] { return !window->isWindowModified(); }));
}

TEST_F(ZebConfigWindowTest, GlobalCountsClampUnsigned) {
  auto window = Open();
  struct Row {
    ZebGlobalCount which;
    const char* typed;
    const char* shown;
  };
  const Row rows[] = {{ZebGlobalCount::kBuses, "300", "256"},  {ZebGlobalCount::kBuses, "255", "255"},
                      {ZebGlobalCount::kPlayers, "0", "1"},    {ZebGlobalCount::kPlayers, "128", "127"},
                      {ZebGlobalCount::kAssigns, "-3", "16"},  {ZebGlobalCount::kAssigns, "7x", "7"},
                      {ZebGlobalCount::kVGroups, "-1", "256"}, {ZebGlobalCount::kVGroups, "none", "0"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    QLineEdit* field = window->GetGlobalCountField(row.which);
    field->setText(QString::fromLatin1(row.typed));
    window->UpdateGlobals();
    EXPECT_EQ(field->text().toStdString(), row.shown);
  }
  // A restored configuration's counts are clamped as well.
  Message config;
  ASSERT_EQ(config.AppendInt32("numbuses", 300), 0);
  ASSERT_EQ(config.AppendInt32("numplayers", 0), 0);
  window->RestoreConfig(config, true);
  EXPECT_EQ(window->GetGlobalCountField(ZebGlobalCount::kBuses)->text().toStdString(), "256");
  EXPECT_EQ(window->GetGlobalCountField(ZebGlobalCount::kPlayers)->text().toStdString(), "1");
  EXPECT_EQ(window->GetGlobalCountField(ZebGlobalCount::kAssigns)->text().toStdString(), "16");
}

TEST_F(ZebConfigWindowTest, UntickAndTickKeepsAFramesCardsAndShowsItsPage) {
  auto window = Open();
  Tick(*window, 1, true);
  auto* frame = dynamic_cast<ZebFrame*>(window->GetFrameListItem(1)->GetPage());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(window->GetPageStack()->currentWidget(), frame);
  EXPECT_TRUE(frame->IsActive());
  frame->ApplyTemplate(3);
  QCoreApplication::processEvents();
  const std::vector<int32_t> types = CardTypes(*frame);
  Tick(*window, 1, false);
  EXPECT_EQ(window->GetFrameListItem(1)->GetPage(), nullptr);
  EXPECT_TRUE(window->GetPageStack()->isHidden());
  EXPECT_EQ(window->GetFrameList()->item(1)->text().toStdString(), "Frame 2");
  Tick(*window, 1, true);
  ZebConfigDisplay* again = window->GetFrameListItem(1)->GetPage();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(CardTypes(*again), types);
  EXPECT_EQ(window->GetPageStack()->currentWidget(), again);
}

// The whole state comes back, not only the card types: channel indices, DSPs and the
// indices the cards hold in the window's sets, which are free while the frame is unticked.
TEST_F(ZebConfigWindowTest, UntickAndTickRestoresAFramesWholeStateAndItsClaims) {
  auto window = Open();
  Tick(*window, 0, true);
  Tick(*window, 3, true);
  for (int32_t index : {0, 3}) dynamic_cast<ZebFrame*>(window->GetFrameListItem(index)->GetPage())->ApplyTemplate(1);
  window->RenumberAllChannelsByFrame();  // frame 4's channels follow frame 1's
  QCoreApplication::processEvents();
  auto claims = [&window] {
    std::vector<std::vector<int32_t>> all;
    for (int32_t kind = 0; kind < kNumIndexKinds; ++kind) all.push_back(window->GetIndexSet(kind)->GetClaimedIndices());
    return all;
  };
  Message before;
  ASSERT_EQ(window->GetFrameListItem(3)->GetPage()->SaveToMessage(before, nullptr), 0);
  const auto claimsBefore = claims();
  ASSERT_FALSE(claimsBefore[0].empty());

  Tick(*window, 3, false);
  const auto claimsWithoutFrame = claims();
  EXPECT_LT(claimsWithoutFrame[0].size(), claimsBefore[0].size());
  Tick(*window, 3, true);
  QCoreApplication::processEvents();
  ZebConfigDisplay* again = window->GetFrameListItem(3)->GetPage();
  ASSERT_NE(again, nullptr);
  Message after;
  ASSERT_EQ(again->SaveToMessage(after, nullptr), 0);
  EXPECT_TRUE(after == before);
  EXPECT_EQ(claims(), claimsBefore);
  EXPECT_EQ(window->GetFrameList()->item(3)->text().toStdString(), "Frame 4 P");
}

// Several card type changes in frame 5 refresh that line's text once, when the 100 ms wait
// that the first change started runs out; the other lines are not touched.
TEST_F(ZebConfigWindowTest, CardTypeChangesRefreshTheirFramesLabelOnceAfterTheWait) {
  auto window = Open();
  for (int32_t index : {4, 5}) {
    Tick(*window, index, true);
    dynamic_cast<ZebFrame*>(window->GetFrameListItem(index)->GetPage())->ApplyTemplate(1);
  }
  ASSERT_TRUE(RunEventsUntil([&] { return !window->GetFrameLabelTimer()->isActive(); }));
  ASSERT_EQ(window->GetFrameList()->item(4)->text().toStdString(), "Frame 5 P");
  std::vector<int> refreshes(33, 0);
  QObject::connect(window->GetFrameList()->model(), &QAbstractItemModel::dataChanged, window.get(),
                   [&refreshes](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                     if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole)) return;
                     for (int row = first.row(); row <= last.row(); ++row) ++refreshes[static_cast<size_t>(row)];
                   });

  const QList<ZebSlot*>& slots = window->GetFrameListItem(4)->GetPage()->GetSlots();
  ASSERT_GE(slots.size(), 3);
  slots[1]->SelectCardType(0);  // emptied: the frame no longer matches its template
  slots[2]->SelectCardType(0);
  slots[1]->SelectCardType(13);
  EXPECT_EQ(window->GetFrameList()->item(4)->text().toStdString(), "Frame 5 P");  // not yet
  EXPECT_EQ(refreshes[4], 0);
  EXPECT_TRUE(window->GetFrameLabelTimer()->isActive());
  EXPECT_EQ(window->GetFrameLabelTimer()->interval(), 100);
  EXPECT_TRUE(window->GetFrameLabelTimer()->isSingleShot());

  ASSERT_TRUE(RunEventsUntil([&] { return !window->GetFrameLabelTimer()->isActive(); }));
  for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
  EXPECT_EQ(window->GetFrameList()->item(4)->text().toStdString(), "Frame 5");  // no template matches
  EXPECT_EQ(refreshes[4], 1);
  for (int32_t row = 0; row < 33; ++row) {
    if (row != 4) EXPECT_EQ(refreshes[static_cast<size_t>(row)], 0) << row;
  }
  EXPECT_FALSE(window->GetFrameLabelTimer()->isActive());
}

// Each read of this clock is 20 ms after the one before.
uint64_t gComboSliceClockMicros = 0;
uint64_t ComboSliceClock() { return gComboSliceClockMicros += 20000; }

// A restore makes none of its pages' hidden choosers; they come afterwards from the event
// loop, a few per pass: with 20 ms per box, the third box of a pass runs past 50 ms.
TEST_F(ZebConfigWindowTest, RestoredPagesGetTheirChoosersInSlicesFromTheEventLoop) {
  const Message config = MakeConfig();
  auto window = Open();
  window->SetClock(&ComboSliceClock);
  auto waiting = [&window] {
    int count = 0;
    for (OrvQuickComboBox* box : window->findChildren<OrvQuickComboBox*>()) count += box->GetComboBox() == nullptr;
    return count;
  };
  window->RestoreConfig(config, true);
  const int made = static_cast<int>(window->findChildren<OrvQuickComboBox*>().size());
  ASSERT_GT(made, 10);
  EXPECT_EQ(waiting(), made);

  window->DoBackgroundComboBoxCreation();
  EXPECT_EQ(waiting(), made - 3);
  ASSERT_TRUE(RunEventsUntil([&] { return waiting() == 0; }));
  window->DoBackgroundComboBoxCreation();  // nothing left to make
  EXPECT_EQ(waiting(), 0);
}

// WCAG contrast of two colours (1 to 21).
double TextContrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The choosers and fields of a page read on their own grounds in both colour schemes. In the
// light scheme the slots took the page's black ground and wrote white on light buttons.
TEST_F(ZebConfigWindowTest, PageChoosersAndFieldsReadOnTheirGroundsInBothSchemes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyColorScheme(dark);
    auto window = Open();
    Tick(*window, 0, true);
    dynamic_cast<ZebFrame*>(window->GetFrameListItem(0)->GetPage())->ApplyTemplate(1);
    ZebConfigDisplay* page = window->GetFrameListItem(0)->GetPage();
    for (OrvQuickComboBox* quick : page->findChildren<OrvQuickComboBox*>()) (void)quick->EnsureComboBoxAllocated();
    int checked = 0;
    for (QComboBox* box : page->findChildren<QComboBox*>()) {
      if (!box->isEnabled() || box->isEditable()) continue;
      const QPalette& colours = box->palette();
      EXPECT_GE(TextContrast(colours.color(QPalette::ButtonText), colours.color(QPalette::Button)), 3.0)
          << box->currentText().toStdString();
      ++checked;
    }
    for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
      if (!field->isEnabled()) continue;
      const QPalette& colours = field->palette();
      EXPECT_GE(TextContrast(colours.color(QPalette::Text), colours.color(QPalette::Base)), 3.0)
          << field->text().toStdString();
      ++checked;
    }
    EXPECT_GT(checked, 20);
  }
  ApplyColorScheme(false);
}

// The window opens wide enough for a page: the page base width is measured on a
// controller card with its channel views shown (it opened 340 px wide, a page cut off).
TEST_F(ZebConfigWindowTest, DefaultSizeAndThePageStackHoldAPage) {
  auto window = Open();
  const int base = window->GetPageBaseWidth();
  EXPECT_GT(base, 300);
  QSize size;
  window->GetDefaultSize(size);
  EXPECT_GE(size.width(), base + 50);
  EXPECT_EQ(size.height(), 500);
  EXPECT_EQ(window->GetPageStack()->minimumWidth(), base + 33);

  // At its default size the window holds the frame list beside a page: showing the first
  // page does not widen it (it opened at the page width + 50 and grew by the list's width).
  window->resize(size);
  window->show();
  QCoreApplication::processEvents();
  const int opened = window->width();
  Tick(*window, 0, true);
  dynamic_cast<ZebFrame*>(window->GetFrameListItem(0)->GetPage())->ApplyTemplate(1);
  for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
  ASSERT_FALSE(window->GetPageStack()->isHidden());
  EXPECT_EQ(window->width(), opened);
}

TEST_F(ZebConfigWindowTest, PanelKeysOfTheWindowStateDefaultToShown) {
  auto window = Open();
  window->GetShowResourcesAction()->setChecked(false);
  Message state;
  ASSERT_EQ(window->SaveState(state), 0);
  bool shown = true;
  ASSERT_EQ(state.ReadBool("zebcw_sr", shown), 0);
  EXPECT_FALSE(shown);
  ASSERT_EQ(state.ReadBool("zebcw_sg", shown), 0);
  EXPECT_TRUE(shown);

  auto other = Open();
  other->GetShowGlobalsAction()->setChecked(false);
  Message withoutKeys = state;
  ASSERT_EQ(withoutKeys.DeleteField("zebcw_sr"), 0);
  ASSERT_EQ(withoutKeys.DeleteField("zebcw_sg"), 0);
  uint32_t mode = 0;
  ASSERT_EQ(other->RestoreState(withoutKeys, mode), 0);
  EXPECT_TRUE(other->GetShowGlobalsAction()->isChecked());
  EXPECT_FALSE(other->GetGlobalsPanel()->isHidden());
  ASSERT_EQ(other->RestoreState(state, mode), 0);
  EXPECT_FALSE(other->GetShowResourcesAction()->isChecked());
  EXPECT_TRUE(other->GetResourcesPanel()->isHidden());
}

}  // namespace
}  // namespace msgkit
