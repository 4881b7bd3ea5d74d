// OrvColorPane.cpp — a colour chooser: named colours or red, green and blue sliders and fields kept in step.
#include "widgets/OrvColorPane.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QBitmap>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <cstdlib>

namespace msgkit {
namespace {

// Lets the user choose a colour from a named list, by three sliders or in three text fields, and
// keeps them all showing the same one. Input arrives in MenuItemChosen, SliderMoved or
// TextChanged, goes through SetColor, which updates every control, and leaves as one ColorChanged.
// SetColor emits nothing itself, and while it runs updateDepth_ stops the controls' own change
// signals from starting another round. GetColor reads the current colour back from the button's
// palette, not from the sliders.
struct NamedColor {
  const char* name;
  QColor color;
};

// The names are only marked for translation here; the constructor translates them with tr(), so
// the static table holds for whatever language is loaded then. Table order is list order: entry i
// becomes item i + 1, after "Other".
const NamedColor* NamedColors(int32_t& count) {
  static const NamedColor kColors[] = {
      {QT_TRANSLATE_NOOP("OrvColorPane", "Light Gray"), QColor(Qt::lightGray)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "White"), QColor(255, 255, 255)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Red"), QColor(255, 0, 0)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Green"), QColor(Qt::green)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Blue"), QColor(127, 127, 255)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Cyan"), QColor(0, 255, 255)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Yellow"), QColor(255, 255, 0)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Magenta"), QColor(255, 0, 255)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Orange"), QColor(255, 192, 96)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Pink"), QColor(255, 200, 200)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Gray"), QColor(Qt::gray)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Dark Gray"), QColor(Qt::darkGray)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Very Dark Gray"), QColor(67, 67, 67)},
      {QT_TRANSLATE_NOOP("OrvColorPane", "Black"), QColor(0, 0, 0)},
  };
  count = int32_t(sizeof(kColors) / sizeof(kColors[0]));
  return kColors;
}

QIcon Swatch(const QColor& color) {
  QImage image(15, 10, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.fillRect(QRect(QPoint(1, 0), QPoint(10, 9)), color);
  painter.setPen(Qt::black);
  painter.drawRect(QRect(QPoint(1, 0), QPoint(9, 8)).adjusted(0, 0, -1, -1));
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  // The heuristic mask chips away the corner colour, white, from the edges inwards. The black
  // outline stops it, so even the White swatch keeps its inside.
  pixmap.setMask(pixmap.createHeuristicMask(true));
  return QIcon(pixmap);
}

}  // namespace

