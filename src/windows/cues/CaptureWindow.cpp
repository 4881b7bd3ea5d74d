// CaptureWindow.cpp — the capture window's construction, subscriptions, hooks and rule controls.
#include "windows/cues/CaptureWindow.h"

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvSplitter.h"
#include "widgets/ChannelSetsTableWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/ParameterSetContentsEditor.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "widgets/SubcueCategoryLayout.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "windows/cues/CaptureGraphWidget.h"
#include "windows/cues/CaptureRules.h"
#include "windows/cues/CaptureSelectionWatcher.h"
#include "windows/cues/ChannelSelector.h"
#include "windows/cues/SubcueCategory.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace msgkit {

namespace {

// The initial check is set before the caller connects a signal, so it runs no slot. A caller that
// wants the matching colour from the start has to ask for it itself.
QToolButton* NewCaptureToggle(const QString& text, bool checked, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setCheckable(true);
  button->setChecked(checked);
  button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
  return button;
}

// The colour follows the button's present check state, so a call may be repeated at will. An
// unchecked button loses its own colours instead of getting an "off" colour, and so follows the
// window's scheme again.
void LightCaptureToggle(QToolButton* button, Qt::GlobalColor colour) {
  if (button->isChecked()) {
    SetButtonColors(button, AdjustColorForScheme(QColor(colour)));
  } else {
    ClearWidgetColors(button);
  }
}

// Builds the New, Duplicate and Delete buttons above a table. The row belongs to `parent`, but the
// caller still has to add it to a layout. The connections use `table` as their context object, so
// they end with the table even if the row outlives it.
QWidget* NewTableButtonRow(OrvTableWidget* table, QWidget* parent) {
  auto* row = new QWidget(parent);
  QHBoxLayout* layout = NewHBoxLayout(row, 5, 5);
  struct Button {
    const char* text;
    const char* name;
  };
  // QT_TRANSLATE_NOOP only marks the texts for the translation tools. The lookup happens in the
  // loop, and its context must stay "CaptureWindow" in both places or the translation is not
  // found.
  const Button buttons[] = {{QT_TRANSLATE_NOOP("CaptureWindow", "New"), "newbutton"},
                            {QT_TRANSLATE_NOOP("CaptureWindow", "Duplicate"), "dupbutton"},
                            {QT_TRANSLATE_NOOP("CaptureWindow", "Delete"), "delbutton"}};
  for (const Button& spec : buttons) {
    auto* button = new QPushButton(QCoreApplication::translate("CaptureWindow", spec.text), row);
    button->setObjectName(QString::fromLatin1(spec.name));
    layout->addWidget(button);
    // The action is chosen by letters of the untranslated object name, so the language has no
    // effect on it. "newbutton" matches on its first letter; "dupbutton" has 'u' as its second;
    // "delbutton" has 'e' there and falls to the last branch. A further button would also end up
    // as Delete unless it gets a test of its own.
    if (spec.name[0] == 'n') {
      QObject::connect(button, &QPushButton::clicked, table, [table] { table->NewItemRequested(); });
    } else if (spec.name[1] == 'u') {
      QObject::connect(button, &QPushButton::clicked, table, [table] { (void)table->DuplicateItemRequested(); });
    } else {
      QObject::connect(button, &QPushButton::clicked, table, [table] { (void)table->DeleteItemRequested(); });
    }
  }
  return row;
}

}  // namespace

// The order matters. The two menu pointers have no initializers in the class, so they hold nothing
// usable until BuildMenus has run, and the capture page already sets a cue sort method. Subscribe
// comes after the pages because it uses their tables, and the updates it asks for are meant for
// widgets that must exist by then.
CaptureWindow::CaptureWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  BuildMenus();
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 0, 0);
  tabs_ = new QTabWidget(GetClientArea());
  content->addWidget(tabs_);
  // Connected before the pages are added. The first addTab makes its page current, which already
  // emits currentChanged and so asks for a state upload.
  connect(tabs_, &QTabWidget::currentChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  tabs_->addTab(BuildCapturePage(), tr("Capture"));
  tabs_->addTab(BuildSubcueTypesPage(), tr("Subcue Types"));
  tabs_->addTab(BuildControlPointSetsPage(), tr("Control Point Sets"));
  // Has to be the last page built: it also connects the tables that the two pages before it
  // create.
  tabs_->addTab(BuildIndexSetsPage(), tr("Index Sets"));
  // Filled once the pages have created the boxes. The entries are QPointers, so a box that is
  // deleted turns into null here, and the popup checks test for that.
  comboBoxes_ = {cueChooser_, controlPointRuleList_, valueRuleList_, cueListChooser_, actionList_};
  // The same call runs when the connection is lost and in the destructor, so a new window starts
  // from the state that a disconnected one returns to.
  ClearProjectTables();
  Subscribe();
  ScheduleUpdateWindowStatus();
}

