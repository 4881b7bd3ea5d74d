// OrvSimpleWidgetTest.cpp — subscription while shown, value drag and drop, pixmap cache, drag payload test, tool tip, Edit menu hook.
#include "widgets/OrvSimpleWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmapCache>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// The index n is zero-based, while tool tips show it one-based: InputPan(4) appears as input 5.
ControlPointAddress InputPan(int16_t n) { return ControlPointAddress(kInput, kPan, n); }


// Opens the widget's drop handler to hand-built events.
class DropTarget : public OrvSimpleWidget {
 public:
  using OrvSimpleWidget::OrvSimpleWidget;
  // dropEvent is protected in QWidget, so the tests reach it through this forwarding method.
  void Dropped(QDropEvent* event) { dropEvent(event); }
};

class OrvSimpleWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  }

  // Counts the calls of one kind recorded since the gateway's list was last cleared. Tests that
  // need a fresh count clear the list first.
  int Count(const char* op) const {
    int n = 0;
    for (const auto& call : gateway.calls) n += call.op == op ? 1 : 0;
    return n;
  }

  // Sends a press without a matching release. The button is passed twice, as the one that caused
  // the event and as the one now held down, which is the state Qt reports for a real press.
  static void Press(QWidget& widget, Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
  }

  // Handed straight to the widget: Qt routes sent drop events only inside a drag.
  static bool Drop(DropTarget& widget, const QMimeData& mime) {
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    // The flag is cleared explicitly so that a true result can come only from the handler
    // accepting the drop.
    drop.setAccepted(false);
    widget.Dropped(&drop);
    return drop.isAccepted();
  }

  RecordingGateway gateway;
  msgkit_test::DragRecorder drags;
};

// Visibility drives the subscription: setting an address on a hidden widget subscribes to nothing,
// showing it subscribes and fetches the known value, and hiding it drops both the subscription and
// the value. A default address and a default value stand for "none".
TEST_F(OrvSimpleWidgetTest, SubscribesOnlyWhileShownAndClearsWhenHidden) {
  gateway.SetKnownValue(InputPan(4), ControlPointValue(0.25f));
  OrvSimpleWidget widget(&gateway, nullptr, nullptr);
  widget.SetBaseAddress(InputPan(4));
  EXPECT_EQ(Count("Subscribe"), 0);
  EXPECT_EQ(widget.GetSubscribedAddress(), ControlPointAddress());

  widget.show();
  ASSERT_EQ(Count("Subscribe"), 1);
  EXPECT_EQ(widget.GetSubscribedAddress(), InputPan(4));
  EXPECT_EQ(widget.GetRawValue(), ControlPointValue(0.25f));

  widget.hide();
  EXPECT_EQ(Count("Unsubscribe"), 1);
  EXPECT_EQ(widget.GetSubscribedAddress(), ControlPointAddress());
  // The value is emptied on hiding, so a stale 0.25 cannot be mistaken for the current value when
  // the widget is shown again.
  EXPECT_EQ(widget.GetRawValue(), ControlPointValue());

  // A change made elsewhere while hidden is what the next show brings.
  gateway.SetKnownValue(InputPan(4), ControlPointValue(0.75f));
  widget.show();
  EXPECT_EQ(Count("Subscribe"), 2);
  EXPECT_EQ(widget.GetRawValue(), ControlPointValue(0.75f));
}

TEST_F(OrvSimpleWidgetTest, ShownWidgetIsEnabledExactlyWhenTheUserMayChangeIt) {
  bool permitted = false;
  // The callback reads the local flag by reference, so flipping the flag changes the answer to
  // later queries without replacing the callback. The widget is declared after the flag and is
  // destroyed before it.
  gateway.permits = [&](const ControlPointAddress&) { return permitted; };
  OrvSimpleWidget widget(&gateway, nullptr, nullptr);
  widget.SetBaseAddress(InputPan(2));
  widget.show();
  EXPECT_FALSE(widget.isEnabled());
  // Permission granted while hidden: the next show enables it.
  widget.hide();
  // Changing the flag notifies nobody. The widget learns of it because showing evaluates the
  // permission again, which is why each change here sits between a hide and a show.
  permitted = true;
  widget.show();
  EXPECT_TRUE(widget.isEnabled());
  widget.hide();
  permitted = false;
  widget.show();
  EXPECT_FALSE(widget.isEnabled());
}

