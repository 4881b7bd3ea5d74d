// SV4Style.cpp — the program's drawing changes over Fusion, its palette and font.
#include "qtsupport/SV4Style.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QStyleFactory>
#include <QStyleOption>

namespace msgkit {

namespace {

// Room beside the header text for the sort indicator.
constexpr int kSortIndicatorRoom = 30;

}  // namespace

SV4Style::SV4Style(QStyle* base) : QProxyStyle(base != nullptr ? base : QStyleFactory::create(QStringLiteral("Fusion"))) {}

SV4Style::~SV4Style() = default;

void SV4Style::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option);
  if (element == CE_Header && header != nullptr && header->sortIndicator != QStyleOptionHeader::None) {
    QStyleOptionHeader changed(*header);
    if (changed.rect.width() < GetCachedTextWidth(changed.fontMetrics, changed.text) + kSortIndicatorRoom) {
      changed.sortIndicator = QStyleOptionHeader::None;
    }
    const QColor button = changed.palette.color(QPalette::Button);
    changed.palette.setColor(QPalette::Button, IsDarkColorSchemeEnabled() ? button.lighter(120) : button.darker(120));
    QProxyStyle::drawControl(element, &changed, painter, widget);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void SV4Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  if (element == PE_PanelButtonTool && option != nullptr) {
    // Flat tool buttons would vanish into the strips; always draw them raised.
    QStyleOption changed(*option);
    changed.state |= State_MouseOver;
    QProxyStyle::drawPrimitive(element, &changed, painter, widget);
    return;
  }
  if ((element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) && option != nullptr &&
      IsDarkColorSchemeEnabled()) {
    // The base style outlines a box a shade darker than the window: on the dark window an
    // unchecked box all but vanished. A light window colour gives it an outline that reads.
    const QColor outlineSource(180, 180, 180);
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      QStyleOptionButton changed(*button);
      changed.palette.setColor(QPalette::Window, outlineSource);
      QProxyStyle::drawPrimitive(element, &changed, painter, widget);
    } else {
      QStyleOption changed(*option);
      changed.palette.setColor(QPalette::Window, outlineSource);
      QProxyStyle::drawPrimitive(element, &changed, painter, widget);
    }
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SV4Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control == CC_ScrollBar && slider != nullptr) {
    QStyleOptionSlider changed(*slider);
    const QColor groove = IsDarkColorSchemeEnabled() ? QColor(45, 45, 45) : QColor(Qt::darkGray);
    changed.palette.setColor(QPalette::All, QPalette::Window, groove);
    changed.palette.setColor(QPalette::All, QPalette::Light, groove);
    QProxyStyle::drawComplexControl(control, &changed, painter, widget);
    return;
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QPalette SV4Style::standardPalette() const {
  // Fusion's own light palette: fixed, never taken from the desktop's colours. Its
  // disabled texts (1.6:1 on their grounds) are brought to a readable contrast.
  QPalette palette = baseStyle()->standardPalette();
  KeepDisabledTextsReadable(palette);
  return palette;
}

QIcon SV4Style::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const {
  // Every menu bar builds its extension button with one of these; the base style reads
  // the icon's image files anew each time, which made building a window's menus slow.
  // Without an option the icon depends only on the application's layout direction.
  const bool extension =
      standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton;
  if (!extension || option != nullptr) return QProxyStyle::standardIcon(standardIcon, option, widget);
  const int key = (int(standardIcon) << 1) | (QGuiApplication::isRightToLeft() ? 1 : 0);
  auto found = extensionIcons_.constFind(key);
  if (found != extensionIcons_.constEnd()) return found.value();
  const QIcon icon = QProxyStyle::standardIcon(standardIcon, option, widget);
  extensionIcons_.insert(key, icon);
  return icon;
}

void InstallSV4Style(QApplication* application) {
  auto* style = new SV4Style;
  application->setStyle(style);  // the application owns it
  QApplication::setPalette(style->standardPalette());
}

void SetProgramFont(int pixelSize) {
  QFont font = QApplication::font();
  font.setFamily(QString::fromLatin1(kProgramFontFamily));
  if (pixelSize >= 1) font.setPixelSize(pixelSize);
  QApplication::setFont(font);
}

}  // namespace msgkit
