// ZebCPXCard.cpp — controller cards: network settings and their send switch, the Reelix unit's
// ID and login, playback return rows and their entries.
#include "windows/frame/ZebCPXCard.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLineEdit.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebPlugInConfigList.h"
#include "windows/frame/ZebSlot.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace msgkit {

namespace {

// Builds the controller card's panel and moves its settings between the fields, the card message
// and the separate send message. The constructor adds the unit ID, login and return rows only for
// a card with playback, and ends with UpdateEnabled, which reads the finished widgets. Saving and
// restoring both run the base card's part first, then the fields; a value absent from the message
// is replaced by a default. The unit ID is an index claimed in a set shared between cards, and
// SetIndex both clamps it and shows it counted from 1. Field edits reach the page through
// StateChanged.
constexpr QColor kPlaybackIDDuplicateColor(255, 230, 230);
constexpr int32_t kCPXRowFlags = 0x107;       // EQ, delay, dynamics, meters
constexpr int32_t kCPXDefaultOnMask = 0x100;  // meters
constexpr int32_t kCPXOutputBits = 0x207;
constexpr int32_t kCPXDefaultChannelType = 3;
constexpr int32_t kMaxSambaLength = 15;

QString TrCPX(const char* text) { return QCoreApplication::translate("ZebCPXCard", text); }

// The setter assigns through this reference, so a new default reaches cards built or restored
// afterwards and leaves texts already in fields alone.
QString& DefaultDrivePassword() {
  static QString password;
  return password;
}

// Up to four dot-separated decimal parts of at most three digits, each at most 255.
// Sets *complete when there are exactly four non-empty parts.
bool IsDottedQuadPrefix(const QString& text, bool* complete) {
  *complete = false;
  // split keeps empty parts, and the checks below depend on it: an empty text gives one empty part
  // and passes as an unfinished prefix, "1.2." ends in an empty part and passes too, while "1..2"
  // has an empty part before the end and is refused.
  const QStringList parts = text.split(QLatin1Char('.'));
  if (parts.size() > 4) return false;
  for (int32_t i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.size() > 3) return false;
    for (QChar c : part) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    // The length and digit checks come first, so toInt sees at most 999 and cannot fail; 255
    // passes and 256 does not.
    if (!part.isEmpty() && part.toInt() > 255) return false;
    if (part.isEmpty() && i + 1 < parts.size()) return false;  // ".." or a leading dot
  }
  *complete = parts.size() == 4 && !parts.last().isEmpty();
  return true;
}

void SetBaseColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, colour);
  widget->setPalette(palette);
}

}  // namespace

// Answering Invalid rather than Intermediate makes QLineEdit refuse the keystroke itself, so a
// user cannot type a forbidden character or a sixteenth one. Text put in with setText is not held
// back this way.
QValidator::State SambaValidator::validate(QString& text, int& pos) const {
  (void)pos;
  if (text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('"'))) return Invalid;
  return !text.contains(QLatin1Char('=')) && text.size() <= kMaxSambaLength ? Acceptable : Invalid;
}

void SambaValidator::fixup(QString& text) const {
  text.remove(QLatin1Char('='));
  text.remove(QLatin1Char(' '));
  text.remove(QLatin1Char('"'));
}

SambaValidator* SambaValidator::Get() {
  // Owned by the application object: made again for an application made after it.
  static QPointer<SambaValidator> validator;
  if (validator.isNull()) validator = new SambaValidator(QCoreApplication::instance());
  return validator;
}