TEST_F(OrvSimpleWidgetTest, RightPressDragsTheValueLeftPressDoesNothing) {
  gateway.SetKnownValue(InputPan(0), ControlPointValue(0.5f));
  OrvSimpleWidget widget(&gateway, nullptr, nullptr);
  widget.SetBaseAddress(InputPan(0));
  widget.show();

  Press(widget, Qt::LeftButton);
  // A left press must leave the recorder empty. This is checked before the right press, since a
  // recorded drag would hide the difference.
  EXPECT_EQ(msgkit_test::DragRecorder::Last(), nullptr);

  Press(widget, Qt::RightButton);
  ASSERT_NE(msgkit_test::DragRecorder::Last(), nullptr);
  String description;
  int32_t kind = -1;
  ASSERT_FALSE(ParseDragMimeData(msgkit_test::DragRecorder::Last().get(), &kind, nullptr, nullptr, &description, nullptr).isEmpty());
  // The description in the mime data is the widget's archive key. Drop targets are matched by this
  // key, so it has to equal what GetArchiveKey returns.
  EXPECT_STREQ(description.Cstr(), widget.GetArchiveKey().Cstr());
  EXPECT_EQ(description.Cstr()[0], 's');
  const String expectedText = widget.GetDescription();
  EXPECT_EQ(msgkit_test::DragRecorder::Last()->text().toStdString(), std::string(expectedText.Cstr()));
  // The plain text of the drag is the widget's description, with a colon and a space inside it, so
  // that it can also be dropped on ordinary text fields.
  EXPECT_NE(msgkit_test::DragRecorder::Last()->text().indexOf(QStringLiteral(": ")), -1);

  MessageRef payload;
  int32_t modifiers = 0;
  ASSERT_EQ(DragPayload(true, msgkit_test::DragRecorder::Last().get()).GetMessage(payload, modifiers), 0);
  EXPECT_EQ(payload->what, kSubscriberArchiveTypeCode);
  // The payload holds the value in two forms, a "values" field and a nested "subval" message, and
  // a reader may rely on either being present.
  EXPECT_TRUE(payload->HasField(String("values")));
  EXPECT_TRUE(payload->HasField(String("subval")));
}

TEST_F(OrvSimpleWidgetTest, DropReachesFirstMatchingHolderUpTheChain) {
  msgkit_test::HolderWidget outer("outer", 1);
  // The widget is a child of outer, which deletes it. It is therefore created with plain new and
  // must not be deleted here.
  auto* widget = new DropTarget(&gateway, nullptr, &outer);
  widget->SetBaseAddress(InputPan(2));
  outer.show();

  // Data dragged from a sibling control of the same kind lands on the widget itself.
  OrvSimpleWidget source(&gateway, nullptr, nullptr);
  source.SetBaseAddress(InputPan(7));
  source.show();
  // The source has index 7 and the target index 2. The target must take over the value 0.125 for
  // its own address and not refuse it because the addresses differ.
  source.ControlPointValueUpdated(InputPan(7), ControlPointValue(0.125f));
  Press(source, Qt::RightButton);
  ASSERT_NE(msgkit_test::DragRecorder::Last(), nullptr);
  gateway.calls.clear();
  EXPECT_TRUE(Drop(*widget, *msgkit_test::DragRecorder::Last()));
  EXPECT_EQ(widget->GetRawValue(), ControlPointValue(0.125f));
  // The widget itself took the data, so the search stopped there and the enclosing holder was
  // never asked to restore anything.
  EXPECT_EQ(outer.restores, 0);

  // Data keyed for the enclosing holder passes the widget by.
  MessageRef m = GetMessageFromPool(0);
  // The holder reads this field back through Value(), so the 9 shows that the payload arrived and
  // not merely that the drop was accepted.
  ASSERT_EQ(m->AppendInt32("v", 9), 0);
  // No drag takes over this mime data and a QDropEvent only points to it, so the test keeps
  // ownership.
  std::unique_ptr<QMimeData> forOuter(NewDragMimeData(0, String("outer"), *m, QString()));
  EXPECT_TRUE(Drop(*widget, *forOuter));
  EXPECT_EQ(outer.Value(), 9);

  // Data no holder takes, and foreign data, are refused.
  std::unique_ptr<QMimeData> unknown(NewDragMimeData(0, String("s99"), *m, QString()));
  QMimeData foreign;
  // The mime type is the right one but the bytes are not a valid payload, so the refusal has to
  // come from parsing the content and not from the type.
  foreign.setData(QString::fromLatin1(kSV4DragMimeType), QByteArray("garbage"));
  EXPECT_FALSE(Drop(*widget, *unknown));
  EXPECT_FALSE(Drop(*widget, foreign));
  // Still 1 from the earlier accepted drop: neither refused drop reached the holder's restore.
  EXPECT_EQ(outer.restores, 1);
}

