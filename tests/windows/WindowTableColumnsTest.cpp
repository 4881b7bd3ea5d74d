// WindowTableColumnsTest.cpp — the tables of windows show every column at the window's opening size.
#include "editors/OrvSubcueEditor.h"
#include "editors/SubcueEditorWidget.h"
#include "db/OrvSubcueTypeHeader.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Rect.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "windows/cues/CaptureWindow.h"
#include "windows/frame/FrameControlWindow.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// The window as the program opens it: a first state with no server, then shown.
void OpenOffline(OrvWindow& window) {
  Message state(window.GetWindowType());
  // A failed ASSERT returns from this helper only, and the calling test goes on, so callers still
  // check what they get from the window.
  ASSERT_EQ(state.AppendString("server", ""), 0);
  uint32_t mode = 0;
  ASSERT_EQ(window.RestoreState(state, mode), 0);
  window.show();
  // Showing a window posts layout and resize events. They have to run before widths are measured.
  QCoreApplication::processEvents();
}

// The right edge of the last shown column, in its view's viewport; -1 with no header.
int LastColumnRight(const QHeaderView* header) {
  if (header == nullptr) return -1;
  // Asks for the column under the header's last pixel instead of taking the highest index, so
  // moved or hidden columns do not mislead. Columns of 100, 80 and 70 px give a length of 250, and
  // position 249 lies in the last one shown. Without columns the index is negative.
  const int last = header->logicalIndexAt(header->length() - 1);
  if (last < 0) return -1;
  return header->sectionViewportPosition(last) + header->sectionSize(last);
}

