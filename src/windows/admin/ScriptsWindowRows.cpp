// ScriptsWindowRows.cpp — the rows of the script execution window and the header above them.
#include "windows/admin/ScriptsWindowRows.h"

#include "controlpoints/ComponentCodes.h"
#include "db/OrvDBObject.h"
#include "db/OrvSupportFileHeader.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/ChannelLabelTextWidget.h"
#include "widgets/OrvPageView.h"
#include "widgets/OrvSetValueButtonWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QResizeEvent>

namespace msgkit {
namespace {

using namespace component;

constexpr const char* kSupportFilesFolderText = "default/sfiles/";

// The row's widgets the header labels stand over, in label order.
constexpr const char* kScriptsHeaderTargets[4] = {"ssts", "scmd", "tplb", "slbl"};

ControlPointAddress ScriptAddress(int16_t what) { return ControlPointAddress(kScript, what); }

// Row n shows script n: the page index goes into the third component.
void BindToScriptSlot(SingleAddressSubscriber* widget, int16_t what) {
  widget->SetBaseAddress(ScriptAddress(what));
  widget->SetOffsetAddress(0, ControlPointAddress(0, 0, 1));
}

QIcon ScriptTransportIcon(bool start) {
  const QSize size = start ? QSize(23, 25) : QSize(17, 17);
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 40, 40), 1));
  if (start) {
    painter.setBrush(QColor(40, 170, 40));
    painter.drawPolygon(QPolygon({QPoint(5, 4), QPoint(19, 12), QPoint(5, 20)}));
  } else {
    painter.setBrush(QColor(190, 40, 40));
    painter.drawRect(3, 3, 11, 11);
  }
  return QIcon(pixmap);
}

QString Blanked(const char* text) { return QCoreApplication::translate("ScriptsViewHeaderStrip", text) + QLatin1Char(' '); }

}  // namespace

// --- ScriptStatusLabelWidget ---

ScriptStatusLabelWidget::ScriptStatusLabelWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                                 QWidget* parent)
    : OrvLabelWidget(gateway, pageSource, parent) {
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(true);
  RefreshDisplay();
}

void ScriptStatusLabelWidget::RefreshDisplay() {
  QString text;
  QString why;
  if (ComputeEffectiveAddress(false) == ControlPointAddress()) {
    background_ = QApplication::palette().color(QPalette::Disabled, QPalette::Base);
  } else {
    const ControlPointValue& value = GetRawValue();
    const int32_t status = value.GetType() == kValueTypeInt32 ? value.GetInt32() : kScriptStatusIdle;
    // The mixer daemon leaves a text in place of the idle status when the script could
    // not start or ended with an error: what it could not open, its last line.
    if (value.GetType() == kValueTypeString) why = QString::fromUtf8(value.GetString()).trimmed();
    if (!why.isEmpty()) {
      text = QCoreApplication::translate("ScriptStatusLabelWidget", "Failed");
      background_ = QColor(255, 80, 80);
    } else if (status == kScriptStatusRunning) {
      text = QCoreApplication::translate("ScriptStatusLabelWidget", "Running");
      background_ = QColor(128, 255, 128);
    } else if (status == kScriptStatusRestart) {
      text = QCoreApplication::translate("ScriptStatusLabelWidget", "Restart");
      background_ = QColor(Qt::yellow);
    } else {
      text = QCoreApplication::translate("ScriptStatusLabelWidget", "Idle");
      background_ = QColor(255, 128, 128);
    }
  }
  setText(text);
  failure_ = why;
  SetWidgetBackgroundColor(this, background_, true);
}

QString ScriptStatusLabelWidget::GetToolTipText(const QPoint& position) const {
  const QString address = OrvLabelWidget::GetToolTipText(position);
  if (failure_.isEmpty()) return address;
  const QString failed = QCoreApplication::translate("ScriptStatusLabelWidget", "Failed: %1").arg(failure_);
  return address.isEmpty() ? failed : address + QLatin1Char('\n') + failed;
}