// Counts how often a pixmap is really generated, which reveals cache hits, and can be told to fail
// with a nonzero status.
class CountingGenerator : public IPixmapGenerator {
 public:
  int32_t GeneratePixmap(const String&, QPixmap& pixmap) override {
    ++generated;
    if (fail) return 1;
    // Filling keeps the pixmap's size, so the 10 by 20 result checked below comes from the caller,
    // which sizes the pixmap beforehand.
    pixmap.fill(Qt::red);
    return 0;
  }
  int generated = 0;
  bool fail = false;
};

TEST_F(OrvSimpleWidgetTest, PixmapsAreMadeOncePerKeyAndSize) {
  // QPixmapCache is shared by the whole process. Entries left by other tests could otherwise
  // satisfy a lookup and upset the generation counts.
  QPixmapCache::clear();
  CountingGenerator a;
  CountingGenerator b;
  QPixmap out;
  EXPECT_EQ(a.GetCachedPixmap(String("thumb"), 10, 20, out), 0);
  EXPECT_EQ(out.size(), QSize(10, 20));
  // A second generator with the same key and size is served from the first one's entry, so the
  // counts add up to 1. Keys are thus shared between generators and must be unique across them.
  EXPECT_EQ(b.GetCachedPixmap(String("thumb"), 10, 20, out), 0);
  EXPECT_EQ(a.generated + b.generated, 1);
  QPixmap found;
  EXPECT_TRUE(QPixmapCache::find(QStringLiteral("ipg_10x20_thumb"), &found));

  // Width and height are both part of the key: 20 by 10 is looked up as ipg_20x10_thumb, misses,
  // and makes the second generator work for the first time.
  EXPECT_EQ(b.GetCachedPixmap(String("thumb"), 20, 10, out), 0);
  EXPECT_EQ(b.generated, 1);

  CountingGenerator failing;
  failing.fail = true;
  // The 3 by 3 size differs from the requested 4 by 4, so any write to the output on failure would
  // show. The generator's status 1 reaches the caller as -1, and nothing is cached.
  QPixmap untouched(3, 3);
  EXPECT_EQ(failing.GetCachedPixmap(String("groove"), 4, 4, untouched), -1);
  EXPECT_EQ(untouched.size(), QSize(3, 3));
  EXPECT_FALSE(QPixmapCache::find(QStringLiteral("ipg_4x4_groove"), &found));
  EXPECT_EQ(failing.GetCachedPixmap(String("groove"), 0, 4, untouched), -1);
}

