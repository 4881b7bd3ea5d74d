// ZebKRVCard.cpp — CobraNet bundles, the card's address and the realigning restore.
#include "windows/frame/ZebKRVCard.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebSlot.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <vector>

namespace msgkit {

namespace {

// Receive and transmit bundles of types 1-8.
constexpr int32_t kBundleCounts[8][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
constexpr int32_t kBundleRowBias = 32;
// Type 8 has two bundles each way, so its rows get the indices 6 and 7 for receive, then 2 and 3
// for transmit. With at most two bundles per direction the two ranges never meet.
constexpr int32_t kFirstReceiveBundleIndex = 6;
constexpr int32_t kFirstTransmitBundleIndex = 2;

// The context is fixed to "ZebCard", so these strings are looked up there and not under the class
// names that tr() would use.
QString TrKRV(const char* text) { return QCoreApplication::translate("ZebCard", text); }

}  // namespace

ZebBundleEightChannelView::ZebBundleEightChannelView(QWidget* parent, ZebChannelCard* card, int32_t rowNumber,
                                                     bool hasSubType, const QString& caption,
                                                     const QString& bundleLabel, ZebEightChannelView* previous,
                                                     int32_t meterChoice, int32_t kind)
    : ZebEightChannelView(parent, card, rowNumber, hasSubType, caption, 7, previous, meterChoice, kind, 0),
      bundleLabel_(bundleLabel) {
  QFrame* frame = NewSunkenPanelFrame(GetHeader());
  auto* frameLayout = new QHBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->setSpacing(5);
  frameLayout->addWidget(new QLabel(bundleLabel_, frame));
  bundleField_ = new OrvLineEdit(QStringLiteral("88888"), frame);
  MakeWidgetBackgroundSolid(bundleField_);
  frameLayout->addWidget(bundleField_);
  frameLayout->addStretch(1);
  // Position 2 puts the panel after the header's first two items. The cast is unchecked, so the
  // header's layout has to be a QBoxLayout.
  static_cast<QBoxLayout*>(GetHeader()->layout())->insertWidget(2, frame);
  // textChanged also fires when code sets a different text, so a restore that alters the number
  // reports a state change as well.
  connect(bundleField_, &QLineEdit::textChanged, this, &ZebEightChannelView::StateChanged);
  connect(bundleField_, &OrvLineEdit::TextUpdated, this, &ZebBundleEightChannelView::BundleNumberChanged);
}

int32_t ZebBundleEightChannelView::GetBundleNumber() const {
  return ReadLeadingNumber(bundleField_->text(), INT32_MAX, true);
}

// Out-of-range numbers are pulled to the nearest limit: 70000 becomes 65279, and -3 becomes 0,
// which leaves the field empty.
void ZebBundleEightChannelView::SetBundleNumber(int32_t number) {
  number = std::clamp(number, 0, kMaxBundleNumber);
  bundleField_->setText(number > 0 ? QString::number(number) : QString());
}

// Reads the typed text back and replaces it with the clamped number, so "70000" turns into
// "65279".
void ZebBundleEightChannelView::BundleNumberChanged() {
  bundleField_->setText(QString::number(std::clamp(GetBundleNumber(), 0, kMaxBundleNumber)));
}

// The bundle text comes before the base row's text and ends in a comma, as in "Recv Bundle #: 300,
// ". An empty field adds nothing.
void ZebBundleEightChannelView::AppendReportText(String& report) {
  if (!bundleField_->text().isEmpty()) {
    const QString text = bundleLabel_ + QStringLiteral(": ") + bundleField_->text() + QStringLiteral(", ");
    (void)report.AppendChars(text.toUtf8().constData());
  }
  ZebEightChannelView::AppendReportText(report);
}

// Stops at the first append that fails and returns -1, which can leave the row partly filled.
int32_t ZebBundleEightChannelView::SaveToMessage(Message& row, Message* sendSide) {
  if (ZebEightChannelView::SaveToMessage(row, sendSide) != 0) return -1;
  if (row.AppendInt32("bundle", GetBundleNumber()) != 0) return -1;
  return row.AppendInt32("bundleindex", bundleIndex_);
}

void ZebBundleEightChannelView::RestoreFromMessage(const Message& row, bool keepMeterChoice) {
  ZebEightChannelView::RestoreFromMessage(row, keepMeterChoice);
  int32_t number = 0;
  // A row without the field counts as bundle 0, so a restore empties the field instead of keeping
  // the previous number. The bundle index is not read back, because the card assigns it by
  // position.
  if (row.ReadInt32("bundle", number) != 0) number = 0;
  SetBundleNumber(number);
}

// The range check keeps the table lookup in bounds for a type read from a message. Type 7 reads
// entry 6 and gives two receive bundles here and one transmit bundle below.
int32_t ZebKRVCard::GetReceiveBundleCount(int32_t type) { return type >= 1 && type <= 8 ? kBundleCounts[type - 1][0] : 0; }
int32_t ZebKRVCard::GetTransmitBundleCount(int32_t type) { return type >= 1 && type <= 8 ? kBundleCounts[type - 1][1] : 0; }

ZebKRVCard::ZebKRVCard(QWidget* parent, ZebSlot* slot, int32_t type) : ZebChannelCard(parent, slot), type_(type) {
  auto* strip = new QWidget(this);
  auto* stripLayout = new QHBoxLayout(strip);
  stripLayout->addWidget(new QLabel(TrKRV("IP Address:"), strip));
  ipField_ = new OrvLineEdit(QStringLiteral("888.888.888.888"), strip);
  MakeWidgetBackgroundSolid(ipField_);
  stripLayout->addWidget(ipField_);
  stripLayout->addStretch(1);
  layout()->addWidget(strip);
  connect(ipField_, &QLineEdit::textChanged, this, &ZebCard::StateChanged);

  // Only the first row created gets this meter choice, the slot index plus one; the later rows get
  // 0. In slot 2 the first row gets 3, and without a slot it gets 0 too.
  const int32_t firstMeter = slot != nullptr ? slot->GetIndex() + 1 : 0;
  bool first = true;
  // Receive rows are created before transmit rows, and RestoreFromMessage counts on that order
  // when it shifts stored entries.
  for (int32_t pass = 0; pass < 2; ++pass) {
    const bool receive = pass == 0;
    const int32_t count = receive ? GetReceiveBundleCount(type_) : GetTransmitBundleCount(type_);
    // Starting again from null for each direction keeps the first transmit row from being given a
    // receive row as its predecessor.
    ZebBundleEightChannelView* previous = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      // Row numbers restart at 0 for each direction, so it takes the kind (0 receive, 1 transmit)
      // to tell the rows apart. Only transmit rows have a sub type.
      auto* row = new ZebBundleEightChannelView(this, this, i, !receive, TrKRV(receive ? "Inputs" : "Outputs"),
                                                TrKRV(receive ? "Recv Bundle #" : "Xmit Bundle #"), previous,
                                                first ? firstMeter : 0, receive ? 0 : 1);
      row->SetBundleIndex((receive ? kFirstReceiveBundleIndex : kFirstTransmitBundleIndex) + i);
      AddRow(row, kBundleRowBias);
      previous = row;
      first = false;
    }
  }
}

QString ZebKRVCard::GetCardName() const { return GetCardTypeName(type_); }
QString ZebKRVCard::GetChannelTitlePrefix() const { return QStringLiteral("cb"); }

void ZebKRVCard::AppendReportText(String& report) {
  ZebChannelCard::AppendReportText(report);
  const QString text = QStringLiteral("\n    ") + TrKRV("IP Address") + QStringLiteral("=") + ipField_->text();
  (void)report.AppendChars(text.toUtf8().constData());
}

int32_t ZebKRVCard::SaveToMessage(Message& out, Message* sendSide) {
  if (ZebChannelCard::SaveToMessage(out, sendSide) != 0) return -1;
  // Text without a dot is not taken for an address: the field is left out and the save still
  // succeeds. A later restore then finds no "ip" and clears the field.
  if (!ipField_->text().contains(QLatin1Char('.'))) return 0;
  return out.AppendString("ip", ipField_->text().trimmed().toUtf8().constData());
}

void ZebKRVCard::RestoreFromMessage(const Message& in, bool resolveConflicts) {
  int32_t storedType = 0;
  // -1 stands for a message without a card type and leads to the plain restore below. 0 is a real
  // count, as for types 1 and 2.
  const int32_t stored = in.ReadInt32("cardType", storedType) == 0 ? GetReceiveBundleCount(storedType) : -1;
  const int32_t own = GetReceiveBundleCount(type_);
  // Only the receive counts matter here: transmit entries follow the receive entries, so equal
  // counts mean that they already start at the right row.
  if (stored >= 0 && stored != own) {
    // Realign: receive rows first, so the transmit entries move to where this type has them.
    Message copy(in);
    // The entries are taken out in order, the field is deleted, and the adjusted list is appended
    // again. All of this happens on the copy, since the input is const.
    std::vector<MessageRef> rows;
    MessageRef row;
    for (uint32_t i = 0; copy.ReadMessage("row", i, row) == 0; ++i) rows.push_back(row);
    (void)copy.DeleteField("row");
    // The message may hold fewer rows than its type implies; the limit keeps the iterators below
    // inside the list.
    const size_t at = std::min<size_t>(size_t(stored), rows.size());
    if (own > stored) {
      // Going from type 4 (one receive, one transmit) to type 8 (two each), R0 T0 becomes R0, gap,
      // T0. T0 now sits at row 2, the first transmit row of type 8.
      rows.insert(rows.begin() + at, size_t(own - stored), MessageRef());
    } else {
      // Going from type 8 to type 4, R0 R1 T0 T1 loses R1 and becomes R0 T0 T1, so T0 lands on row
      // 1.
      rows.erase(rows.begin() + std::min<size_t>(size_t(own), rows.size()), rows.begin() + at);
    }
    for (const MessageRef& entry : rows) {
      // An inserted gap is an invalid reference, so a pool message takes its place and keeps the
      // entries after it at their shifted positions.
      MessageRef value = entry.IsValid() ? entry : GetMessageFromPool();
      if (!value.IsValid() || copy.AppendMessage("row", value) != 0) break;
    }
    ZebChannelCard::RestoreFromMessage(copy, resolveConflicts);
    String ip;
    // A message without an address clears the field, so the previous one does not stay behind.
    ipField_->setText(copy.ReadString("ip", ip) == 0 ? QString::fromUtf8(ip.Cstr()) : QString());
    return;
  }
  ZebChannelCard::RestoreFromMessage(in, resolveConflicts);
  String ip;
  ipField_->setText(in.ReadString("ip", ip) == 0 ? QString::fromUtf8(ip.Cstr()) : QString());
}

}  // namespace msgkit
