// SV4Style.h — the program's pinned look: a proxy over Fusion with its own header, tool-button and scroll-bar drawing.
#pragma once

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

class QApplication;

namespace msgkit {

/// Fusion (or `base`, which it takes over) with four changes: a sorted header section
/// too narrow for its text and the indicator drops the indicator and is tinted by the
/// colour scheme, tool-button panels always look hovered, scroll bars get a fixed
/// groove colour, and in the dark scheme check boxes and radio buttons get a light
/// outline. Its standard palette is the fixed light palette of the program, the same on
/// every desktop. The tool-bar extension arrows that every menu bar asks for are
/// made once per layout direction. GUI thread only.
class SV4Style : public QProxyStyle {
  Q_OBJECT
 public:
  explicit SV4Style(QStyle* base = nullptr);
  ~SV4Style() override;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  QPalette standardPalette() const override;
  QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;

 private:
  // Keyed by (pixmap << 1) | right-to-left.
  mutable QHash<int, QIcon> extensionIcons_;
};

/// The font family every window uses, sized in pixels.
inline constexpr const char* kProgramFontFamily = "DejaVu Sans";

/// Installs an SV4Style with its standard palette on the application.
void InstallSV4Style(QApplication* application);
/// The application font becomes the program's family at `pixelSize`; below 1 keeps the size.
void SetProgramFont(int pixelSize);

}  // namespace msgkit