// The return value and the output flag answer different questions: the first is true for any
// payload of the program's own format, the second only for the type codes that carry a value.
TEST_F(OrvSimpleWidgetTest, ValueDragPayloadTest) {
  struct Case {
    const char* name;
    uint32_t what;
    bool ours;
    bool result;
    bool isValue;
  } cases[] = {
      {"value", kSubscriberArchiveTypeCode, true, true, true},
      {"subcue data", MakeTypeCode("dbon"), true, true, true},
      {"other payload", MakeTypeCode("xxxx"), true, true, false},
      {"foreign", 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QMimeData> mime;
    if (c.ours) {
      mime.reset(NewDragMimeData(0, String("s0"), Message(c.what), QString()));
    } else {
      // Plain text has no type code, so the 0 in the table is unused for this case.
      mime = std::make_unique<QMimeData>();
      mime->setText(QStringLiteral("plain"));
    }
    ASSERT_NE(mime, nullptr);
    bool isValue = false;
    EXPECT_EQ(IsValueDragPayload(mime.get(), isValue), c.result);
    EXPECT_EQ(isValue, c.isValue);
  }
}

TEST_F(OrvSimpleWidgetTest, ToolTipNamesTheControlPointOrFallsBack) {
  OrvSimpleWidget widget(&gateway, nullptr, nullptr);
  // A null string, as opposed to a text, means that the widget has no control point to name and
  // its own tip applies.
  EXPECT_TRUE(widget.GetToolTipText(QPoint()).isNull());  // no address
  widget.SetBaseAddress(InputPan(4));
  EXPECT_TRUE(widget.GetToolTipText(QPoint()).isNull());  // hidden: no effective address
  widget.show();
  const QString text = widget.GetToolTipText(QPoint());
  EXPECT_FALSE(text.isNull());
  EXPECT_TRUE(text.contains(QLatin1Char('5'))) << text.toStdString();  // one-based
  EXPECT_FALSE(text.contains(QLatin1Char('4'))) << text.toStdString();

  // A trailing zero is index 0 (input 1), not an open component.
  widget.SetBaseAddress(ControlPointAddress(kInput, kPan));
  // The address was changed while the widget was shown, and the tip follows at once without a new
  // show.
  EXPECT_TRUE(widget.GetToolTipText(QPoint()).contains(QLatin1Char('1'))) << widget.GetToolTipText(QPoint()).toStdString();
  EXPECT_FALSE(widget.GetToolTipText(QPoint()).contains(QLatin1Char('*'))) << widget.GetToolTipText(QPoint()).toStdString();

  widget.SetBaseAddress(ControlPointAddress(3, 4));  // index-only: the widget's own tip
  EXPECT_TRUE(widget.GetToolTipText(QPoint()).isNull());
}

// The hook is a plain function pointer and cannot capture anything, so its arguments are kept in
// globals for the test to read.
QWidget* gMenuWindow = nullptr;
IClipboardTarget* gMenuTarget = nullptr;
void RecordMenu(QWidget* window, IClipboardTarget* target) {
  gMenuWindow = window;
  gMenuTarget = target;
}

TEST_F(OrvSimpleWidgetTest, FocusRefreshesTheWindowsEditMenu) {
  QWidget window;
  auto* widget = new OrvSimpleWidget(&gateway, nullptr, &window);
  SetUpdateEditMenuHook(&RecordMenu);
  QFocusEvent focus(QEvent::FocusIn);
  // The focus event is sent directly because real focus would need a shown and active window, and
  // this one is still hidden.
  QCoreApplication::sendEvent(widget, &focus);
  // Removed before the checks and before window.show(), which may move focus and would otherwise
  // overwrite the recorded arguments.
  SetUpdateEditMenuHook(nullptr);
  EXPECT_EQ(gMenuWindow, &window);
  EXPECT_EQ(gMenuTarget, static_cast<IClipboardTarget*>(widget));

  uint32_t selected = 0;
  uint32_t marked = 0;
  // The result is a bit set, so the copy bit is masked out and the state of other operations does
  // not matter here.
  EXPECT_EQ(widget->GetEditOperationFlags(selected, marked) & kEditCopy, 0u);  // no address yet
  widget->SetBaseAddress(InputPan(1));
  window.show();
  // Copying becomes available once there is both an address and a visible widget, the same
  // condition under which the widget holds a value.
  EXPECT_NE(widget->GetEditOperationFlags(selected, marked) & kEditCopy, 0u);
  EXPECT_TRUE(widget->GetItemTypeName(false) == "Control Point Value");
}

}  // namespace
}  // namespace msgkit
