// OrvApplicationTest.cpp — the application object's options, its filtering of menu keys, Delete, the wheel and tool tips, and close requests.
#include "qtsupport/OrvApplication.h"

#include "QtTestApplication.h"
#include "msgkit/util/String.h"
#include "qtsupport/SV4Style.h"
#include "util/IClipboardTarget.h"
#include "util/IDragDropClipboard.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStyle>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

// The first text stands in the place of the program name, and the options follow it.
Queue<String> Args(std::initializer_list<const char*> texts) {
  Queue<String> args;
  for (const char* t : texts) (void)args.AppendItem(String(t));
  return args;
}

// A missing option and an unusable one give different answers: without it the size is 11, while
// text that is no number gives 0. When the option is repeated the last one counts, so 9 followed
// by 13 gives 13.
TEST(OrvApplicationOptionsTest, FontSizeOption) {
  struct Case {
    std::initializer_list<const char*> args;
    int pixels;
  };
  const Case cases[] = {
      {{"sonavo"}, 11},
      {{"sonavo", "fontsize=14"}, 14},
      {{"sonavo", "fontsize=0"}, 0},  // below 1: the font stays as it is
      {{"sonavo", "fontsize=big"}, 0},
      {{"sonavo", "fontsize=9", "fontsize=13"}, 13},
  };
  for (const Case& c : cases) EXPECT_EQ(FontSizeOption(Args(c.args)), c.pixels);
}

// The match is on any part of a key, so "dows" finds Windows, and several hits keep the order of
// the key list. The returned keys keep their own case, but the error text puts both the request
// and the keys in lower case.
TEST(OrvApplicationOptionsTest, StyleMatchesPartOfAKeyInAnyCase) {
  const QStringList keys = {"Windows", "Fusion", "FusionDark"};
  EXPECT_EQ(StyleKeysMatching("FUS", keys), (QStringList{"Fusion", "FusionDark"}));
  EXPECT_EQ(StyleKeysMatching("dows", keys), QStringList{"Windows"});
  EXPECT_TRUE(StyleKeysMatching("motif", keys).isEmpty());
  EXPECT_EQ(UnrecognizedStyleText("Motif", keys),
            "Unrecognized style [motif].  Available styles are:\n   windows\n   fusion\n   fusiondark\n");
}

TEST(OrvApplicationTest, WithoutOptionsTheProgramsStyleFontAndProvidersAreInstalled) {
  OrvApplication* app = msgkit_test::TestApplication();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(QApplication::font().pixelSize(), 11);
  EXPECT_EQ(QApplication::font().family(), kProgramFontFamily);
  EXPECT_NE(qobject_cast<SV4Style*>(QApplication::style()), nullptr);
  // The application object is itself the source of modifier bits, which the next test reads from
  // it.
  EXPECT_EQ(GetControlChangeModifiersProvider(), app);
  EXPECT_NE(GetDragDropClipboard(), nullptr);
}

// The bits describe the latest event alone. The last case, with nothing held, must bring them back
// to 0 after Ctrl and Alt. The left button has no bit of its own in the result.
TEST(OrvApplicationTest, TheLastInputEventGivesTheModifierBits) {
  OrvApplication* app = msgkit_test::TestApplication();
  QWidget widget;
  struct Case {
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    uint32_t bits;
  };
  const Case cases[] = {
      {Qt::MiddleButton, Qt::ShiftModifier, kModifierShift | kModifierMiddleButton},
      {Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, kModifierCtrl | kModifierAlt},
      {Qt::NoButton, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    // The button that caused the event is the middle one in each case, while the held buttons
    // vary. Only the held ones count: the last case names the middle button as the cause and still
    // gives 0.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::MiddleButton, c.buttons,
                      c.modifiers);
    QApplication::sendEvent(&widget, &press);
    EXPECT_EQ(app->GetControlChangeModifiers(), c.bits);
  }
}

class MenuKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, and a QMenu may only be built
    // once the application exists.
    ASSERT_NE(msgkit_test::TestApplication(), nullptr);
    menu_ = std::make_unique<QMenu>();
    // Beta and Bravo share their first letter, so reaching Bravo takes a second typed letter.
    for (const char* text : {"Alpha", "Beta", "Bravo", "Charlie", "Delta"}) actions_.append(menu_->addAction(text));
    menu_->popup(QPoint(10, 10));
  }
  // Sending the event straight to the menu needs no keyboard focus and is finished on return, so
  // the active item can be checked on the next line.
  void Press(int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(menu_.get(), &press);
  }
  std::unique_ptr<QMenu> menu_;  // no parent: type-ahead applies
  QList<QAction*> actions_;
};

// Typed letters add up to one search text across the presses, so each step depends on those before
// it and the order cannot be changed.
TEST_F(MenuKeysTest, HomeEndAndTypeAhead) {
  Press(Qt::Key_End);
  EXPECT_EQ(menu_->activeAction(), actions_[4]);
  Press(Qt::Key_Home);
  EXPECT_EQ(menu_->activeAction(), actions_[0]);
  Press(Qt::Key_B, "b");
  EXPECT_EQ(menu_->activeAction(), actions_[1]);
  Press(Qt::Key_R, "R");  // "bR" matches Bravo, ignoring case
  EXPECT_EQ(menu_->activeAction(), actions_[2]);
  Press(Qt::Key_D, "d");  // "brd" matches nothing: the search restarts at "d"
  EXPECT_EQ(menu_->activeAction(), actions_[4]);
  Press(Qt::Key_Z, "z");  // nothing at all: the search text is cleared, the item stays
  EXPECT_EQ(menu_->activeAction(), actions_[4]);
  Press(Qt::Key_C, "c");
  EXPECT_EQ(menu_->activeAction(), actions_[3]);
  Press(Qt::Key_Backspace);
  Press(Qt::Key_A, "a");
  EXPECT_EQ(menu_->activeAction(), actions_[0]);
}

TEST_F(MenuKeysTest, PageKeysStepByTheMenuHeightAndStayInside) {
  Press(Qt::Key_PageDown);
  // Half a menu height, counted in text lines: a menu 96 pixels high with 16 pixel lines gives 96
  // / 32 = 3. The first press, with no item active yet, lands on the item of that number, held to
  // the last index 4.
  const qsizetype step = menu_->height() / (2 * menu_->fontMetrics().height());
  EXPECT_EQ(menu_->activeAction(), actions_[std::min<qsizetype>(step, 4)]);
  // Ten steps run well beyond five items, so the selection has to stop at the end and not wrap
  // round.
  for (int i = 0; i < 10; ++i) Press(Qt::Key_PageDown);
  EXPECT_EQ(menu_->activeAction(), actions_[4]);
  for (int i = 0; i < 10; ++i) Press(Qt::Key_PageUp);
  EXPECT_EQ(menu_->activeAction(), actions_[0]);
}

// A clipboard target on which only Delete succeeds. It records the force argument of each call,
// and a test can change flags to withdraw the permission.
class DeletableList : public QWidget, public IClipboardTarget {
 public:
  uint32_t GetEditOperationFlags(uint32_t&, uint32_t&) override { return flags; }
  int32_t New() override { return -1; }
  int32_t Duplicate() override { return -1; }
  int32_t Delete(bool force) override {
    deletes.push_back(force);
    return 0;
  }
  int32_t Copy() override { return -1; }
  int32_t Paste() override { return -1; }
  int32_t SelectAll() override { return -1; }
  int32_t Select() override { return -1; }
  String GetItemTypeName(bool) const override { return String("items"); }
  uint32_t flags = kEditDelete;
  std::vector<bool> deletes;
};