// The part before a colon must be complete before the rest is looked at: "1.2:" stays
// Intermediate. Four parts and a bare colon are Acceptable, and a begun second address is
// Intermediate until it has four parts as well. A second colon, or any colon where only one
// address is allowed, is Invalid.
QValidator::State ZebNetworkAddressValidator::validate(QString& text, int& pos) const {
  (void)pos;
  if (text.isEmpty()) return Intermediate;
  const int32_t colon = int32_t(text.indexOf(QLatin1Char(':')));
  bool complete = false;
  if (colon < 0) {
    if (!IsDottedQuadPrefix(text, &complete)) return Invalid;
    return complete ? Acceptable : Intermediate;
  }
  if (!allowSecondAddress_ || text.indexOf(QLatin1Char(':'), colon + 1) >= 0) return Invalid;
  if (!IsDottedQuadPrefix(text.left(colon), &complete)) return Invalid;
  if (!complete) return Intermediate;
  const QString second = text.mid(colon + 1);
  if (second.isEmpty()) return Acceptable;
  if (!IsDottedQuadPrefix(second, &complete)) return Invalid;
  return complete ? Acceptable : Intermediate;
}

ZebCPXEightChannelView::ZebCPXEightChannelView(QWidget* parent, ZebChannelCard* card, int32_t rowNumber,
                                               ZebEightChannelView* previous)
    : ZebEightChannelView(parent, card, rowNumber, false, TrCPX("Returns"), kCPXRowFlags, previous, -1, 0,
                          kCPXDefaultOnMask) {
  (void)UpdateExecuteOnEnabled();
  // The call above sets the starting state, since the signal only tells of later changes.
  connect(GetPlugIns(), &ZebPlugInConfigList::PluginsEnabledChanged, this,
          &ZebCPXEightChannelView::UpdateExecuteOnEnabled);
}

// Meters alone (0x100) share no bit with 0x207, so a row that only meters has no output; any of
// the three low bits makes the answer true.
bool ZebCPXEightChannelView::RemotePluginDoesOutput() { return (GetPlugIns()->GetFlags() & kCPXOutputBits) != 0; }

bool ZebCPXEightChannelView::UpdateExecuteOnEnabled() {
  const bool on = GetPlugIns()->GetFlags() != 0;
  GetExecuteOnBox()->setEnabled(on);
  return on;
}

int32_t ZebCPXEightChannelView::SaveToMessage(Message& row, Message* sendSide) {
  if (ZebEightChannelView::SaveToMessage(row, sendSide) != 0) return -1;
  // 1 means no plug-ins are on, 2 that their result is output, 4 that they run without output.
  // Flags 0x100 save as 4, flags 0x101 as 2.
  const int32_t mode = GetPlugIns()->GetFlags() == 0 ? 1 : (RemotePluginDoesOutput() ? 2 : 4);
  return row.AppendInt32("remotemode", mode);
}

void ZebCPXEightChannelView::RestoreFromMessage(const Message& row, bool keepMeterChoice) {
  // The execute-on box is set once more after the base restore, so that it matches the restored
  // flags even if restoring them raised no PluginsEnabledChanged.
  ZebEightChannelView::RestoreFromMessage(row, keepMeterChoice);
  (void)UpdateExecuteOnEnabled();
}

void ZebCPXEightChannelView::CountChannels(int32_t& inputs, int32_t& remote) {
  inputs += kRowChannels;
  // The channels are inputs in either case; they count as remote as well only when the processed
  // signal is output.
  if (RemotePluginDoesOutput()) remote += kRowChannels;
}

int32_t ZebCPXEightChannelView::GetDSPLoadEstimate(int32_t dsp) {
  // Without plug-ins the row runs nowhere, and with them it loads only the DSP chosen in
  // execute-on. The deduction below comes after both tests, so a base estimate of 12 becomes 7.
  if (GetPlugIns()->GetFlags() == 0 || dsp != GetExecuteOnDSP()) return 0;
  return ZebEightChannelView::GetDSPLoadEstimate(dsp) - 5;
}

bool ZebCPXEightChannelView::IsExecuteOnMissing(const ZebIndexSet& dspIDs) {
  // A row with no plug-ins may name an absent DSP without being reported, because nothing would
  // execute there.
  return GetPlugIns()->GetFlags() != 0 && ZebEightChannelView::IsExecuteOnMissing(dspIDs);
}

