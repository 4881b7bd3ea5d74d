// OrvStandardWindowUtilityButtonsTest.cpp — the standard window's custom utility button strip: order, state, drags, drops and updates by key.
#include "windows/standard/OrvStandardWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvCustomUtilityButtonEditor.h"
#include "widgets/OrvCustomUtilityButtonWidget.h"
#include "widgets/WidgetTestSupport.h"
#include "windows/standard/CustomUtilityButtonsWidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLayout>
#include <QMimeData>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Marks a message as a button update. The tests send it both by way of the host and by way of the
// automation server.
constexpr uint32_t kButtonUpdateCode = 0x43726582;

// Time as the windows of these tests see it. All of them share it, it is not set back between
// tests, and it moves only when SettleUpload advances it.
uint64_t gButtonNowMicros = 1000000;
uint64_t ButtonTestClock() { return gButtonNowMicros; }

// A standard window without arguments that runs on the test clock, so that the delay before a
// state upload passes only when a test says so.
class StripWindow : public OrvStandardWindow {
 public:
  StripWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {
    SetClock(&ButtonTestClock);
    SetHostDaemonPort(1);  // nobody there
  }
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

// Settings of one button as another window or the cue server would write them.
MessageRef ButtonSettings(const char* key, const char* label = nullptr) {
  // Without a label the field is left out altogether instead of being written empty, so a reader
  // can tell "not given" from "blank".
  MessageRef m = GetMessageFromPool(0);
  EXPECT_EQ(m->AppendString("cub_key", key), 0);
  if (label != nullptr) EXPECT_EQ(m->AppendString("cub_lab0", label), 0);
  return m;
}

// A dragged row: "cub" settings messages in order.
QByteArray RowBytes(const std::vector<const char*>& keys) {
  MessageRef row = GetMessageFromPool(0);
  for (const char* key : keys) EXPECT_EQ(row->AppendMessage("cub", ButtonSettings(key)), 0);
  // The array gets its full size first, because Flatten writes straight into its memory. With no
  // keys the result is still a message with some bytes, which the drop test tells apart from no
  // data at all.
  QByteArray bytes(static_cast<qsizetype>(row->FlattenedSize()), '\0');
  row->Flatten(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// Gives the order in the window's own list. The tests compare it with ShownKeys as well, since the
// list and the layout are separate and a move or removal has to change both.
std::vector<std::string> Keys(const OrvStandardWindow& window) {
  std::vector<std::string> keys;
  const Queue<OrvCustomUtilityButtonWidget*>& buttons = window.GetCustomUtilityButtons();
  for (uint32_t i = 0; i < buttons.GetNumItems(); i++) keys.emplace_back(buttons[i]->key.Cstr());
  return keys;
}

// The keys in the order the strip shows the buttons, left to right.
std::vector<std::string> ShownKeys(const OrvStandardWindow& window) {
  std::vector<std::string> keys;
  QLayout* layout = window.GetCustomUtilityButtonStrip()->layout();
  for (int i = 0; i < layout->count(); i++) {
    QWidget* holder = layout->itemAt(i)->widget();
    // A layout item is a holder with the button somewhere inside it, hence the search among its
    // children. An item without a button yields "?" and is not skipped, so a holder left behind by
    // a removed button makes the comparison fail.
    auto* button = holder != nullptr ? holder->findChild<OrvCustomUtilityButtonWidget*>() : nullptr;
    keys.emplace_back(button != nullptr ? button->key.Cstr() : "?");
  }
  return keys;
}

// Reads "cub" entries by index until one is absent. Saved states and dragged rows store their
// buttons in the same field, so this serves both.
std::vector<std::string> SavedKeys(const Message& state) {
  std::vector<std::string> keys;
  MessageRef settings;
  String key;
  for (uint32_t i = 0; state.ReadMessage("cub", i, settings) == 0; i++) {
    keys.emplace_back(settings->ReadString("cub_key", key) == 0 ? key.Cstr() : "?");
  }
  return keys;
}

// Lets a pending delayed upload run, so that the next step shows whether it asks again.
void SettleUpload(OrvStandardWindow& window) {
  // The clock moves ahead by 10000000 microseconds, ten seconds, before the timer's handler is
  // called by hand, so the handler already sees the time as passed.
  gButtonNowMicros += 10000000;
  window.StateUploadTimerTimedOut();
}

// Drops `mime` onto `target` as a drop from outside the process would arrive.
bool Drop(QWidget* target, QMimeData* mime) {
  const QPointF at(2, 2);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // A widget that refuses the enter event gets no drop in Qt, so the drop is not sent either. Both
  // events are delivered synchronously, which is why their accepted state can be read right after
  // sending.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, mime, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

class OrvStandardWindowUtilityButtonsTest : public ::testing::Test {
 protected:
  // Widgets need an application object, so it is checked before any test builds a window.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-winbuttons", "HOME"), 0);
  }

  // A shown window whose strip holds buttons with `keys`, with no upload pending.
  static void Fill(StripWindow& window, const std::vector<const char*>& keys) {
    window.show();
    // The key doubles as the label, so a test can tell an untouched button by its label still
    // matching its key.
    for (const char* key : keys) ASSERT_NE(window.AddCustomUtilityButtonFromMessage(ButtonSettings(key, key)), nullptr);
    // Adding buttons can itself leave an upload pending. It is settled here so that a later check
    // reflects only what the test did.
    SettleUpload(window);
  }

  msgkit_test::ScopedTemporaryFolder home_;
};

// The steps run on one window and build on each other: each starts from the row the previous one
// left, beginning with a, b, c and ending with an empty strip. A move past either end changes
// nothing and must not ask for an upload.
TEST_F(OrvStandardWindowUtilityButtonsTest, ButtonsMoveAndLeaveOnTheirOwnRequest) {
  StripWindow window;
  window.show();
  EXPECT_TRUE(window.GetCustomUtilityButtonStrip()->isHidden());
  EXPECT_EQ(window.GetCustomUtilityButtonsHeight(), 0);
  Fill(window, {"a", "b", "c"});
  EXPECT_FALSE(window.GetCustomUtilityButtonStrip()->isHidden());
  EXPECT_GT(window.GetCustomUtilityButtonsHeight(), 0);

  enum Request { kLeft, kRight, kRemove };
  struct Step {
    const char* name;
    const char* button;
    Request request;
    std::vector<std::string> after;
    bool uploads;
  };
  const Step steps[] = {
      {"MiddleMovesLeft", "b", kLeft, {"b", "a", "c"}, true},
      {"FirstCannotMoveLeft", "b", kLeft, {"b", "a", "c"}, false},
      {"LastCannotMoveRight", "c", kRight, {"b", "a", "c"}, false},
      {"FirstMovesRight", "b", kRight, {"a", "b", "c"}, true},
      {"MiddleLeaves", "b", kRemove, {"a", "c"}, true},
      {"LastLeaves", "c", kRemove, {"a"}, true},
      {"OnlyLeaves", "a", kRemove, {}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The button is looked up by key in every step, because moves change its index and removals
    // destroy widgets.
    OrvCustomUtilityButtonWidget* button = nullptr;
    const Queue<OrvCustomUtilityButtonWidget*>& buttons = window.GetCustomUtilityButtons();
    for (uint32_t i = 0; i < buttons.GetNumItems(); i++) {
      if (buttons[i]->key == step.button) button = buttons[i];
    }
    ASSERT_NE(button, nullptr);
    switch (step.request) {
      // The test emits the button's own signals, so the window's connections to them are exercised
      // too and not just its handlers.
      case kLeft: Q_EMIT button->MoveButtonLeft(); break;
      case kRight: Q_EMIT button->MoveButtonRight(); break;
      case kRemove: Q_EMIT button->RemoveButton(); break;
    }
    // Objects released with deleteLater go away only when their deferred delete event is handled.
    // No event loop runs here, so the events are sent now, before the list and the layout are
    // compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Keys(window), step.after);
    EXPECT_EQ(ShownKeys(window), step.after);
    EXPECT_EQ(window.IsStateUploadPending(), step.uploads);
    // Without this the upload asked for by MiddleMovesLeft would still be pending in
    // FirstCannotMoveLeft, which expects none.
    SettleUpload(window);
  }
  EXPECT_TRUE(window.GetCustomUtilityButtonStrip()->isHidden());
  EXPECT_EQ(window.GetCustomUtilityButtonsHeight(), 0);
}

TEST_F(OrvStandardWindowUtilityButtonsTest, RemoveAllEmptiesTheStripFromAnyButton) {
  StripWindow window;
  Fill(window, {"a", "b", "c"});
  // The signal comes from the middle button, and its neighbours on both sides must go as well.
  Q_EMIT window.GetCustomUtilityButtons()[1]->RemoveAllButtons();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Keys(window).empty());
  EXPECT_TRUE(ShownKeys(window).empty());
  EXPECT_TRUE(window.GetCustomUtilityButtonStrip()->isHidden());
  EXPECT_TRUE(window.IsStateUploadPending());
}

TEST_F(OrvStandardWindowUtilityButtonsTest, LayoutMenuAddsADefaultButtonAndOpensItsEditor) {
  StripWindow window;
  window.show();
  QAction* add = window.FindMenuAction(window.GetLayoutMenu(), "Add Custom Utility Button");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Apostrophe));
  // Triggering the action stands for both the menu entry and its shortcut. The new button must
  // come with its default label and font size, and its editor must be open without another click.
  add->trigger();
  ASSERT_EQ(window.GetCustomUtilityButtons().GetNumItems(), 1u);
  OrvCustomUtilityButtonWidget* button = window.GetCustomUtilityButtons()[0];
  EXPECT_EQ(button->labels[0], "New Button");
  EXPECT_EQ(button->font().pixelSize(), 16);
  EXPECT_NE(button->GetEditor(), nullptr);
  EXPECT_FALSE(window.GetCustomUtilityButtonStrip()->isHidden());
  EXPECT_TRUE(window.IsStateUploadPending());
}

TEST_F(OrvStandardWindowUtilityButtonsTest, StateCarriesTheRowAndRestoreReplacesIt) {
  StripWindow source;
  Fill(source, {"first", "second"});
  MessageRef state = GetMessageFromPool();
  ASSERT_EQ(source.SaveState(*state), 0);
  EXPECT_EQ(SavedKeys(*state), (std::vector<std::string>{"first", "second"}));

  StripWindow target;
  // The target starts with a button of its own, so a restore that appended would show up as old,
  // first, second.
  Fill(target, {"old"});
  uint32_t mode = 0;
  ASSERT_EQ(target.RestoreState(*state, mode), 0);
  EXPECT_EQ(Keys(target), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(ShownKeys(target), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(target.GetCustomUtilityButtons()[1]->labels[0], "second");

  // A state without buttons leaves none, and the strip hides.
  StripWindow empty;
  MessageRef bare = GetMessageFromPool();
  ASSERT_EQ(empty.SaveState(*bare), 0);
  // An empty row is saved as no field at all, and restoring such a state must still clear the
  // buttons the target has.
  EXPECT_FALSE(bare->HasField("cub"));
  ASSERT_EQ(target.RestoreState(*bare, mode), 0);
  EXPECT_TRUE(Keys(target).empty());
  EXPECT_TRUE(target.GetCustomUtilityButtonStrip()->isHidden());
}

TEST_F(OrvStandardWindowUtilityButtonsTest, RightPressOnTheStripDragsTheWholeRow) {
  // The recorder is in place before the first press, and the tests read the dragged data back from
  // it.
  msgkit_test::DragRecorder drags;
  StripWindow window;
  Fill(window, {"x", "y"});
  // The container is no strip: a right press there starts nothing.
  QTest::mousePress(window.centralWidget(), Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(drags.Last(), nullptr);
  QTest::mousePress(window.GetCustomUtilityButtonStrip(), Qt::RightButton, Qt::NoModifier, QPoint(1, 1));
  ASSERT_NE(drags.Last(), nullptr);
  const QByteArray bytes = drags.Last()->data("data/x-vnd.quil-sv4-ubuttons");
  MessageRef row = GetMessageFromPool();
  // The dragged bytes are a flattened message, so they are unpacked before the keys can be
  // compared. The row holds the buttons in strip order.
  ASSERT_EQ(row->Unflatten(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(row->what, 0u);
  EXPECT_EQ(SavedKeys(*row), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Keys(window), (std::vector<std::string>{"x", "y"}));  // a copy drag

  // A window without buttons has no row to drag.
  drags.Last().reset();
  StripWindow bare;
  bare.show();
  // The strip is hidden while it has no buttons, so the drag is asked for directly. The result -1
  // says that none was started.
  EXPECT_EQ(bare.DragAllCustomUtilityButtons(bare.GetCustomUtilityButtonStrip()), -1);
  EXPECT_EQ(drags.Last(), nullptr);
}

TEST_F(OrvStandardWindowUtilityButtonsTest, DroppedRowsAppendCopiesOfTheirButtons) {
  struct Row {
    const char* name;
    bool onStrip;  // else the container
    QByteArray data;
    bool accepted;
    std::vector<std::string> after;
    bool uploads;
  };
  // Acceptance depends on whether there are bytes, not on what they hold: an empty row and
  // unreadable bytes are both accepted and add no button, yet an upload is still asked for. Only
  // data of length zero is refused, and then nothing is pending.
  const Row rows[] = {
      {"RowOntoContainer", false, RowBytes({"p", "q"}), true, {"mine", "p", "q"}, true},
      {"RowOntoStrip", true, RowBytes({"p"}), true, {"mine", "p"}, true},
      {"EmptyRowAddsNothing", false, RowBytes({}), true, {"mine"}, true},
      {"NoMessageIsTakenButAddsNothing", false, QByteArray("not a message"), true, {"mine"}, true},
      {"NoBytesIsRefused", false, QByteArray(), false, {"mine"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a new window, so the keys after it are always "mine" plus what this one drop
    // added.
    StripWindow window;
    Fill(window, {"mine"});
    QMimeData mime;
    mime.setData("data/x-vnd.quil-sv4-ubuttons", row.data);
    // The cast gives both branches of the conditional the same pointer type.
    QWidget* target = row.onStrip ? static_cast<QWidget*>(window.GetCustomUtilityButtonStrip()) : window.centralWidget();
    EXPECT_EQ(Drop(target, &mime), row.accepted);
    EXPECT_EQ(Keys(window), row.after);
    EXPECT_EQ(ShownKeys(window), row.after);
    EXPECT_EQ(window.IsStateUploadPending(), row.uploads);
  }
  // Data of another kind is not offered to the window at all.
  StripWindow window;
  Fill(window, {"mine"});
  QMimeData other;
  // The bytes are a valid row under another format name, so the refusal can only come from the
  // format.
  other.setData("data/x-vnd.quil-sv4-data", RowBytes({"p"}));
  EXPECT_FALSE(Drop(window.centralWidget(), &other));
  EXPECT_EQ(Keys(window), (std::vector<std::string>{"mine"}));
}

// The decision is asked for directly, with the source as an argument, because the events built by
// Drop carry no source widget and so cannot show a row coming back to its own window.
TEST_F(OrvStandardWindowUtilityButtonsTest, ARowIsNeverTakenBackByItsOwnWindow) {
  StripWindow first;
  StripWindow second;
  Fill(first, {"a"});
  Fill(second, {"b"});
  QMimeData row;
  row.setData("data/x-vnd.quil-sv4-ubuttons", RowBytes({"a"}));
  QMimeData other;
  other.setData("data/x-vnd.quil-sv4-data", RowBytes({"a"}));
  QWidget* firstStrip = first.GetCustomUtilityButtonStrip();
  auto* firstContainer = static_cast<CustomUtilityButtonsWidget*>(first.centralWidget());
  auto* secondContainer = static_cast<CustomUtilityButtonsWidget*>(second.centralWidget());
  struct Row {
    const char* name;
    const CustomUtilityButtonsWidget* target;
    const QObject* source;  // null: a drag from another process
    const QMimeData* data;
    bool taken;
  };
  // The first two rows pair a window's strip with each of its own two targets, and both refuse.
  // The next two change only the source or the target, and the row is taken. In the last one the
  // second window would take a row from this source, so the refusal is due to the data.
  const Row rows[] = {
      {"OwnStripOntoOwnContainer", firstContainer, firstStrip, &row, false},
      {"OwnStripOntoOwnStrip", first.GetCustomUtilityButtonStrip(), firstStrip, &row, false},
      {"OtherWindowsStrip", secondContainer, firstStrip, &row, true},
      {"AnotherProcess", firstContainer, nullptr, &row, true},
      {"NoRowData", secondContainer, firstStrip, &other, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.target->TakesRowFrom(r.source, r.data), r.taken);
  }
}

TEST_F(OrvStandardWindowUtilityButtonsTest, UpdateByKeyChangesRemovesOrAddsButtons) {
  // Only a removal asks for an upload itself; a new button may widen the window, whose
  // resize then asks for one.
  enum Upload { kNoUpload, kUpload, kEither };
  struct Row {
    const char* name;
    const char* pattern;  // null: no "btnkey"
    int winaction;        // -1: no "winaction"
    const char* label;    // a "cub_lab0" to carry; null for none
    std::vector<std::string> keysAfter;
    std::vector<std::string> labelsAfter;
    Upload upload;
  };
  // Action 1 changes the buttons whose key matches the pattern and adds none, 0 changes matches or
  // adds a button when there are none, and 2 removes matches. For example "cue*" reaches cue1 and
  // cue2 but not other. The added button gets its key from "btnkey", since the update carries no
  // "cub_key".
  const Row rows[] = {
      {"UpdateMatches", "cue*", 1, "Go", {"cue1", "cue2", "other"}, {"Go", "Go", "other"}, kNoUpload},
      {"UpdateWithoutMatch", "none", 1, "Go", {"cue1", "cue2", "other"}, {"cue1", "cue2", "other"}, kNoUpload},
      {"AddWhenNoneMatches", "newkey", 0, "Fresh", {"cue1", "cue2", "other", "newkey"},
       {"cue1", "cue2", "other", "Fresh"}, kEither},
      {"ZeroUpdatesWhenOneMatches", "other", 0, "Now", {"cue1", "cue2", "other"}, {"cue1", "cue2", "Now"}, kNoUpload},
      {"RemoveMatches", "cue*", 2, nullptr, {"other"}, {"other"}, kUpload},
      {"MissingKeyDoesNothing", nullptr, 2, nullptr, {"cue1", "cue2", "other"}, {"cue1", "cue2", "other"}, kNoUpload},
      {"MissingActionDoesNothing", "*", -1, nullptr, {"cue1", "cue2", "other"}, {"cue1", "cue2", "other"}, kNoUpload},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new window per row keeps the three starting buttons the same for every action.
    StripWindow window;
    Fill(window, {"cue1", "cue2", "other"});
    MessageRef update = GetMessageFromPool(kButtonUpdateCode);
    if (row.pattern != nullptr) ASSERT_EQ(update->AppendString("btnkey", row.pattern), 0);
    // The value -1 stands for leaving the field out, so the message then lacks the action
    // altogether.
    if (row.winaction >= 0) ASSERT_EQ(update->AppendInt8("winaction", static_cast<int8_t>(row.winaction)), 0);
    if (row.label != nullptr) ASSERT_EQ(update->AppendString("cub_lab0", row.label), 0);
    window.MessageReceivedFromHost(update);
    EXPECT_EQ(Keys(window), row.keysAfter);
    EXPECT_EQ(ShownKeys(window), row.keysAfter);
    std::vector<std::string> labels;
    for (uint32_t i = 0; i < window.GetCustomUtilityButtons().GetNumItems(); i++) {
      labels.emplace_back(window.GetCustomUtilityButtons()[i]->labels[0].toStdString());
    }
    EXPECT_EQ(labels, row.labelsAfter);
    // Rows marked kEither skip the check, because whether the window had to widen is not fixed by
    // the test.
    if (row.upload != kEither) EXPECT_EQ(window.IsStateUploadPending(), row.upload == kUpload);
  }
}

TEST_F(OrvStandardWindowUtilityButtonsTest, UpdateKeepsTheSettingsItDoesNotCarry) {
  StripWindow window;
  Fill(window, {"k"});
  OrvCustomUtilityButtonWidget* button = window.GetCustomUtilityButtons()[0];
  // These settings are written straight into the widget, so they can survive the update only if it
  // leaves alone what it does not carry.
  button->labels[1] = "Released";
  button->actions[0] = OrvCustomUtilityButtonWidget::kRecall;
  button->itemIds[0] = 42;
  const QColor color = button->colors[0];

  MessageRef update = GetMessageFromPool(kButtonUpdateCode);
  ASSERT_EQ(update->AppendString("btnkey", "k"), 0);
  ASSERT_EQ(update->AppendInt8("winaction", 1), 0);
  // The item id is the only setting carried: it goes from 42 to 7 while labels, action and colour
  // stay. The same pointer is read afterwards, so the update has to change the button in place and
  // not replace it.
  ASSERT_EQ(update->AppendInt16("cub_iid", 7), 0);
  window.MessageReceivedFromHost(update);
  EXPECT_EQ(button->itemIds[0], 7);
  EXPECT_EQ(button->labels[0], "k");
  EXPECT_EQ(button->labels[1], "Released");
  EXPECT_EQ(button->actions[0], OrvCustomUtilityButtonWidget::kRecall);
  EXPECT_EQ(button->colors[0], color);

  // A field of the wrong type leaves the button as it was.
  MessageRef mistyped = GetMessageFromPool(kButtonUpdateCode);
  ASSERT_EQ(mistyped->AppendString("btnkey", "k"), 0);
  ASSERT_EQ(mistyped->AppendInt8("winaction", 1), 0);
  ASSERT_EQ(mistyped->AppendInt32("cub_lab0", 5), 0);
  // This field is well formed, and on its own it would set the id to 9. The id staying at 7 shows
  // that one mistyped field makes the window drop the whole update, not just that field.
  ASSERT_EQ(mistyped->AppendInt16("cub_iid", 9), 0);
  window.MessageReceivedFromHost(mistyped);
  EXPECT_EQ(button->labels[0], "k");
  EXPECT_EQ(button->itemIds[0], 7);
}

TEST_F(OrvStandardWindowUtilityButtonsTest, CueServerUpdatesButtonsOfTheWindowWithAMatchingTitle) {
  struct Row {
    const char* name;
    const char* titlePattern;
    std::vector<std::string> keysAfter;
  };
  // The update from the cue server also carries a pattern for the window title. "Stage*" matches
  // "Stage Left", so action 0 finds no button called added and creates it; "Foyer*" does not
  // match, and the row stays as it was.
  const Row rows[] = {{"OwnTitle", "Stage*", {"k", "added"}}, {"OtherTitle", "Foyer*", {"k"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StripWindow window;
    // The title is what the pattern is compared with, so it has to be set before the update
    // arrives.
    window.SetCustomTitle("Stage Left");
    Fill(window, {"k"});
    MessageRef update = GetMessageFromPool(kButtonUpdateCode);
    ASSERT_EQ(update->AppendString("wintype", row.titlePattern), 0);
    ASSERT_EQ(update->AppendString("btnkey", "added"), 0);
    ASSERT_EQ(update->AppendInt8("winaction", 0), 0);
    window.MessageReceivedFromAutomation(update);
    EXPECT_EQ(Keys(window), row.keysAfter);
  }
}

}  // namespace
}  // namespace msgkit