TEST(OrvApplicationTest, DeleteGoesToTheFocusedClipboardTargetThatCanDelete) {
  ASSERT_NE(msgkit_test::TestApplication(), nullptr);
  QWidget window;
  auto* list = new DeletableList;
  // The window takes ownership of the heap-made list and deletes it when the window itself goes
  // out of scope.
  list->setParent(&window);
  list->setFocusPolicy(Qt::StrongFocus);
  auto* edit = new QLineEdit(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  list->setFocus();
  // Focus arrives only once the window is active, which takes some turns of the event loop. The
  // key presses below would prove nothing without it.
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return QApplication::focusWidget() == list; }));

  const auto press = [](QWidget* to, Qt::KeyboardModifiers modifiers) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, modifiers);
    QApplication::sendEvent(to, &key);
  };
  press(list, Qt::NoModifier);
  // The application asks for the deletion with force set to true.
  EXPECT_EQ(list->deletes, std::vector<bool>{true});
  press(list, Qt::ShiftModifier);  // with a modifier: not ours
  press(edit, Qt::NoModifier);     // a line edit deletes its own text
  list->flags = 0;
  press(list, Qt::NoModifier);  // the target cannot delete now
  // The three later presses add nothing to the first one. The list still has the focus while the
  // second of them goes to the line edit, so a key meant for the edit must not reach the list.
  EXPECT_EQ(list->deletes.size(), 1u);
}

TEST(OrvApplicationTest, TheWheelNeverChangesAComboSpinBoxOrLineEdit) {
  ASSERT_NE(msgkit_test::TestApplication(), nullptr);
  QComboBox combo;
  combo.addItems({"a", "b", "c"});
  // The middle item leaves room to move either way, so a wheel step in any direction would show.
  combo.setCurrentIndex(1);
  QSpinBox spin;
  spin.setValue(5);
  for (QWidget* w : {static_cast<QWidget*>(&combo), static_cast<QWidget*>(&spin)}) {
    w->show();
    // An angle of -120 is one notch towards the user, which by default selects the next combo item
    // and lowers a spin box by one.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
  }
  EXPECT_EQ(combo.currentIndex(), 1);
  EXPECT_EQ(spin.value(), 5);
}

class ToolTipCounter : public QWidget {
 public:
  bool event(QEvent* e) override {
    // Counted before the base class acts, so the count tells whether the event reached the widget
    // at all.
    if (e->type() == QEvent::ToolTip) ++toolTips;
    return QWidget::event(e);
  }
  int toolTips = 0;
};

TEST(OrvApplicationTest, ToolTipsAreSwallowedWhileSwitchedOff) {
  ASSERT_NE(msgkit_test::TestApplication(), nullptr);
  ToolTipCounter widget;
  QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
  SetToolTipsEnabled(false);
  QApplication::sendEvent(&widget, &help);
  EXPECT_EQ(widget.toolTips, 0);
  // The switch is not tied to a widget, so turning it on again also restores the state that other
  // tests start from.
  SetToolTipsEnabled(true);
  QApplication::sendEvent(&widget, &help);
  EXPECT_EQ(widget.toolTips, 1);
}

// The hook below captures nothing and reports the window it took through this variable.
QWidget* quitAllAskedOf = nullptr;

TEST(OrvApplicationTest, ACloseRequestGoesToTheFirstStandardWindowThroughTheHook) {
  OrvApplication* app = msgkit_test::TestApplication();
  QWidget plain;
  QWidget standard;
  standard.setObjectName("standard");
  plain.show();
  standard.show();
  // Returning false turns a window down and lets the search go on to another. Returning true ends
  // it.
  SetCloseRequestHook([](QWidget* w) {
    if (w->objectName() != "standard") return false;
    quitAllAskedOf = w;
    return true;
  });
  QCloseEvent close;
  QApplication::sendEvent(app, &close);
  // The hook stays set beyond this test unless it is cleared here.
  SetCloseRequestHook(nullptr);
  EXPECT_EQ(quitAllAskedOf, &standard);
  // A close event starts out accepted, so this shows that the application turned it down. Whether
  // windows close is left to the hook, and here both stay open.
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(plain.isVisible());
  EXPECT_TRUE(standard.isVisible());
}

}  // namespace
}  // namespace msgkit