int32_t ZebCPXEightChannelView::GenerateDSPPlugins(Message& row) {
  ZebPlugInConfigList* plugIns = GetPlugIns();
  const int32_t flags = plugIns->GetFlags();
  // 0 is success here: there is nothing to run, so the message gets no plug-in.
  if (flags == 0) return 0;
  // 0x10 goes in either way and 0x80 only with output: flags 0x100 become 0x110, and 0x101 becomes
  // 0x191.
  return AddDSPPlugin(row, 2, flags | (RemotePluginDoesOutput() ? 0x90 : 0x10), plugIns->GetDelayMS(false),
                      plugIns->GetNumEQs(), plugIns->GetCompType(), -4, -2, true);
}

void ZebCPXCard::SetDefaultDrivePassword(const QString& password) { DefaultDrivePassword() = password; }
QString ZebCPXCard::GetDefaultDrivePassword() { return DefaultDrivePassword(); }

QString ZebCPXCard::GetDefaultIP() const {
  // A card without a page has frame index -1, which is raised to 0 so that the last part starts at
  // 101; frame index 4 gives 105.
  return QStringLiteral("192.168.0.%1").arg(std::max(GetFrameIndex(false), 0) + 101);
}

// trackCode is the number of return rows, clamped to 0-4. With 0 the ID, drive and login pointers
// stay null for the life of the card.
ZebCPXCard::ZebCPXCard(QWidget* parent, ZebSlot* slot, int32_t trackCode)
    : ZebChannelCard(parent, slot), trackCode_(std::clamp(trackCode, 0, 4)) {
  // Only a card in a slot can reach the shared index set, so one built without a slot claims no
  // ID. idField_ is still null at this point, which ClaimCountChanged allows for.
  if (slot != nullptr && HasPlayback()) ZebIndexWatcher::SetIndexSet(FindIndexSet(kIndexKindReelixIDs));
  auto* top = new QWidget(this);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(3, 3, 3, 3);
  topLayout->setSpacing(0);
  auto* inner = new QWidget(top);
  auto* innerLayout = new QVBoxLayout(inner);
  innerLayout->setContentsMargins(3, 3, 3, 3);
  innerLayout->setSpacing(5);
  topLayout->addWidget(inner);
  if (HasPlayback()) {
    auto* idStrip = new QWidget(inner);
    auto* idLayout = new QHBoxLayout(idStrip);
    idLayout->setContentsMargins(0, 0, 0, 0);
    idField_ = NewLabelledLineEdit(TrCPX("Tapx ID"), QStringLiteral("88"), idStrip, idLayout);
    innerLayout->addWidget(idStrip);
    driveButton_ = new QToolButton(inner);
    driveButton_->setText(TrCPX("Drive Setup"));
    innerLayout->addWidget(driveButton_);
    connect(idField_, &QLineEdit::textChanged, this, &ZebCard::StateChanged);
    // Each text change marks the card as changed, but the ID is applied on TextUpdated only,
    // because ReelixIDChanged writes the field's text again.
    connect(idField_, &OrvLineEdit::TextUpdated, this, &ZebCPXCard::ReelixIDChanged);
    connect(driveButton_, &QToolButton::clicked, this, &ZebCPXCard::ShowSetupDriveDialogAux);
  }
  topLayout->addSpacing(5);

  QBoxLayout* panelLayout = topLayout;
  // Without playback the whole strip serves as the network panel, so networkPanel_ is set either
  // way and UpdateEnabled can colour it.
  networkPanel_ = top;
  if (HasPlayback()) {
    networkPanel_ = NewSunkenPanelFrame(top);
    panelLayout = new QVBoxLayout(networkPanel_);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->setSpacing(3);
  }
  auto* addresses = new QWidget(networkPanel_);
  auto* addressLayout = new QHBoxLayout(addresses);
  addressLayout->setContentsMargins(0, 0, 0, 0);
  addressLayout->setSpacing(1);
  ipField_ = AddAddressField(TrCPX("IP"), GetDefaultIP(), true, addresses, addressLayout);
  gatewayField_ = AddAddressField(TrCPX("Gateway"), QStringLiteral("192.168.0.1"), false, addresses, addressLayout);
  netmaskField_ = AddAddressField(TrCPX("Netmask"), QStringLiteral("255.255.255.0"), false, addresses, addressLayout);
  panelLayout->addWidget(addresses);
  sendBox_ = new QCheckBox(TrCPX("Send"), networkPanel_);
  if (!HasPlayback()) {
    addressLayout->addWidget(sendBox_);
  } else {
    auto* login = new QWidget(networkPanel_);
    auto* loginLayout = new QHBoxLayout(login);
    loginLayout->setContentsMargins(0, 0, 0, 0);
    loginLayout->setSpacing(1);
    loginBox_ = new QCheckBox(TrCPX("Require CIFS Login"), login);
    MakeWidgetBackgroundSolid(loginBox_);
    loginLayout->addWidget(loginBox_);
    connect(loginBox_, &QCheckBox::stateChanged, this, &ZebCPXCard::UpdateEnabled);
    connect(loginBox_, &QCheckBox::stateChanged, this, &ZebCard::StateChanged);
    userField_ = NewLabelledLineEdit(TrCPX("Username"), QStringLiteral("XXXXXXXX"), login, loginLayout);
    userField_->setText(QStringLiteral("user"));
    passwordField_ = NewLabelledLineEdit(TrCPX("Password"), QStringLiteral("XXXXXXXX"), login, loginLayout);
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setText(GetDefaultDrivePassword());
    for (OrvLineEdit* field : {userField_, passwordField_}) {
      field->setValidator(SambaValidator::Get());
      // Connected after the starting texts are in, so that filling them does not mark the card as
      // changed.
      connect(field, &QLineEdit::textChanged, this, &ZebCard::StateChanged);
    }
    // The box was made before the login strip existed and moves into it here, at the end of the
    // row.
    sendBox_->setParent(login);
    loginLayout->addWidget(sendBox_);
    panelLayout->addWidget(login);
    topLayout->addWidget(networkPanel_, 100);
  }
  MakeWidgetBackgroundSolid(sendBox_);
  // Ticking Send recolours the panel but does not raise StateChanged: the tick is no part of the
  // card message and goes out only through sendSide.
  connect(sendBox_, &QCheckBox::stateChanged, this, &ZebCPXCard::UpdateEnabled);
  // The base constructor made this layout; adding the strip ahead of the rows keeps it above them.
  layout()->addWidget(top);

  ZebCPXEightChannelView* previous = nullptr;
  for (int32_t i = 0; i < trackCode_; ++i) {
    // Each row is handed the one before it, null for the first. A track code of 3 makes rows 0, 1
    // and 2.
    auto* row = new ZebCPXEightChannelView(this, this, i, previous);
    AddRow(row, 0);
    previous = row;
  }
  // Must follow the creation of the boxes, fields and panel, all of which it dereferences.
  UpdateEnabled();
}

