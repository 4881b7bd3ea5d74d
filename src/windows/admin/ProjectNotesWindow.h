// ProjectNotesWindow.h — window type 'ovwG': the project's notes text, uploaded shortly after typing stops.
#pragma once

#include "windows/standard/OrvStandardWindow.h"

#ifndef Q_MOC_RUN
#include "util/IClipboardTarget.h"
#endif

#include <QSize>
#include <QString>
#include <QTextEdit>

#include <cstdint>

class QAction;
class QMenu;

namespace msgkit {

class OrvFileDialog;

/// Privilege to edit the project notes.
constexpr int32_t kEditProjectNotesPrivilege = 35;
/// The notes node and its one string field.
constexpr const char* kProjectNotesPath = "default/notes";
constexpr const char* kProjectNotesField = "notes";
/// An upload goes out once the text has been left alone this long.
constexpr int64_t kProjectNotesQuietMicros = 1000000;

/// The notes editor: plain text, and the clipboard target of its window's Edit menu.
class ProjectNotesTextEdit : public QTextEdit, public IClipboardTarget {
  Q_OBJECT
 public:
  explicit ProjectNotesTextEdit(QWidget* parent);

  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override { return -1; }
  /// Inserts a copy of the selected text right after it.
  [[nodiscard]] int32_t Duplicate() override;
  [[nodiscard]] int32_t Delete(bool force) override;
  [[nodiscard]] int32_t Cut() override;
  [[nodiscard]] int32_t Copy() override;
  [[nodiscard]] int32_t Paste() override;
  [[nodiscard]] int32_t SelectAll() override;
  [[nodiscard]] int32_t Select() override { return -1; }
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

/// The notes of the connected cue server's project ("default/notes"). Every change on
/// the server replaces the text, except while local changes are still unsent: then the
/// local text is kept, the user is told, and the upload sends it. Typing uploads the
/// whole text once it has been quiet for a second. Owned by the application; GUI thread only.
class ProjectNotesWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  ProjectNotesWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);

  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(600, 350); }
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;
  /// Uploads a change still waiting for its quiet second, so a project save holds it.
  void CommitPendingEdits() override;
  /// The text while it could not be sent ("pnw_unsent"); a replacing window keeps it unsent.
  [[nodiscard]] int32_t SaveUnsentInput(Message& out) const override;
  void RestoreUnsentInput(const Message& in) override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;

  [[nodiscard]] ProjectNotesTextEdit* GetNotesEditor() const { return editor_; }
  [[nodiscard]] QMenu* GetNotesMenu() const { return notesMenu_; }
  [[nodiscard]] QAction* GetClearNotesAction() const { return clearAction_; }
  [[nodiscard]] QAction* GetSaveNotesAction() const { return saveAction_; }
  [[nodiscard]] const QString& GetSavePath() const { return savePath_; }
  /// Changed here and not yet accepted by the server (independent of saving to a file).
  [[nodiscard]] bool HasUnsentChanges() const { return unsent_; }
  /// The run time of the last change waiting for its upload; -1 when none waits.
  [[nodiscard]] int64_t GetLastChangeTime() const { return lastChangeMicros_; }
  [[nodiscard]] bool IsEditable() const;

 public Q_SLOTS:
  void UpdateWindowStatus() override;
  void SaveNotesAsRequester();
  void SaveNotesAs(const QStringList& files);
  void SaveNotes();
  void SelectedTextChanged();
  void TextChanged();
  void TimerExpired();
  void UploadText();
  void ClearNotes();

 private:
  /// Replaces the editor's text without counting it as a local change.
  void ApplyServerText(const QString& text);
  void StartUploadTimer(int milliseconds);

  ProjectNotesTextEdit* editor_ = nullptr;
  QMenu* notesMenu_ = nullptr;
  QAction* clearAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  OrvFileDialog* saveDialog_ = nullptr;
  QString savePath_;
  int64_t lastChangeMicros_ = -1;
  bool unsent_ = false;
  bool applyingServerText_ = false;
};

}  // namespace msgkit
