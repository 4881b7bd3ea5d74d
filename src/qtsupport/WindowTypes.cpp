// WindowTypes.cpp — the window-type table and the permission mask read from the program's file name.
#include "qtsupport/WindowTypes.h"

#include <QCoreApplication>

#include <string_view>

namespace msgkit {

namespace {

// Indexed by code - 'ovw1'.
constexpr const char* kWindowTypeNames[32] = {
    "Log",            "Input Masters",   "Output Masters",     "Aux Masters",    "Input Processing",
    "Output Processing", "Aux Processing", "Subcue Library",   "Cue Library",    "Cue List",
    "Panoscape",      "Matrix",          "Ambra",              "Mixer Configuration", "System Status",
    "Inputs",         "Chat",            "Bus Masters",        "System Level",   "Transport",
    "Capture",        "Virtual Groups",  "Project Notes",      "Input Meters",   "Output Meters",
    "Aux Meters",     "Reelix",          "Frame Control",      "Key Mappings",   "Support Files",
    "Script Execution", "Access Policies"};

constexpr uint32_t Ovw(char c) { return 0x6F767700u | uint8_t(c); }

// Windows-menu order; 0 separates the groups. Input Masters is reached only from the
// other masters windows, so it is not listed.
constexpr uint32_t kWindowsMenuOrder[] = {
    Ovw('C'), Ovw('@'), Ovw('5'), Ovw('B'), Ovw('<'), Ovw('3'), Ovw('6'), Ovw('4'), Ovw('7'), Ovw('F'), 0,
    Ovw('8'), Ovw('9'), Ovw(':'), Ovw('E'), Ovw(';'), Ovw('D'), Ovw('L'), Ovw('?'), Ovw('A'), Ovw('1'), 0,
    Ovw('H'), Ovw('I'), Ovw('J'), 0,
    Ovw('K'), Ovw('='), 0,
    Ovw('N'), Ovw('O'), 0,
    Ovw('M'), Ovw('G'), 0,
    Ovw('>'), Ovw('P')};

bool NameMentionsType(const QString& programName, const QString& typeName) {
  if (programName.contains(typeName, Qt::CaseInsensitive)) return true;
  const qsizetype lastBlank = typeName.lastIndexOf(QLatin1Char(' '));
  if (lastBlank < 0) return false;
  QString joined = typeName;
  joined.remove(lastBlank, 1);
  return programName.contains(joined, Qt::CaseInsensitive);
}

}  // namespace

QString GetWindowTypeName(uint32_t code) {
  if (!IsWindowTypeCode(code)) return QCoreApplication::translate("QObject", "Unknown");
  return QCoreApplication::translate("QObject", kWindowTypeNames[code - kFirstWindowType]);
}

void FillWindowsMenu(Queue<uint32_t>& out) {
  for (const uint32_t code : kWindowsMenuOrder) {
    if (out.AppendItem(code) != 0) return;  // out of memory, logged by the queue
  }
}

bool IsWindowTypeInWindowsMenu(uint32_t code) {
  if (code == 0) return false;
  for (const uint32_t listed : kWindowsMenuOrder) {
    if (listed == code) return true;
  }
  return false;
}

WindowPermissions ComputeWindowPermissions(const char* programPath) {
  std::string_view name = programPath != nullptr ? programPath : "";
  const size_t exe = name.find(".exe");
  if (exe != std::string_view::npos) name = name.substr(0, exe);
  for (const char separator : {'/', '\\'}) {
    const size_t last = name.rfind(separator);
    if (last != std::string_view::npos) name = name.substr(last + 1);
  }
  WindowPermissions result;
  if (name.empty()) return result;
  const QString programName = QString::fromUtf8(name.data(), qsizetype(name.size()));
  for (uint32_t code = kFirstWindowType; code <= kLastWindowType; ++code) {
    if (!NameMentionsType(programName, GetWindowTypeName(code))) continue;
    if (result.defaultType == 0) {
      result.defaultType = code;
      result.mask = 0;
    }
    result.mask |= 1u << (code - kFirstWindowType);
  }
  return result;
}

}  // namespace msgkit
