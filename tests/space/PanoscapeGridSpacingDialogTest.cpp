// PanoscapeGridSpacingDialogTest.cpp — slider ranges, row labels, what each button and key sends.
#include "space/PanoscapeGridSpacingDialog.h"

#include "space/SpaceTestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

// Drives the grid spacing dialog through its own sliders, check box, buttons and keys, and records
// with a QSignalSpy what StateChanged sends. The tests load a state with SetSlidersQuietly, which
// sends nothing, while SetRevertState supplies the values and dual setting that Revert, Cancel and
// Escape bring back. Where the spy is attached matters: it counts from that point on, so moves
// made earlier as preparation do not show up in the counts.
QPushButton* FindButton(QWidget* dialog, const QString& text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// Argument 0 of StateChanged is the grid number and argument 1 the spacing. The index has to be
// below spy.count(). A QVariant of another type would turn into a default spacing here, which
// reads as 20, 5, 20, 5.
PanoscapeGridSpacing SpacingAt(const QSignalSpy& spy, qsizetype index) {
  return spy.at(index).at(1).value<PanoscapeGridSpacing>();
}

TEST(PanoscapeGridSpacingDialogTest, SlidersKeepTheirRanges) {
  PanoscapeGridSpacingDialog dialog(true, 0);
  // Rows alternate between divisions and subdivisions, first axis before second, so the limits 25
  // and 10 come twice.
  const int maxima[] = {25, 10, 25, 10};
  for (uint32_t row = 0; row < PanoscapeGridSpacingDialog::kNumRows; ++row) {
    SCOPED_TRACE(row);
    QSlider* slider = dialog.GetSlider(row);
    EXPECT_EQ(slider->minimum(), 1);  // a grid never has zero divisions
    EXPECT_EQ(slider->maximum(), maxima[row]);
    EXPECT_EQ(slider->pageStep(), 1);
    // QSlider clamps instead of refusing: 0 becomes 1, and 99 below becomes 25 or 10 depending on
    // the row.
    slider->setValue(0);
    EXPECT_EQ(slider->value(), 1);
    slider->setValue(99);
    EXPECT_EQ(slider->value(), maxima[row]);
  }
}

TEST(PanoscapeGridSpacingDialogTest, LabelsNameTheRowsOnlyWhenBothAxesAreSeparate) {
  const struct {
    const char* name;
    uint32_t which;
    bool dual;
    std::vector<QString> labels;  // rows 0-3
    // Rows 2 and 3 belong to the second axis. In single mode they are hidden, but their text is
    // still compared, so it must be kept up to date while out of sight.
    bool rowsTwoAndThreeShown;
  } cases[] = {
      {"cartesian single", 0, false,
       {"Divisions: 20", "Subdivisions: 5", "Divisions: 20", "Subdivisions: 5"}, false},
      {"cartesian dual", 0, true,
       {"X Divisions: 20", "X Subdivisions: 5", "Y Divisions: 20", "Y Subdivisions: 5"}, true},
      {"polar dual", 1, true,
       {"Radial Divisions: 20", "Radial Subdivisions: 5", "Concentric Divisions: 20", "Concentric Subdivisions: 5"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanoscapeGridSpacingDialog dialog(c.dual, c.which);
    // A default spacing is 20, 5, 20, 5, the numbers in the expected labels. Loading without a
    // signal must therefore still rewrite the label texts.
    dialog.SetSlidersQuietly(PanoscapeGridSpacing());
    // A child widget reports isVisible() as false until its window is shown, so the visibility
    // checks need this first.
    dialog.show();
    for (uint32_t row = 0; row < 4; ++row) EXPECT_EQ(dialog.GetValueLabel(row)->text(), c.labels[row]) << row;
    EXPECT_EQ(dialog.GetSlider(2)->isVisible(), c.rowsTwoAndThreeShown);
    EXPECT_EQ(dialog.GetValueLabel(3)->isVisible(), c.rowsTwoAndThreeShown);
    EXPECT_EQ(dialog.windowTitle(), c.which == 0 ? "Set Cartesian Grid Spacing" : "Set Polar Grid Spacing");
  }
}

TEST(PanoscapeGridSpacingDialogTest, OpeningSendsNothingButShowsTheValues) {
  PanoscapeGridSpacingDialog dialog(false, 1);
  // Attached before both setup calls, so a signal from either of them, or from showing the dialog,
  // would spoil the count of 0.
  QSignalSpy spy(&dialog, &PanoscapeGridSpacingDialog::StateChanged);
  dialog.SetRevertState(PanoscapeGridSpacing(7, 3, 9, 2), false);
  dialog.SetSlidersQuietly(PanoscapeGridSpacing(7, 3, 9, 2));
  dialog.show();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(dialog.GetValueLabel(0)->text(), "Divisions: 7");
  EXPECT_EQ(dialog.GetValueLabel(1)->text(), "Subdivisions: 3");
}

TEST(PanoscapeGridSpacingDialogTest, EverySliderMoveAndDualToggleIsSentAtOnce) {
  PanoscapeGridSpacingDialog dialog(false, 1);
  dialog.SetSlidersQuietly(PanoscapeGridSpacing(20, 5, 20, 5));
  QSignalSpy spy(&dialog, &PanoscapeGridSpacingDialog::StateChanged);
  // The new value must differ from the current 20, because a slider reports only real changes.
  dialog.GetSlider(0)->setValue(12);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toUInt(), 1u);
  // Dual is off, yet the signal carries all four slider values: the second axis still reads 20, 5
  // rather than a copy of 12, 5.
  EXPECT_EQ(SpacingAt(spy, 0), PanoscapeGridSpacing(12, 5, 20, 5));  // the window makes it dual
  // The toggle sends a second signal and also relabels the rows: grid 1 turns "Divisions: 12" into
  // "Radial Divisions: 12".
  dialog.GetDualCheckBox()->setChecked(true);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(dialog.GetValueLabel(0)->text(), "Radial Divisions: 12");
}

TEST(PanoscapeGridSpacingDialogTest, RevertFactoryDefaultsAndCancelSendWhatTheyRestore) {
  const struct {
    const char* name;
    const char* button;
    // Serves two checks: the last spacing sent and the slider values afterwards. For accept
    // nothing is sent, so there it is just the slider state, with the 25 set below kept.
    PanoscapeGridSpacing sent;
    bool dualAfter;
    bool hidden;
  } cases[] = {
      {"revert", "&Revert", PanoscapeGridSpacing(8, 2, 6, 3), true, false},
      {"factory defaults", "&Factory Defaults", PanoscapeGridSpacing(20, 5, 20, 5), false, false},
      {"cancel", "&Cancel", PanoscapeGridSpacing(8, 2, 6, 3), true, true},
      {"accept", "&Accept", PanoscapeGridSpacing(25, 2, 6, 3), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanoscapeGridSpacingDialog dialog(true, 0);
    // The second argument is the dual setting to bring back, which is why revert and cancel end
    // with the box checked.
    dialog.SetRevertState(PanoscapeGridSpacing(8, 2, 6, 3), true);
    dialog.SetSlidersQuietly(PanoscapeGridSpacing(8, 2, 6, 3));
    dialog.show();
    // Moves the dialog away from its revert state, to 25, 2, 6, 3 with dual off, before the spy
    // exists. Whatever the button restores is then a visible change, and these two signals are not
    // counted.
    dialog.GetSlider(0)->setValue(25);
    dialog.GetDualCheckBox()->setChecked(false);
    QSignalSpy spy(&dialog, &PanoscapeGridSpacingDialog::StateChanged);
    QPushButton* button = FindButton(&dialog, c.button);
    ASSERT_NE(button, nullptr);
    button->click();
    if (std::string(c.button) == "&Accept") {
      EXPECT_EQ(spy.count(), 0);  // every move was already sent
    } else {
      // Restoring may send more than once, for instance for the dual box as well as the values, so
      // the last signal is the one that has to hold the final spacing.
      ASSERT_GE(spy.count(), 1);
      EXPECT_EQ(SpacingAt(spy, spy.count() - 1), c.sent);
    }
    EXPECT_EQ(dialog.GetSliderSpacing(), c.sent);
    EXPECT_EQ(dialog.IsDualChecked(), c.dualAfter);
    EXPECT_EQ(dialog.isHidden(), c.hidden);
  }
}

TEST(PanoscapeGridSpacingDialogTest, FactoryDefaultsClearsTheDualBoxBeforeSending) {
  // Dual has to start on: a box that is already clear would not toggle, and the two signals
  // expected below would not both come.
  PanoscapeGridSpacingDialog dialog(true, 0);
  dialog.SetSlidersQuietly(PanoscapeGridSpacing(3, 3, 3, 3));
  QSignalSpy spy(&dialog, &PanoscapeGridSpacingDialog::StateChanged);
  FindButton(&dialog, "&Factory Defaults")->click();
  EXPECT_FALSE(dialog.IsDualChecked());
  ASSERT_EQ(spy.count(), 2);  // the box change, then the values
  EXPECT_EQ(SpacingAt(spy, 1), PanoscapeGridSpacing(20, 5, 20, 5));
}

TEST(PanoscapeGridSpacingDialogTest, EscapeRevertsAndSendsReturnOnlyHides) {
  const struct {
    const char* name;
    Qt::Key key;
    int slider0After;
    bool sends;
  } cases[] = {
      {"escape", Qt::Key_Escape, 9, true},
      {"return", Qt::Key_Return, 25, false},
      {"enter", Qt::Key_Enter, 25, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanoscapeGridSpacingDialog dialog(false, 0);
    dialog.SetRevertState(PanoscapeGridSpacing(9, 4, 9, 4), false);
    dialog.SetSlidersQuietly(PanoscapeGridSpacing(9, 4, 9, 4));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // GTEST_SKIP returns from the whole test body, so a window that fails to activate also leaves
    // out the remaining rows.
    if (QApplication::activeWindow() != &dialog) GTEST_SKIP() << "the platform does not activate windows";
    dialog.GetSlider(0)->setValue(25);
    QSignalSpy spy(&dialog, &PanoscapeGridSpacingDialog::StateChanged);
    // The key goes to the slider, not to the dialog, which covers a key pressed while a slider has
    // the focus.
    QTest::keyClick(dialog.GetSlider(0), c.key);
    EXPECT_TRUE(dialog.isHidden());
    // Escape takes the slider from 25 back to 9 and sends that state. Return and Enter keep 25,
    // whose signal went out before the spy was attached.
    EXPECT_EQ(dialog.GetSlider(0)->value(), c.slider0After);
    EXPECT_EQ(spy.count() > 0, c.sends);
    if (c.sends) EXPECT_EQ(SpacingAt(spy, spy.count() - 1), PanoscapeGridSpacing(9, 4, 9, 4));
  }
}

}  // namespace
}  // namespace msgkit
