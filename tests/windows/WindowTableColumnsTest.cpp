// WindowTableColumnsTest.cpp — the tables of windows show every column at the window's opening size.
#include "editors/OrvSubcueEditor.h"
#include "editors/SubcueEditorWidget.h"
#include "msgkit/message/Message.h"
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
#include <QScrollBar>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <string>

namespace msgkit {
namespace {

// The window as the program opens it: a first state with no server, then shown.
void OpenOffline(OrvWindow& window) {
  Message state(window.GetWindowType());
  ASSERT_EQ(state.AppendString("server", ""), 0);
  uint32_t mode = 0;
  ASSERT_EQ(window.RestoreState(state, mode), 0);
  window.show();
  QCoreApplication::processEvents();
}

// The right edge of the last shown column, in the view's viewport; -1 with no header.
int LastColumnRight(const QAbstractItemView& view, const QHeaderView* header) {
  if (header == nullptr) return -1;
  const int last = header->logicalIndexAt(header->length() - 1);
  if (last < 0) return -1;
  return header->sectionViewportPosition(last) + header->sectionSize(last);
}

TEST(WindowTableColumnsTest, EveryColumnShowsAtTheOpeningSize) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  struct Case {
    const char* name;
    std::function<std::unique_ptr<OrvWindow>()> make;
    std::function<QAbstractItemView*(OrvWindow&)> table;
    std::function<const QHeaderView*(QAbstractItemView&)> header;
  };
  const auto horizontal = [](QAbstractItemView& view) -> const QHeaderView* {
    auto* table = qobject_cast<QTableView*>(&view);
    return table != nullptr ? table->horizontalHeader() : nullptr;
  };
  const Case cases[] = {
      {"capture window's subcue types",
       [] { return std::unique_ptr<OrvWindow>(new CaptureWindow(Queue<String>(), kAllWindowTypesAllowed)); },
       [](OrvWindow& window) -> QAbstractItemView* {
         auto& capture = static_cast<CaptureWindow&>(window);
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
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->isVisible());
    const int right = LastColumnRight(*view, c.header(*view));
    ASSERT_GT(right, 0);
    EXPECT_LE(right, view->viewport()->width()) << "window " << window->width() << " px";
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "window " << window->width() << " px";
  }
}

}  // namespace
}  // namespace msgkit