ZebCPXCard::~ZebCPXCard() = default;

OrvLineEdit* ZebCPXCard::AddAddressField(const QString& label, const QString& text, bool allowSecondAddress,
                                         QWidget* parent, QBoxLayout* layout) {
  OrvLineEdit* field = NewLabelledLineEdit(label, QStringLiteral("255.255.255.255"), parent, layout);
  // The field owns its validator, and each address field has its own because the permission for a
  // second address differs.
  field->setValidator(new ZebNetworkAddressValidator(field, allowSecondAddress));
  field->setText(text);
  // A stored text the daemon would refuse is shown, in light red, for the operator to mend.
  const auto paint = [field] {
    QString current = field->text();
    int pos = 0;
    // Only Acceptable counts as good, so a half-typed address is tinted like a wrong one. validate
    // takes a modifiable text, hence the copy.
    const bool good = field->validator()->validate(current, pos) == QValidator::Acceptable;
    SetBaseColour(field, good ? QApplication::palette().color(QPalette::Base) : kPlaybackIDDuplicateColor);
  };
  connect(field, &QLineEdit::textChanged, this, paint);
  connect(field, &QLineEdit::textChanged, this, &ZebCard::StateChanged);
  // The text was set before the signals were connected, so the first colouring needs this direct
  // call.
  paint();
  return field;
}