void ScriptStatusLabelWidget::showEvent(QShowEvent* event) {
  setFixedWidth(fontMetrics().horizontalAdvance(QCoreApplication::translate("ScriptStatusLabelWidget", "Running")) + 5);
  OrvLabelWidget::showEvent(event);
}

void ScriptStatusLabelWidget::paintEvent(QPaintEvent* event) {
  OrvLabelWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(background_.darker(150));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- ScriptCommandTextWidget ---

ScriptCommandTextWidget::ScriptCommandTextWidget(ScriptsRow* row, IControlPointValueUpdateGateway* gateway,
                                                 IPageController* pageSource, QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent), row_(row) {
  SetFixedSizingText(QCoreApplication::translate("ScriptCommandTextWidget", "pythonscript.py"));
}

ControlPointValue ScriptCommandTextWidget::ParseText(const QString& text) const {
  // A command is a name: "12" or "1.50" stay as typed.
  return ControlPointValue(String(text.toUtf8().constData()));
}

int32_t ScriptCommandTextWidget::ClampToRange(ControlPointValue& value) const {
  const String text = value.GetType() == kValueTypeString ? String(value.GetString()) : value.ToString();
  const char* begin = text.Cstr();
  const char* end = begin + text.Length();
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
  value = ControlPointValue(String(begin, static_cast<uint32_t>(end - begin)));
  return 0;
}

void ScriptCommandTextWidget::CheckCommand() {
  const ControlPointValue& value = GetRawValue();
  const bool hasCommand = value.GetType() == kValueTypeString && value.GetString()[0] != '\0';
  if (hasCommand == hasCommand_) return;
  hasCommand_ = hasCommand;
  if (row_ != nullptr) row_->SetScriptControlsActive(hasCommand);
}

void ScriptCommandTextWidget::RefreshDisplay() {
  OrvTextWidget::RefreshDisplay();
  CheckCommand();
}

int32_t ScriptCommandTextWidget::SendValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) {
  const int32_t result = OrvTextWidget::SendValues(addresses, values);
  CheckCommand();
  return result;
}

bool ScriptCommandTextWidget::HasAddressText(const String& text) const {
  return text == kSupportFilesFolderText || OrvTextWidget::HasAddressText(text);
}

int32_t ScriptCommandTextWidget::RestoreFromMessage(const Message& archive, uint32_t archiveFlags) {
  if (!archive.HasField(String("drg_obj"))) return OrvTextWidget::RestoreFromMessage(archive, archiveFlags);
  Hashtable<int32_t, MessageRef> dragged;
  MessageRef object;  // the first object of the drag, in the order it was packed
  if (GetDraggedObjects(archive, dragged) != 0 || archive.ReadMessage(String("drg_obj"), 0, object) != 0 || !object) {
    return -1;
  }
  OrvSupportFileHeader header;
  if (object->what != header.GetTypeCode() || header.SetFromMessage(*object) != 0) return -1;
  SetNormalizedValue(ControlPointValue(header.GetName()), 0);
  RefreshDisplay();
  return 0;
}

// --- ScriptsRow ---

ScriptsRow::ScriptsRow(IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                       OrvPageView* view, QWidget* parent)
    : OrvPageStrip(ScriptAddress(kSelect), 0, hostGateway, mixerGateway, view, parent) {
  QHBoxLayout* layout = NewHBoxLayout(this, 1, 3);
  QWidget* index = CreatePageLabelButton(this, false, -1);
  index->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("88")) + 16);
  layout->addWidget(index, 0);

  status_ = new ScriptStatusLabelWidget(mixerGateway, view, this);
  status_->setObjectName(QStringLiteral("ssts"));
  BindToScriptSlot(status_, kStatus);
  layout->addWidget(status_, 1);

  command_ = new ScriptCommandTextWidget(this, mixerGateway, view, this);
  command_->setObjectName(QStringLiteral("scmd"));
  BindToScriptSlot(command_, kCommand);
  layout->addWidget(command_, 1);

  auto* transport = new QWidget(this);
  transport->setObjectName(QStringLiteral("tplb"));
  QHBoxLayout* buttons = NewHBoxLayout(transport, 0, 0);
  for (const bool start : {true, false}) {
    auto* button = new OrvSetValueButtonWidget(false, QString(),
                                               ControlPointValue(start ? kScriptStatusRunning : kScriptStatusIdle),
                                               mixerGateway, view, transport);
    button->setObjectName(QLatin1String(start ? "start" : "stop"));
    // A control button is text-only; these have no text, and drawn text-only they were
    // blank slivers a few pixels wide.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(ScriptTransportIcon(start));
    button->setIconSize(start ? QSize(23, 25) : QSize(17, 17));
    button->setToolTip(start ? tr("Start Script") : tr("Stop Script"));
    BindToScriptSlot(button, kStatus);
    buttons->addWidget(button);
    (start ? start_ : stop_) = button;
  }
  layout->addWidget(transport, 0);

  comment_ = new ChannelLabelTextWidget(false, mixerGateway, view, this);
  comment_->setObjectName(QStringLiteral("slbl"));
  BindToScriptSlot(comment_, kLabel);
  layout->addWidget(comment_, 2);

  SetScriptControlsActive(false);  // until a command arrives
}