// Fit is measured in two ways: the last column must end inside the viewport, and the horizontal
// scroll bar must have no range. Each case supplies its own way to make the window, reach the
// table and find the header.
TEST(WindowTableColumnsTest, EveryColumnShowsAtTheOpeningSize) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<OrvWindow>()> make;
    // May change the window as well as look into it: the capture case switches tabs. Null means
    // there is no table, which ends the test.
    std::function<QAbstractItemView*(OrvWindow&)> table;
    std::function<const QHeaderView*(QAbstractItemView&)> header;
  };
  // A view of another type gives null, which LastColumnRight turns into -1, and the check for a
  // positive edge then fails.
  const auto horizontal = [](QAbstractItemView& view) -> const QHeaderView* {
    auto* table = qobject_cast<QTableView*>(&view);
    return table != nullptr ? table->horizontalHeader() : nullptr;
  };
  const Case cases[] = {
      {"capture window's subcue types",
       [] { return std::unique_ptr<OrvWindow>(new CaptureWindow(Queue<String>(), kAllWindowTypesAllowed)); },
       [](OrvWindow& window) -> QAbstractItemView* {
         auto& capture = static_cast<CaptureWindow&>(window);
         // The table may sit several levels inside its tab page. The loop climbs the parents until
         // it meets a widget that the tab widget knows as a page, then selects it, since a table
         // on a hidden tab is not visible.
         QWidget* page = capture.GetSubcueTypesTable();
         while (page != nullptr && capture.GetTabWidget()->indexOf(page) < 0) page = page->parentWidget();
         if (page != nullptr) capture.GetTabWidget()->setCurrentWidget(page);
         return capture.GetSubcueTypesTable();
       },
       horizontal},
      {"frame control's entries",
       [] { return std::unique_ptr<OrvWindow>(new FrameControlWindow(Queue<String>(), kAllWindowTypesAllowed)); },
       [](OrvWindow& window) -> QAbstractItemView* {
         OrvSubcueEditor* editor = static_cast<FrameControlWindow&>(window).GetEditorHost()->GetCurrentEditor();
         return editor != nullptr ? editor->GetListWidget() : nullptr;
       },
       [](QAbstractItemView& view) -> const QHeaderView* {
         // A tree view keeps its columns in header(), so the lambda for table views does not serve
         // here.
         auto* tree = qobject_cast<QTreeView*>(&view);
         return tree != nullptr ? tree->header() : nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<OrvWindow> window = c.make();
    OpenOffline(*window);
    QAbstractItemView* view = c.table(*window);
    ASSERT_NE(view, nullptr);
    // Fetching the table may have switched tabs, so the new page needs its layout before it is
    // measured.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->isVisible());
    const int right = LastColumnRight(c.header(*view));
    // Rules out -1 and zero first, since either would pass the width comparison below without any
    // column being shown.
    ASSERT_GT(right, 0);
    EXPECT_LE(right, view->viewport()->width()) << "window " << window->width() << " px";
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "window " << window->width() << " px";
  }
}

// The capture page lists the project's subcue types in one column per category; the
// default project's six categories fit the opening width, and a saved size stays.
TEST(WindowTableColumnsTest, CaptureWindowShowsEveryCategoryColumnAtTheOpeningSize) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const std::vector<std::pair<const char*, const char*>> types = {
      {"Input Bus Assigns", "Inputs"},      {"Input EQ Labels", "Inputs"},    {"Bus Labels", "bus/matrix"},
      {"Panoscape Trajectory", "bus/matrix"}, {"Output EQ Labels", "outputs"}, {"Ambra Processing", "system"},
      {"VGroup Polarity", "system"},        {"Output Scales", "trim"},        {"Phantom Power", "trim"},
      {"Reelix Deck Play", "reelix"},       {"Reelix Deck Locate", "reelix"},
  };
  struct Case {
    const char* name;
    QSize savedSize;  // empty: opened with no saved size
    bool allShow;
  };
  const Case cases[] = {
      {"opened at the default size", QSize(), true},
      {"restored at a saved size", QSize(600, 700), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureWindow window(Queue<String>(), kAllWindowTypesAllowed);
    Message state(window.GetWindowType());
    ASSERT_EQ(state.AppendString("server", ""), 0);
    // A default QSize is invalid and counts as empty, so the first case stores no geometry. Rect
    // takes corners, not a size: 600 by 700 becomes (100, 100, 700, 800).
    if (!c.savedSize.isEmpty()) {
      ASSERT_EQ(state.AppendRect("geometry", Rect(100, 100, 100 + c.savedSize.width(), 100 + c.savedSize.height())), 0);
    }
    uint32_t mode = 0;
    ASSERT_EQ(window.RestoreState(state, mode), 0);
    window.show();
    QCoreApplication::processEvents();
    // Taken before any subcue type arrives, as the base for the growth check at the end.
    const int opened = window.width();
    window.NodeUpdatesBegin();
    for (size_t i = 0; i < types.size(); ++i) {
      OrvSubcueTypeHeader header;
      header.SetName(String(types[i].first));
      header.SetCategory(String(types[i].second));
      header.SetDisplayOrder(float(i + 1));
      MessageRef node = GetMessageFromPool();
      ASSERT_EQ(header.SaveToMessage(*node), 0);
      // Node ids and display orders both start at 1, so the first type arrives as
      // "default/stypes/1".
      window.NodeDataUpdated(String(("default/stypes/" + std::to_string(i + 1)).c_str()), node);
    }
    window.NodeUpdatesDone();
    // Handling one round of events can post more, such as a new layout after a resize, so several
    // rounds run before measuring.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QScrollArea* columns = window.GetCategoryScrollArea();
    ASSERT_NE(columns, nullptr);
    ASSERT_TRUE(columns->isVisible());
    // Every column shows, or the window has taken the screen's whole width (a narrow screen).
    const QRect area = window.screen()->availableGeometry();
    // At the default size a window as wide as the screen passes even if columns still scroll. At
    // the saved size both sides must be false: the columns must need scrolling, and the window
    // must be narrower than the screen.
    const bool fullWidth = window.frameGeometry().width() >= area.width();
    EXPECT_EQ(columns->horizontalScrollBar()->maximum() == 0 || fullWidth, c.allShow)
        << "window " << window.width() << " px, columns need " << columns->widget()->minimumSizeHint().width();
    if (c.allShow) {
      EXPECT_GT(window.width(), opened);  // the columns need more than the default width
    } else {
      // A saved width below the window's minimum is raised to it: with 600 saved and a minimum of
      // 640, the window is 640 wide.
      EXPECT_EQ(window.width(), std::max(c.savedSize.width(), window.minimumSizeHint().width()));
    }
  }
}

}  // namespace
}  // namespace msgkit
