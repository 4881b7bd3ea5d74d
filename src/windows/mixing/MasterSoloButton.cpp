// MasterSoloButton.cpp — the system level window's solo-in-place button: shows which kinds are soloed and releases every solo.
#include "windows/mixing/MasterSoloButton.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include <algorithm>

namespace msgkit {
namespace {

using namespace component;

// Turns five master solo values into one caption and colour: the button's own value for the first
// kind and the base class's extra values for the other four. RefreshDisplay counts the values that
// differ from false, gathers the names of those equal to true and has FitSoloNames cut them to the
// width. A resize takes the same path, because the cut depends on the width.
QString KindName(int16_t kind) {
  const String text = ControlPointAddress(kind).ToString(false);
  return QString::fromUtf8(text.Cstr(), int(text.Length())).toUpper();
}

}  // namespace

QString FitSoloNames(const QStringList& names, const QFontMetrics& metrics, int maxWidth) {
  QStringList cut = names;
  qsizetype shortest = cut.isEmpty() ? 0 : cut.front().size();
  for (const QString& name : cut) shortest = std::min(shortest, name.size());
  for (QString& name : cut) name.truncate(shortest);
  QString line = cut.join(QLatin1Char(','));
  // Each pass shortens every name, so the loop ends once the names are empty.
  while (shortest > 0 && metrics.horizontalAdvance(line) >= maxWidth) {
    // Names of 3 and 5 characters both start at 3; if "ABC,DEF" is too wide, the next tries are
    // "AB,DE", "A,D" and ",", which is returned even if it does not fit.
    --shortest;
    for (QString& name : cut) name.truncate(shortest);
    line = cut.join(QLatin1Char(','));
    if (cut.size() < 2) break;
  }
  return line;
}

MasterSoloButton::MasterSoloButton(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                   QWidget* parent)
    : OrvSetMultiValuesButtonWidget(1, true, QCoreApplication::translate("MasterSoloButton", "INPUTS\nSOLO\nIN PLACE"),
                                    ControlPointValue(false), gateway, pageSource, parent) {
  SetBaseAddress(ControlPointAddress(kMaster, kAux, kSolo));
  for (int16_t kind : {kBus, kVGroup, kInput, kOutput}) {
    // Only an allocation failure refuses; the button then leaves that kind out.
    (void)AddControlPoint(ControlPointAddress(kMaster, kind, kSolo));
  }
}

void MasterSoloButton::resizeEvent(QResizeEvent* event) {
  OrvSetMultiValuesButtonWidget::resizeEvent(event);
  RefreshDisplay();
}

void MasterSoloButton::RefreshDisplay() {
  // The base class refreshes first, so the text and colours set below are the ones that stay.
  OrvSetMultiValuesButtonWidget::RefreshDisplay();
  const ControlPointValue off(false);
  const int32_t differing = (GetRawValue() != off ? 1 : 0) + GetDifferingCount();
  if (differing < 1) {
    setText(QCoreApplication::translate("MasterSoloButton", "SOLO\nIN\nPLACE"));
    ClearWidgetColors(this);
    return;
  }
  QStringList names;
  const ControlPointValue on(true);
  if (GetRawValue() == on) names << KindName(kAux);
  auto it = GetExtraValues().MakeIterator();
  const ControlPointAddress* key;
  ControlPointValue* value;
  while (it.GetNextKeyAndValue(key, value) == 0) {
    // The constructor builds each extra as master, kind, solo, so component 1 of the key is the
    // kind. A value that is neither true nor false is counted above but adds no name.
    if (*value == on) names << KindName((*key)[1]);
  }
  const QString line = FitSoloNames(names, fontMetrics(), width() - 5);
  setText(line + QLatin1Char('\n') + QCoreApplication::translate("MasterSoloButton", "SOLO\nACTIVE"));
  const QColor green(Qt::green);
  SetButtonColors(this, IsDarkColorSchemeEnabled() != 0 ? green.darker(140) : green);
}

}  // namespace msgkit