OrvColorPane::OrvColorPane(bool asDialog, const QString& buttonText, const QColor& initial, QWidget* parent)
    : QGroupBox(parent) {
  if (asDialog) setWindowFlags(Qt::Dialog);
  QGridLayout* grid = NewGridLayout(this, 5, 2);
  list_ = new OrvComboBox(this);
  list_->addItem(tr("Other"));
  int32_t count = 0;
  const NamedColor* colors = NamedColors(count);
  for (int32_t i = 0; i < count; ++i) {
    (void)namedColors_.AppendItem(colors[i].color);  // out of memory shortens the list only
    list_->addItem(Swatch(colors[i].color), tr(colors[i].name));
  }
  connect(list_, &QComboBox::activated, this, &OrvColorPane::MenuItemChosen);
  grid->addWidget(list_, 0, 0, 1, 2);
  button_ = new QToolButton(this);
  button_->setText(buttonText);
  QFont bold = button_->font();
  bold.setWeight(QFont::Bold);
  button_->setFont(bold);
  button_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  grid->addWidget(button_, 0, 2);
  const QString captions[3] = {tr("Red: "), tr("Green: "), tr("Blue: ")};
  for (int32_t c = 0; c < 3; ++c) {
    auto* label = new QLabel(captions[c], this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(label, c + 1, 0);
    sliders_[c] = new QSlider(Qt::Horizontal, this);
    sliders_[c]->setRange(0, 255);
    sliders_[c]->setPageStep(10);
    connect(sliders_[c], &QSlider::valueChanged, this, &OrvColorPane::SliderMoved);
    grid->addWidget(sliders_[c], c + 1, 1);
    fields_[c] = new OrvLineEdit(QStringLiteral("888888"), this);
    connect(fields_[c], &OrvLineEdit::TextUpdated, this, &OrvColorPane::TextChanged);
    grid->addWidget(fields_[c], c + 1, 2);
  }
  if (asDialog) {
    auto* row = new QWidget(this);
    QHBoxLayout* buttons = NewHBoxLayout(row, 5, 5);
    auto* accept = new QPushButton(tr("Accept"), row);
    auto* cancel = new QPushButton(tr("Cancel"), row);
    // Accept only hides the pane, because each change was already applied and announced when it
    // was made.
    connect(accept, &QPushButton::clicked, this, &QWidget::hide);
    connect(cancel, &QPushButton::clicked, this, &OrvColorPane::Cancel);
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    grid->addWidget(row, 4, 0, 1, 3);
  }
  // Comes last because SetColor writes to the list, the button, the sliders and the fields, which
  // must all exist by now. The initial colour is not announced.
  SetColor(initial);
}

QColor OrvColorPane::GetColor() const { return button_->palette().color(QPalette::Button); }

int32_t OrvColorPane::GetListIndex() const { return list_->currentIndex(); }

void OrvColorPane::SetColor(const QColor& color) {
  // Setting a slider emits valueChanged at once. Going from black to (10, 20, 30), the red slider
  // would otherwise call back with (10, 0, 0) and overwrite the colour being set.
  if (updateDepth_ != 0) return;
  ++updateDepth_;
  // Item 0, "Other", stands for a colour that matches no table entry. Red is entry 2 and so
  // selects item 3. The search runs from the end, so of two equal colours the later one would win.
  int32_t index = 0;
  for (uint32_t i = namedColors_.GetNumItems(); i-- > 0;) {
    if (namedColors_[i] == color) {
      index = int32_t(i) + 1;
      break;
    }
  }
  list_->setCurrentIndex(index);
  SetButtonColors(button_, color);
  const int components[3] = {color.red(), color.green(), color.blue()};
  for (int32_t c = 0; c < 3; ++c) {
    sliders_[c]->setValue(components[c]);
    fields_[c]->setText(QString::number(components[c]));
  }
  --updateDepth_;
}

void OrvColorPane::MenuItemChosen(int index) {
  // "Other" has no colour of its own, so choosing it leaves the colour as it was and emits
  // nothing.
  if (index < 1 || uint32_t(index) > namedColors_.GetNumItems()) return;
  SetColor(namedColors_[uint32_t(index - 1)]);
  Q_EMIT ColorChanged(GetColor());
}

void OrvColorPane::SliderMoved() {
  if (updateDepth_ != 0) return;
  SetColor(QColor(sliders_[0]->value(), sliders_[1]->value(), sliders_[2]->value()));
  // Sent after SetColor has returned and updateDepth_ is back to its old value, so a listener sees
  // all controls in step and may call SetColor itself.
  Q_EMIT ColorChanged(GetColor());
}

void OrvColorPane::TextChanged() {
  if (updateDepth_ != 0) return;
  int components[3];
  for (int32_t c = 0; c < 3; ++c) {
    const QByteArray text = fields_[c]->text().trimmed().toLatin1();
    // atoi reads leading digits and gives 0 for empty or non-numeric text, so "12x" counts as 12.
    // SetColor then rewrites the fields, turning "007" into "7".
    components[c] = std::atoi(text.constData());
  }
  SetColor(QColor(components[0], components[1], components[2]));
  Q_EMIT ColorChanged(GetColor());
}

void OrvColorPane::Cancel() {
  // Listeners have already followed the changes made so far, so the restored colour has to be
  // announced to them as well, before the pane hides.
  SetColor(savedColor_);
  Q_EMIT ColorChanged(GetColor());
  hide();
}

void OrvColorPane::paintEvent(QPaintEvent* event) {
  QGroupBox::paintEvent(event);
  // An embedded pane is not a window and skips the dialog hook.
  if (isWindow()) AfterDialogPaintHook(this);
}

}  // namespace msgkit