QString ZebCPXCard::GetCardName() const { return HasPlayback() ? TrCPX("Corvane with Reelix") : TrCPX("Corvane"); }

int32_t ZebCPXCard::GetCardType() const {
  // The type numbers do not rise with the row count (one row is 31, two rows are 17), so they
  // cannot be computed from it. The default case is four rows, as the constructor clamps the code.
  switch (trackCode_) {
    case 0: return 16;
    case 1: return 31;
    case 2: return 17;
    case 3: return 32;
    default: return 33;
  }
}

QString ZebCPXCard::GetChannelTitlePrefix() const { return QStringLiteral("rl"); }

int32_t ZebCPXCard::GetFirstUnnumberedKind() { return HasPlayback() && GetIndex() < 0 ? kIndexKindReelixIDs : -1; }

void ZebCPXCard::SetIndex(int32_t index) {
  if (idField_ == nullptr) return;
  // Index 70 becomes 63 and shows as "64"; -1 becomes 0 and shows as "1". The field is filled from
  // GetIndex, so it shows the index in force and not the one asked for.
  ZebIndexWatcher::SetIndex(std::clamp(index, 0, kMaxPlaybackID));
  idField_->setText(QString::number(int64_t(GetIndex()) + 1));
}

void ZebCPXCard::ClaimCountChanged(int32_t count) {
  if (idField_ != nullptr) {
    // A count of 1 is this card's own claim. Any other count tints the field, so cards sharing an
    // ID stand out.
    SetBaseColour(idField_, count == 1 ? QApplication::palette().color(QPalette::Base) : kPlaybackIDDuplicateColor);
  }
}

// The field counts from 1 and the index from 0, so a typed 12 becomes index 11. SetIndex then
// writes the number back, replacing an entry that was out of range.
void ZebCPXCard::ReelixIDChanged() { SetIndex(ReadLeadingNumber(idField_->text(), kMaxPlaybackID + 2, true) - 1); }

void ZebCPXCard::UpdateEnabled() {
  // The plain colour comes from the card's palette, not the panel's, which may still be yellow
  // from an earlier call.
  const QColor panel = sendBox_->isChecked() ? QColor(Qt::yellow) : palette().color(QPalette::Active, QPalette::Window);
  QPalette colours = networkPanel_->palette();
  colours.setColor(QPalette::Window, panel);
  networkPanel_->setPalette(colours);
  networkPanel_->setAutoFillBackground(true);
  if (HasPlayback()) {
    userField_->setEnabled(loginBox_->isChecked());
    passwordField_->setEnabled(loginBox_->isChecked());
  }
}

void ZebCPXCard::ShowSetupDriveDialogAux() { ShowSetupDriveDialog(int16_t(GetIndex())); }

void ZebCPXCard::AppendReportText(String& report) {
  ZebChannelCard::AppendReportText(report);
  if (!HasPlayback()) return;
  const QString text = QStringLiteral("\n   ") + TrCPX("Reelix ID") + QString::number(int64_t(GetIndex()) + 1);
  (void)report.AppendChars(text.toUtf8().constData());
}