CaptureWindow::~CaptureWindow() {
  // Categories and cue records go before the widgets that the base deletes; the watcher
  // leaves the mixer gateway, a member of the base, before the base goes.
  ClearProjectTables();
  selectionWatcher_->DetachFromGateway();
}

uint32_t CaptureWindow::GetWindowType() const { return MakeTypeCode("ovwE"); }

void CaptureWindow::BuildMenus() {
  displayMenu_ = new QMenu(this);
  cueSortMenu_ = new QMenu(displayMenu_);
  // QT_TR_NOOP marks the texts and tr() translates them in the loop. Each action is given its
  // index in this array, so reordering the texts changes which number goes with which entry, and
  // the loop's bound of 5 must follow the array's length.
  const char* const sortTexts[] = {
      QT_TR_NOOP("Sort Cues By ID"), QT_TR_NOOP("Sort Cues By Name"), QT_TR_NOOP("Sort Cues By Comment"),
      QT_TR_NOOP("Sort Cues By Creation Date"), QT_TR_NOOP("Sort Cues By Modification Date")};
  for (int i = 0; i < 5; ++i) {
    AddMenuAction(cueSortMenu_, tr(sortTexts[i]), this, &CaptureWindow::SortCuesMethodChanged, QKeySequence(), i, -1,
                  true);
  }
  cueSortMenu_->setTitle(tr("Cue Sort Order"));
  displayMenu_->addMenu(cueSortMenu_);
  displayMenu_->addSeparator();
  InsertMenu(tr("&Display"), displayMenu_);
}

