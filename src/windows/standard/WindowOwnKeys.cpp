// WindowOwnKeys.cpp — the keys that windows of the program use for themselves, which a key mapping on them takes first.
#include "windows/standard/WindowOwnKeys.h"

#include <QCoreApplication>
#include <QStringList>

#include <Qt>

namespace msgkit {
namespace {

// Which modifiers a window's key handler accepts with its key.
enum class ModifierRule {
  kAny,          // the handler reads the key alone
  kWithControl,  // Control held, other modifiers or not
  kTyping,       // the key types its character: neither Control nor Meta
};

struct OwnKeyUse {
  int32_t firstKey;
  int32_t lastKey;
  ModifierRule rule;
  const char* use;
};

// One row per handler, in the order the uses are listed; the texts say what the window
// does, for the key-mapping table's warning.
constexpr OwnKeyUse kOwnKeyUses[] = {
    {Qt::Key_F1, Qt::Key_F4, ModifierRule::kAny, QT_TRANSLATE_NOOP("WindowOwnKeys", "sets the Capture window's cue")},
    {Qt::Key_F5, Qt::Key_F8, ModifierRule::kAny,
     QT_TRANSLATE_NOOP("WindowOwnKeys", "pages the tables and strips of a window")},
    {Qt::Key_F9, Qt::Key_F10, ModifierRule::kAny,
     QT_TRANSLATE_NOOP("WindowOwnKeys", "steps the aux on the faders of the Inputs window")},
    {Qt::Key_F11, Qt::Key_F12, ModifierRule::kAny,
     QT_TRANSLATE_NOOP("WindowOwnKeys", "shows the previous or next window of this computer")},
    {Qt::Key_F, Qt::Key_F, ModifierRule::kWithControl,
     QT_TRANSLATE_NOOP("WindowOwnKeys", "flips the strips of a masters window")},
    {Qt::Key_Return, Qt::Key_Enter, ModifierRule::kAny,
     QT_TRANSLATE_NOOP("WindowOwnKeys",
                       "captures in the Capture window, plays GO in the Transport window and enters a comment in the "
                       "Log window")},
    {Qt::Key_Escape, Qt::Key_Escape, ModifierRule::kAny,
     QT_TRANSLATE_NOOP("WindowOwnKeys", "hides the Capture window")},
    {Qt::Key_Space, Qt::Key_Space, ModifierRule::kAny,
     QT_TRANSLATE_NOOP("WindowOwnKeys", "stabs the time code in the Transport window")},
    {Qt::Key_Home, Qt::Key_Down, ModifierRule::kAny,
     QT_TRANSLATE_NOOP("WindowOwnKeys", "moves the cue of the Transport window")},
    {Qt::Key_Space, Qt::Key_AsciiTilde, ModifierRule::kTyping,
     QT_TRANSLATE_NOOP("WindowOwnKeys", "types into the Chat and Log windows")},
};

bool RuleHolds(ModifierRule rule, uint32_t modifiers) {
  switch (rule) {
    case ModifierRule::kAny: return true;
    case ModifierRule::kWithControl: return (modifiers & Qt::ControlModifier) != 0;
    case ModifierRule::kTyping: return (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) == 0;
  }
  return false;
}

}  // namespace

QString DescribeWindowOwnKeyUse(int32_t key, uint32_t modifiers) {
  QStringList uses;
  for (const OwnKeyUse& row : kOwnKeyUses) {
    if (key >= row.firstKey && key <= row.lastKey && RuleHolds(row.rule, modifiers)) {
      uses << QCoreApplication::translate("WindowOwnKeys", row.use);
    }
  }
  return uses.join(QStringLiteral("; "));
}

}  // namespace msgkit