void ScriptsRow::SetScriptControlsActive(bool active) {
  for (SingleAddressSubscriber* widget :
       {static_cast<SingleAddressSubscriber*>(start_), static_cast<SingleAddressSubscriber*>(stop_),
        static_cast<SingleAddressSubscriber*>(status_)}) {
    if (active) {
      widget->ClearFlagBit(kScriptControlsInactiveBit);
    } else {
      widget->SetFlagBit(kScriptControlsInactiveBit);
    }
  }
  status_->RefreshDisplay();
}

void ScriptsRow::resizeEvent(QResizeEvent* event) {
  OrvPageStrip::resizeEvent(event);
  Q_EMIT Resized();
}

// --- ScriptsViewHeaderStrip ---

ScriptsViewHeaderStrip::ScriptsViewHeaderStrip(IControlPointValueUpdateGateway* hostGateway,
                                               IControlPointValueUpdateGateway* mixerGateway, OrvPageView* view,
                                               QWidget* parent)
    : OrvPageStrip(ControlPointAddress(), 0, hostGateway, mixerGateway, view, parent) {
  const char* const texts[4] = {QT_TRANSLATE_NOOP("ScriptsViewHeaderStrip", "Status"),
                                QT_TRANSLATE_NOOP("ScriptsViewHeaderStrip", "Command"),
                                QT_TRANSLATE_NOOP("ScriptsViewHeaderStrip", "Transport"),
                                QT_TRANSLATE_NOOP("ScriptsViewHeaderStrip", "Comment")};
  for (int32_t i = 0; i < 4; ++i) {
    labels_[i] = new QLabel(Blanked(texts[i]), this);
    labels_[i]->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  }
  setMinimumHeight(labels_[1]->sizeHint().height() + 5);
}

void ScriptsViewHeaderStrip::SetExample(ScriptsRow* row) {
  if (row == nullptr) return;
  connect(row, &ScriptsRow::Resized, this, &ScriptsViewHeaderStrip::ExampleResized);
  connect(row, &QObject::destroyed, this, &ScriptsViewHeaderStrip::ExampleDestroyed);
  example_ = row;
  ExampleResized();
}

void ScriptsViewHeaderStrip::ExampleDestroyed() { example_ = nullptr; }

void ScriptsViewHeaderStrip::ExampleResized() {
  if (example_ == nullptr) return;
  for (int32_t i = 0; i < 4; ++i) {
    QWidget* target = example_->findChild<QWidget*>(QLatin1String(kScriptsHeaderTargets[i]));
    if (target == nullptr) continue;
    // The target's left edge in this strip's coordinates; the label keeps its top and height.
    const QPoint left = mapFromGlobal(target->mapToGlobal(QPoint(0, 0)));
    QRect geometry = labels_[i]->geometry();
    if (geometry.height() <= 0) geometry.setHeight(labels_[i]->sizeHint().height());
    labels_[i]->setGeometry(left.x(), geometry.top(), target->width(), geometry.height());
  }
}

}  // namespace msgkit