// Lays the page out from top to bottom: target cue, options with rules and preview, categories,
// and the bottom row with the capture controls. Widgets are filled and given their first state
// mostly before their signals are connected, so building the page does not look like user input.
QWidget* CaptureWindow::BuildCapturePage() {
  auto* page = new QWidget(tabs_);
  QVBoxLayout* pageLayout = NewVBoxLayout(page, 5, 5);

  // Target cue.
  QFrame* target = NewSunkenPanelFrame(page);
  QVBoxLayout* targetLayout = NewVBoxLayout(target, 5, 5);
  QHBoxLayout* cueRow = new QHBoxLayout();
  cueRow->setContentsMargins(0, 0, 0, 0);
  cueRow->setSpacing(5);
  auto* cueLabel = new QLabel(tr("&Cue"), target);
  cueChooser_ = new OrvComboBox(target);
  cueChooser_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cueLabel->setBuddy(cueChooser_);
  auto* nameLabel = new QLabel(tr("N&ame"), target);
  nameField_ = new OrvLineEdit(target);
  nameLabel->setBuddy(nameField_);
  recallButton_ = new QPushButton(tr("&Recall"), target);
  // The element type is spelled out because the widgets have different classes, and a plain braced
  // list of mixed pointer types cannot be deduced.
  for (QWidget* widget : std::initializer_list<QWidget*>{cueLabel, cueChooser_, nameLabel, nameField_, recallButton_}) {
    cueRow->addWidget(widget);
  }
  targetLayout->addLayout(cueRow);
  // The sort method starts at -1, meaning none chosen, so this call gives the window its first
  // one. It comes after cueChooser_ has been created because the method decides the chooser's
  // order.
  SetCueSortMethod(1);
  QHBoxLayout* commentRow = new QHBoxLayout();
  commentRow->setContentsMargins(0, 0, 0, 0);
  commentRow->setSpacing(5);
  auto* commentLabel = new QLabel(tr("C&omment"), target);
  commentLabel_ = commentLabel;
  commentField_ = new OrvLineEdit(target);
  commentLabel->setBuddy(commentField_);
  detailsButton_ = new QPushButton(tr("De&tails"), target);
  commentRow->addWidget(commentLabel);
  commentRow->addWidget(commentField_);
  commentRow->addWidget(detailsButton_);
  targetLayout->addLayout(commentRow);
  // Focus otherwise follows the order of creation, which would put the Recall button between the
  // two fields. With this, Tab goes from the name straight to the comment, and Recall comes after
  // it.
  setTabOrder(nameField_, commentField_);
  pageLayout->addWidget(target);
  // QComboBox emits activated only for a choice by the user, not for setCurrentIndex. Refilling or
  // repositioning the chooser from code therefore does not switch the cue through this connection.
  connect(cueChooser_, &QComboBox::activated, this, &CaptureWindow::SelectedCueChanged);
  connect(nameField_, &OrvLineEdit::TextUpdated, this, &CaptureWindow::CueNameChanged);
  connect(recallButton_, &QPushButton::clicked, this, &CaptureWindow::RecallCue);
  connect(commentField_, &OrvLineEdit::TextUpdated, this, &CaptureWindow::CueCommentChanged);
  connect(detailsButton_, &QPushButton::clicked, this, &CaptureWindow::ShowCue);

  // Options: toggles, selection, rules and preview.
  QFrame* options = NewSunkenPanelFrame(page);
  QHBoxLayout* optionsLayout = NewHBoxLayout(options, 5, 5);
  auto* toggles = new QVBoxLayout();
  toggles->setContentsMargins(0, 0, 0, 0);
  toggles->setSpacing(3);
  autoSelectButton_ = NewCaptureToggle(tr("&Use Channel Selects"), false, options);
  // Called by hand because the toggle got its first state before the connections below exist. The
  // same goes for the next two toggles: the window starts with this one plain, and with the
  // isolate and share toggles lit.
  AutoSelectButtonToggled();
  isolateButton_ = NewCaptureToggle(tr("Capture &Isolated Channels"), true, options);
  CaptureIsolateButtonToggled();
  reuseButton_ = NewCaptureToggle(tr("Share E&xisting Subcues"), true, options);
  ReuseExistingSubcuesButtonToggled();
  globalSelectButton_ = NewCaptureToggle(tr("Unchec&k all Subcue Types"), false, options);
  for (QToolButton* button : {autoSelectButton_, isolateButton_, reuseButton_, globalSelectButton_}) {
    toggles->addWidget(button);
  }
  optionsLayout->addLayout(toggles);
  connect(autoSelectButton_, &QToolButton::clicked, this, &OrvStandardWindow::ScheduleUpdateWindowStatus);
  // `toggled` also fires when code changes the state, so the colour stays right after such a
  // change, while the status update above is tied to `clicked` and so to the user.
  connect(autoSelectButton_, &QToolButton::toggled, this, &CaptureWindow::AutoSelectButtonToggled);
  connect(isolateButton_, &QToolButton::toggled, this, &CaptureWindow::CaptureIsolateButtonToggled);
  // Tied to `clicked`, which setChecked does not emit. Code that changes this button has to call
  // the slot itself to bring the colour in line.
  connect(reuseButton_, &QToolButton::clicked, this, &CaptureWindow::ReuseExistingSubcuesButtonToggled);
  connect(reuseButton_, &QToolButton::clicked, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(globalSelectButton_, &QToolButton::clicked, this, &CaptureWindow::GlobalSelectToggle);

  QFrame* selection = NewSunkenPanelFrame(options);
  selectionWatcher_ = new CaptureSelectionWatcher(this, &GetMixerGateway(), selection);
  NewVBoxLayout(selection, 0, 0)->addWidget(selectionWatcher_);
  optionsLayout->addWidget(selection, 2);

  QFrame* rules = NewSunkenPanelFrame(options);
  rulesFrame_ = rules;
  QHBoxLayout* rulesLayout = NewHBoxLayout(rules, 5, 5);
  auto* rulesColumn = new QVBoxLayout();
  rulesColumn->setContentsMargins(0, 0, 0, 0);
  rulesColumn->setSpacing(3);
  auto* presets = new QHBoxLayout();
  presets->setContentsMargins(0, 0, 0, 0);
  presets->setSpacing(0);
  replaceButton_ = NewCaptureToggle(tr("Replace Mode"), false, rules);
  amendButton_ = NewCaptureToggle(tr("Amend Mode"), false, rules);
  presets->addWidget(replaceButton_);
  presets->addWidget(amendButton_);
  rulesColumn->addLayout(presets);
  rulesColumn->addStretch(0);
  controlPointRuleList_ = new OrvComboBox(rules);
  // The row number is the rule number. The preset buttons select rows by rule constants and
  // compare currentIndex with them, so neither this list nor the value rule list may be sorted or
  // given extra rows in between.
  for (int32_t i = 0; i < kNumControlPointRules; ++i) controlPointRuleList_->addItem(GetControlPointRuleText(i));
  valueRuleList_ = new OrvComboBox(rules);
  for (int32_t i = 0; i < kNumValueRules; ++i) valueRuleList_->addItem(GetValueRuleText(i));
  rulesColumn->addWidget(controlPointRuleList_);
  rulesColumn->addWidget(valueRuleList_);
  rulesLayout->addLayout(rulesColumn);
  graph_ = new CaptureGraphWidget(rules);
  rulesLayout->addWidget(graph_);
  // Taken after the preset buttons, both lists and the graph are in the layout, so that the size
  // hint counts them. If the frame asks for a height of 90, the graph gets a minimum width of 180.
  graph_->setMinimumWidth(2 * rules->sizeHint().height());
  optionsLayout->addWidget(rules);
  pageLayout->addWidget(options);
  // `clicked` rather than `toggled`, because UpdatePresetButton calls setChecked on these buttons.
  // With `toggled`, showing a preset as held would run the preset again.
  connect(replaceButton_, &QToolButton::clicked, this, &CaptureWindow::ReplaceModeClicked);
  connect(amendButton_, &QToolButton::clicked, this, &CaptureWindow::AmendModeClicked);

  // Categories.
  categoryScrollArea_ = new QScrollArea(page);
  categoryScrollArea_->setWidgetResizable(true);
  categoryContainer_ = new QWidget();
  categoryLayout_ = new SubcueCategoryLayout(categoryContainer_);
  categoryLayout_->setContentsMargins(0, 0, 0, 0);
  categoryLayout_->setSpacing(0);
  categoryScrollArea_->setWidget(categoryContainer_);  // the scroll area owns it from here
  // The other rows have no stretch factor, so extra window height goes to the categories.
  pageLayout->addWidget(categoryScrollArea_, 100);

  // Bottom row.
  auto* bottom = new QHBoxLayout();
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(5);
  QFrame* windowOptions = NewSunkenPanelFrame(page);
  QVBoxLayout* windowOptionsLayout = NewVBoxLayout(windowOptions, 6, 1);
  autoHideBox_ = new QCheckBox(tr("Auto&Hide Window"), windowOptions);
  persistentBox_ = new QCheckBox(tr("Per&sistent Subcue Select"), windowOptions);
  windowOptionsLayout->addWidget(autoHideBox_);
  windowOptionsLayout->addWidget(persistentBox_);
  bottom->addWidget(windowOptions);
  // Page 0 holds the capture controls and page 1 the progress display with its Cancel button. The
  // numbers come from the order of the addWidget calls below.
  pageStack_ = new QStackedWidget(page);
  auto* setup = new QWidget(pageStack_);
  QVBoxLayout* setupLayout = NewVBoxLayout(setup, 0, 5);
  auto* listRow = new QHBoxLayout();
  listRow->setContentsMargins(0, 0, 0, 0);
  listRow->setSpacing(5);
  addToCueListBox_ = new QCheckBox(tr("Add New Cue To Cue List:"), setup);
  cueListChooser_ = new OrvComboBox(setup);
  cueListChooser_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  listRow->addWidget(addToCueListBox_);
  listRow->addSpacing(5);
  listRow->addWidget(cueListChooser_, 1);
  setupLayout->addLayout(listRow);
  auto* playerRow = new QHBoxLayout();
  playerRow->setContentsMargins(0, 0, 0, 0);
  playerRow->setSpacing(5);
  auto* playerLabel = new QLabel(tr("Cue List Pla&yer:"), setup);
  playerSpinBox_ = new QSpinBox(setup);
  playerSpinBox_->setRange(1, 1);
  playerSpinBox_->setEnabled(false);  // one player until a configuration says more
  playerLabel->setBuddy(playerSpinBox_);
  actionList_ = new OrvComboBox(setup);
  // Indexed by capture action, so there must be a label for each of the kNumCaptureActions
  // actions, in their order. The first entry, for example, reads as its action's text followed by
  // " (F3/F4)".
  const char* const keyLabels[] = {"F3/F4", "F2", "F1"};
  for (int32_t i = 0; i < kNumCaptureActions; ++i) {
    actionList_->addItem(GetCaptureActionText(i) + QStringLiteral(" (") + QString::fromLatin1(keyLabels[i]) +
                         QStringLiteral(")"));
  }
  captureButton_ = new QPushButton(tr("CAPTURE"), setup);
  captureButton_->setDefault(true);
  playerRow->addWidget(playerLabel);
  playerRow->addWidget(playerSpinBox_);
  playerRow->addStretch(1);
  playerRow->addWidget(actionList_);
  playerRow->addStretch(1);
  playerRow->addWidget(captureButton_);
  setupLayout->addLayout(playerRow);
  pageStack_->addWidget(setup);
  auto* progress = new QWidget(pageStack_);
  QHBoxLayout* progressLayout = NewHBoxLayout(progress, 0, 5);
  stateLabel_ = new QLabel(progress);
  progressBar_ = new QProgressBar(progress);
  cancelButton_ = new QPushButton(tr("Cancel"), progress);
  progressLayout->addWidget(stateLabel_);
  progressLayout->addWidget(progressBar_);
  progressLayout->addWidget(cancelButton_);
  pageStack_->addWidget(progress);
  pageStack_->setCurrentIndex(0);
  // Capture returns -1 when there is nothing to capture; the button has no use for the result and
  // drops it.
  connect(captureButton_, &QPushButton::clicked, this, [this] { (void)Capture(); });
  connect(cancelButton_, &QPushButton::clicked, this, &CaptureWindow::CancelCapture);
  bottom->addWidget(pageStack_, 1);
  pageLayout->addLayout(bottom);

  // These connections answer only to the user's choice. Code that sets one of the lists, as the
  // preset slots do, must schedule the status update and the upload itself.
  for (OrvComboBox* list : {controlPointRuleList_, valueRuleList_, actionList_}) {
    connect(list, &QComboBox::activated, this, &OrvStandardWindow::ScheduleUpdateWindowStatus);
    connect(list, &QComboBox::activated, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  for (QCheckBox* box : {autoHideBox_, persistentBox_}) {
    connect(box, &QCheckBox::clicked, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  // Unlike the two boxes above, this one uses `toggled`, so a change made by code also refreshes
  // the status and requests an upload.
  connect(addToCueListBox_, &QCheckBox::toggled, this, &OrvStandardWindow::ScheduleUpdateWindowStatus);
  connect(addToCueListBox_, &QCheckBox::toggled, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(cueListChooser_, &QComboBox::activated, this, &CaptureWindow::SelectedCueListChanged);
  connect(cueListChooser_, &QComboBox::activated, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  return page;
}

// Two nested splitters: the upper pane holds the type table beside the list of control-point sets,
// the lower pane the channel selectors. Constructing a widget with a splitter as its parent
// already inserts it as a pane, so the order of construction is the order on screen.
QWidget* CaptureWindow::BuildSubcueTypesPage() {
  auto* vertical = new OrvSplitter(Qt::Vertical, tabs_);
  auto* horizontal = new OrvSplitter(Qt::Horizontal, vertical);
  typesVerticalSplitter_ = vertical;
  typesHorizontalSplitter_ = horizontal;
  auto* holder = new QWidget(horizontal);
  QVBoxLayout* holderLayout = NewVBoxLayout(holder, 0, 0);
  subcueTypesTable_ = new SubcueTypeHeadersTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), false, holder);
  subcueTypesTable_->InitializeTable();
  subcueTypesButtons_ = NewTableButtonRow(subcueTypesTable_, holder);
  holderLayout->addWidget(subcueTypesButtons_);
  holderLayout->addWidget(subcueTypesTable_);
  parameterSetList_ = new QListWidget(horizontal);
  parameterSetList_->setSelectionMode(QAbstractItemView::NoSelection);
  // A hidden pane takes no room in its splitter, so at first the type table has the width to
  // itself. The selector list below is hidden in the same way.
  parameterSetList_->hide();
  const QString selectorTitles[] = {tr("Index Type"), tr("Index Set"), tr("Index Values")};
  const QString selectorSizing[] = {QStringLiteral("Ambra EarlyReflection"), QStringLiteral("All Ambra EarlyReflections"),
                                    QStringLiteral("1,2,3,4,5,6,7,8")};
  channelSelectorList_ = new OrvListWidget(false, 3, selectorTitles, selectorSizing, vertical, nullptr);
  channelSelectorList_->setSortingEnabled(false);
  channelSelectorList_->setSelectionMode(QAbstractItemView::SingleSelection);
  channelSelectorList_->hide();
  connect(channelSelectorList_, &OrvListWidget::ContextMenuRequested, this,
          &CaptureWindow::ChannelSelectorContextMenuRequested);
  // itemChanged fires for a change to a row by code as well as by the user, so filling or
  // re-checking rows also reaches this slot unless the list's signals are blocked meanwhile.
  connect(parameterSetList_, &QListWidget::itemChanged, this, &CaptureWindow::ParameterSetCheckboxChanged);
  connect(parameterSetList_, &QListWidget::itemActivated, this, &CaptureWindow::ParameterSetCheckboxActivated);
  connect(subcueTypesTable_, &OrvTableWidget::SelectedIDsChanged, this, &CaptureWindow::SelectedSubcueTypeHeadersChanged);
  for (OrvSplitter* splitter : {vertical, horizontal}) {
    connect(splitter, &QSplitter::splitterMoved, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  connect(subcueTypesTable_, &OrvTableWidget::TableLayoutChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  return vertical;
}

QWidget* CaptureWindow::BuildControlPointSetsPage() {
  auto* splitter = new OrvSplitter(Qt::Horizontal, tabs_);
  setsSplitter_ = splitter;
  auto* tableHolder = new QWidget(splitter);
  QVBoxLayout* tableLayout = NewVBoxLayout(tableHolder, 5, 5);
  parameterSetsTable_ = new ParameterSetsTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), false,
                                                     tableHolder);
  parameterSetsTable_->InitializeTable();
  parameterSetsButtons_ = NewTableButtonRow(parameterSetsTable_, tableHolder);
  tableLayout->addWidget(parameterSetsButtons_);
  tableLayout->addWidget(parameterSetsTable_);
  auto* editorHolder = new QWidget(splitter);
  QVBoxLayout* editorLayout = NewVBoxLayout(editorHolder, 5, 5);
  parameterSetEditor_ = new ParameterSetContentsEditor(editorHolder);
  editorLayout->addWidget(parameterSetEditor_);
  connect(parameterSetsTable_, &OrvTableWidget::SelectedIDsChanged, this, &CaptureWindow::SelectedParameterSetsChanged);
  connect(parameterSetsTable_, &OrvTableWidget::TableContentsChanged, this, &CaptureWindow::ParameterSetsChanged);
  // The editor does not write to the table. It hands the user's edits to the window, which also
  // receives the table's selection and content changes, so both directions between table and
  // editor pass through the window's slots.
  connect(parameterSetEditor_, &ParameterSetContentsEditor::UserChangedContents, this,
          &CaptureWindow::UserChangedPsetContents);
  // The table takes the width beyond the editor's own, so that its columns show at the default size.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  connect(splitter, &QSplitter::splitterMoved, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(parameterSetsTable_, &OrvTableWidget::TableLayoutChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  return splitter;
}

QWidget* CaptureWindow::BuildIndexSetsPage() {
  auto* holder = new QWidget(tabs_);
  QVBoxLayout* layout = NewVBoxLayout(holder, 5, 5);
  indexSetsTable_ = new ChannelSetsTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), false, holder);
  indexSetsTable_->InitializeTable();
  indexSetsButtons_ = NewTableButtonRow(indexSetsTable_, holder);
  layout->addWidget(indexSetsButtons_);
  layout->addWidget(indexSetsTable_);
  connect(indexSetsTable_, &OrvTableWidget::TableLayoutChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  // Selections and permission changes decide the button rows and the usable type boxes.
  for (OrvTableWidget* table :
       std::initializer_list<OrvTableWidget*>{subcueTypesTable_, parameterSetsTable_, indexSetsTable_}) {
    // The loop covers tables from all three table pages, and connecting a null table would fail
    // with no more than a runtime warning. This is why the page is built after the other two.
    connect(table, &OrvTableWidget::SelectedIDsChanged, this, &OrvStandardWindow::ScheduleUpdateWindowStatus);
    connect(table, &OrvTableWidget::TableContentsChanged, this, &OrvStandardWindow::ScheduleUpdateWindowStatus);
  }
  return holder;
}

// Collects the window's own node subscriptions and those of its three tables in one batch, so
// BeginBatch needs its EndBatch on every path. Failures are not reported to the constructor. The
// data of a subcue type lies one level below its header node and therefore needs a path of its
// own.
void CaptureWindow::Subscribe() {
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  gateway.BeginBatch();
  for (const char* path : {"default/psets/*", "default/csets/*", "default/cues/*", "default/cuelists/*",
                           "default/stypes/*", "default/stypes/*/stdata"}) {
    (void)gateway.SubscribeToNodes(String(path), ConstQueryFilterRef(), this, false);  // answered by node updates
  }
  for (OrvTableWidget* table :
       std::initializer_list<OrvTableWidget*>{parameterSetsTable_, indexSetsTable_, subcueTypesTable_}) {
    (void)table->Resubscribe();
  }
  (void)gateway.EndBatch();
  (void)GetMixerGateway().AddMixerSubscription(SingleAddressSet(kCaptureConfigAddress), this);
}

// Runs after the base class has done its part for the connection. The "tables_dldone" tag comes
// back through PingReplyReceived, where it marks the tables as downloaded and releases the host
// messages held until then.
void CaptureWindow::ConnectedToAutomation() {
  OrvStandardWindow::ConnectedToAutomation();
  (void)GetAutomationGateway().PingServer(String("tables_dldone"), this);
  ResendDeferredCueRequest();
}

// Replies are told apart by the tag that was sent with the ping; a tag not listed here is ignored.
void CaptureWindow::PingReplyReceived(const String& tag) {
  if (tag == "init") {
    ProposeNewCueName();
  } else if (tag == "begin_auto") {
    // A counter rather than a flag, so overlapping brackets work: begin, begin, end leaves 1, and
    // the selects still count as arriving. An end without a begin is ignored, so the count cannot
    // drop below zero.
    ++selectArrivingCount_;
  } else if (tag == "end_auto" && selectArrivingCount_ > 0) {
    --selectArrivingCount_;
  } else if (tag == "tables_dldone") {
    // Set before the loop, so that the messages passed on below meet a window whose tables count
    // as downloaded instead of being held once more.
    tablesDownloaded_ = true;
    // Oldest first, which keeps the order of arrival. Each message leaves the queue before it is
    // handled, so it cannot be handled twice even if the handler comes back here.
    while (heldHostMessages_.HasItems()) {
      MessageRef message;
      (void)heldHostMessages_.RemoveHeadItem(message);
      MessageReceivedFromHost(message);
    }
  }
}

// Counts open batches and stops repainting, so that a long run of node changes does not redraw the
// window for each one. Every begin needs its matching end, or the window stays frozen.
void CaptureWindow::NodeUpdatesBegin() {
  ++updateNesting_;
  setUpdatesEnabled(false);
}

// Acts only on the loss of the connection; a new connection is dealt with in
// ConnectedToAutomation.
void CaptureWindow::GatewayConnectionChanged() {
  if (GetAutomationGateway().IsConnected()) return;
  ClearProjectTables();
  // The run is abandoned; answers to its mixer requests find no record.
  SetCaptureState(kCaptureStateIdle);
  // Gives what follows a new run number, so that anything that noted the old one can tell that its
  // run is over.
  ++captureGeneration_;
  pendingCaptures_.clear();
  retrievalReply_.ReleaseItem();
  ScheduleUpdateWindowStatus();
}

// A combo box's list view is visible only while it is dropped down. Deleted boxes show up as null
// and are skipped.
bool CaptureWindow::IsComboPopupOpen() const {
  for (auto it = comboBoxes_.rbegin(); it != comboBoxes_.rend(); ++it) {
    if (*it != nullptr && (*it)->view() != nullptr && (*it)->view()->isVisible()) return true;
  }
  return false;
}

// Climbs from the object through its parents, so an event aimed at a list's viewport is matched
// one step up, at the view itself. The view's parent widget, the popup's frame, counts too.
// Visibility is not tested, and a null object gives false.
bool CaptureWindow::IsInComboList(const QObject* object) const {
  // A list closes on the key's shortcut check, before the key itself arrives at it.
  for (const OrvComboBox* combo : comboBoxes_) {
    const QWidget* list = combo != nullptr ? combo->view() : nullptr;
    for (const QObject* o = object; list != nullptr && o != nullptr; o = o->parent()) {
      if (o == list || o == list->parentWidget()) return true;
    }
  }
  return false;
}

// The spin box counts players from 1, the result from 0. `cue` is left untouched while the target
// is a new cue, so the caller must set it beforehand. With the box at 1 and cue 12 chosen, the
// result is player 0, cue list -1 and cue 12.
void CaptureWindow::GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const {
  player = int32_t(int16_t(playerSpinBox_->value() - 1));
  cueList = -1;
  if (currentCueId_ >= 0) cue = currentCueId_;
}

// --- Rules and toggles ---

void CaptureWindow::ReplaceModeClicked() {
  // Setting a list from code does not emit activated, so the status update and the upload that a
  // user's choice would trigger are requested explicitly below.
  controlPointRuleList_->setCurrentIndex(kNewControlPointsOnly);
  valueRuleList_->setCurrentIndex(kNewValuesPreferred);
  ScheduleUpdateWindowStatus();
  RequestDelayedWindowStateUpload();
}

void CaptureWindow::AmendModeClicked() {
  // The only difference from Replace Mode is this rule: the union of control points instead of the
  // new ones alone. New values are preferred in both.
  controlPointRuleList_->setCurrentIndex(kControlPointUnion);
  valueRuleList_->setCurrentIndex(kNewValuesPreferred);
  ScheduleUpdateWindowStatus();
  RequestDelayedWindowStateUpload();
}

// Shows whether the two lists currently match a preset. With the union rule and new values
// preferred, Amend Mode is held; choosing another value rule by hand releases it.
void CaptureWindow::UpdatePresetButton(QToolButton* button, int32_t controlPointRule, int32_t valueRule,
                                       const QColor& colour) {
  const int32_t action = actionList_->currentIndex();
  const bool held = controlPointRuleList_->currentIndex() == controlPointRule && valueRuleList_->currentIndex() == valueRule;
  // A click has already flipped the checkable button. The state is derived from the lists instead,
  // so clicking a preset whose rules are already in force does not leave it unchecked.
  button->setChecked(held);
  if (held && action != kCaptureNew) {
    SetButtonColors(button, colour);
  } else {
    ClearWidgetColors(button);
  }
  // The presets cannot be clicked while the action is to capture a new cue. A matching one stays
  // checked then, but without its colour.
  button->setEnabled(action != kCaptureNew);
}

// These slots take no argument and read the state from the button, so they suit both signals and
// direct calls.
void CaptureWindow::AutoSelectButtonToggled() { LightCaptureToggle(autoSelectButton_, Qt::green); }
void CaptureWindow::CaptureIsolateButtonToggled() { LightCaptureToggle(isolateButton_, Qt::yellow); }
void CaptureWindow::ReuseExistingSubcuesButtonToggled() { LightCaptureToggle(reuseButton_, Qt::magenta); }

}  // namespace msgkit