int32_t ZebCPXCard::SaveToMessage(Message& out, Message* sendSide) {
  if (ZebChannelCard::SaveToMessage(out, sendSide) != 0) return -1;
  if (out.AppendBool("forceremote", true) != 0) return -1;
  // Stored counted from 0, one less than the number in the field.
  if (HasPlayback() && out.AppendInt32("tapxid", GetIndex()) != 0) return -1;
  // A text beginning with "<" is left out, so a later restore finds no "ip" and shows GetDefaultIP
  // instead.
  if (!ipField_->text().startsWith(QLatin1Char('<')) &&
      out.AppendString("ip", ipField_->text().toUtf8().constData()) != 0) {
    return -1;
  }
  if (out.AppendString("gateway", gatewayField_->text().toUtf8().constData()) != 0) return -1;
  if (out.AppendString("netmask", netmaskField_->text().toUtf8().constData()) != 0) return -1;
  if (out.AppendInt32("defaultchantype", kCPXDefaultChannelType) != 0) return -1;
  if (HasPlayback()) {
    if (out.AppendBool("requirelogin", loginBox_->isChecked()) != 0) return -1;
    if (out.AppendString("login", userField_->text().toUtf8().constData()) != 0) return -1;
    // The mixer daemon reads the password from here; it is never logged or reported.
    if (out.AppendString("passwd", passwordField_->text().toUtf8().constData()) != 0) return -1;
  }
  // A null sendSide is a plain save without a send request. Otherwise the mark goes beside the
  // configuration, not into the card: frame index 2 and slot 0 give "cpx-send-2-0".
  if (sendSide == nullptr || !sendBox_->isChecked()) return 0;
  // The slot's own index: for a hardware slot 0-3, as the daemon looks the mark up.
  const long slotIndex = GetSlot() != nullptr ? long(GetSlot()->GetIndex()) : -1;
  const QByteArray name = QStringLiteral("cpx-send-%1-%2").arg(long(GetFrameIndex(false))).arg(slotIndex).toLatin1();
  return sendSide->AppendBool(name.constData(), true);
}

void ZebCPXCard::RestoreFromMessage(const Message& in, bool resolveConflicts) {
  ZebChannelCard::RestoreFromMessage(in, resolveConflicts);
  if (HasPlayback()) {
    int32_t id = -1;
    // Without a stored ID the frame index is the first choice; a missing page gives -1, which
    // SetIndex raises to 0.
    if (in.ReadInt32("tapxid", id) != 0) id = GetFrameIndex(false);
    SetIndex(id);
    if (GetIndexSet() != nullptr && resolveConflicts) {
      // Keeps the restored ID if this card is its only claimant, otherwise tries 0, 1, 2 and so
      // on, claiming each before the next pass tests its count. If 5, 0 and 1 are held elsewhere,
      // a restored 5 ends as 2. With all 64 held, the card stays on 63 and shares it.
      for (int32_t i = 0; i <= kMaxPlaybackID; ++i) {
        if (GetIndex() >= 0 && GetIndexSet()->GetClaimCount(GetIndex()) <= 1) break;
        SetIndex(i);
      }
    }
  }
  // One buffer serves all the reads; each result is tested before the text is used, so a failed
  // read cannot pass on the previous field's value.
  String text;
  ipField_->setText(in.ReadString("ip", text) == 0 ? QString::fromUtf8(text.Cstr()) : GetDefaultIP());
  gatewayField_->setText(in.ReadString("gateway", text) == 0 ? QString::fromUtf8(text.Cstr())
                                                             : QStringLiteral("192.168.0.1"));
  netmaskField_->setText(in.ReadString("netmask", text) == 0 ? QString::fromUtf8(text.Cstr())
                                                             : QStringLiteral("255.255.255.0"));
  if (!HasPlayback()) return;
  bool login = false;
  // A missing entry and a stored false both clear the box, so no tick survives from before the
  // restore.
  loginBox_->setChecked(in.ReadBool("requirelogin", login) == 0 && login);
  userField_->setText(in.ReadString("login", text) == 0 ? QString::fromUtf8(text.Cstr()) : QStringLiteral("user"));
  passwordField_->setText(in.ReadString("passwd", text) == 0 ? QString::fromUtf8(text.Cstr())
                                                             : GetDefaultDrivePassword());
  UpdateEnabled();
}

}  // namespace msgkit
