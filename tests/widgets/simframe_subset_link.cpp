// simframe_subset_link.cpp — the control widgets Simframe shares link and run with the widgets library alone.
#include "msgkit/system/SetupSystem.h"
#include "qtsupport/OrvPopupMenu.h"
#include "widgets/OrvLabelWidgets.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvSimpleWidget.h"

#include <QApplication>

#include <cstdlib>

// Builds one of each and shows them: exits 0. Linked against `widgets` only, so a
// reference into the window layer fails the build.
int main(int argc, char** argv) {
  msgkit::CompleteSetupSystem setup;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QWidget window;
  auto* simple = new msgkit::OrvSimpleWidget(nullptr, nullptr, &window);
  auto* edit = new msgkit::OrvLineEditWidget(nullptr, nullptr, &window);
  auto* label = new msgkit::OrvLabelWidget(nullptr, nullptr, &window);
  auto* page = new msgkit::OrvPageLabelWidget(0, nullptr, &window);
  auto* menu = new msgkit::OrvPopupMenu(false, &window);
  simple->SetBaseAddress(msgkit::ControlPointAddress(-114, -94, 2));
  window.show();
  const bool shown = simple->isVisible() && edit->isVisible() && label->isVisible() && page->isVisible();
  return shown && menu != nullptr ? 0 : 1;
}
