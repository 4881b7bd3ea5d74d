// ReferencesMenu.cpp — two tree requests to the cue server (referencing entries, then their containers' names) and the refilled menu.
#include "widgets/ReferencesMenu.h"

#include "msgkit/regex/NumericQueryFilter.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/Queue.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Fills a popup menu in two round trips to the server. The constructor shows a placeholder and
// requests the entries that refer to the object; NodeTreeReceived() tells the replies apart by
// tree id. EntriesReceived() reduces the entries to one per container in containers_ and requests
// those containers, and ContainersReceived() turns their names into sorted lines. containers_ is
// kept after the refill, so GetEntryIndex() can still answer for a chosen container.
constexpr const char* kEntriesTreeId = "rm_ent";
constexpr const char* kContainersTreeId = "rm_val";

QString MenuText(const char* text) { return QCoreApplication::translate("OrvPopupMenu", text); }

// Reads a decimal number at the start of `text` as atoi does (no digits: 0), and
// leaves `text` just past it.
int32_t ReadLeadingNumber(const char*& text) {
  const char* end = text + std::strlen(text);
  int32_t value = 0;
  const auto result = std::from_chars(text, end, value);
  // For "12/I3" this returns 12 and leaves "/I3". Without digits the text does not move.
  if (result.ec == std::errc()) {
    text = result.ptr;
    return value;
  }
  // On overflow from_chars still points past the digits, so the caller goes on after the number
  // although the value is 0.
  if (result.ec == std::errc::result_out_of_range) text = result.ptr;
  return 0;
}

// Byte-wise comparison from the first ':' on (the container's name), or of the whole
// texts when either has none.
bool NameLess(const std::string& a, const std::string& b) {
  const size_t ca = a.find(':');
  const size_t cb = b.find(':');
  if (ca == std::string::npos || cb == std::string::npos) return a.compare(b) < 0;
  // "#7: Alpha" sorts before "#3: Beta" because only ": Alpha" and ": Beta" are compared. The
  // lines built here have their first ':' right after the id, so a colon inside a name does no
  // harm.
  return a.compare(ca, std::string::npos, b, cb, std::string::npos) < 0;
}

}  // namespace

ReferencesMenu::ReferencesMenu(IAutomationUpdateGateway* gateway, bool searchCueLists, int32_t objectId,
                               bool deleteAfterResult, QObject* receiver, const char* slot, QWidget* parent)
    : OrvPopupMenu(deleteAfterResult, receiver, slot, parent),
      IAutomationSubscriber(gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway()),
      objectId_(objectId),
      containerFolder_(searchCueLists ? "default/cuelists/" : "default/cues/") {
  (void)AddItem(MenuText("Gathering data, please wait") + GetSymbolText(11, fontMetrics()), -1, false, false);

  Queue<String> paths;
  Queue<ConstQueryFilterRef> filters;
  const ConstQueryFilterRef filter(NewObject<Int32QueryFilter>(
      String(searchCueLists ? "ce_cueid" : "se_scid"), uint8_t(NumericOp::kEqualTo), objectId, 0u));
  if (!filter || paths.AppendItem(containerFolder_ + "*/*") != 0 || filters.AppendItem(filter) != 0) {
    WriteLogLine(kLogCritical, "ReferencesMenu: out of memory building the request for object %d\n", objectId);
    return;
  }
  // A refused request (no connection) leaves the placeholder, which cannot be chosen.
  (void)GetGateway()->RequestNodeTree(paths, filters, kEntriesTreeId, 0, this);
}

ReferencesMenu::~ReferencesMenu() = default;

int32_t ReferencesMenu::GetEntryIndex(int32_t containerId) const {
  // The stored index can itself be -1, when the entry's path had no '/' after the container id.
  const int32_t* index = containers_.GetValuePointer(containerId);
  return index != nullptr ? *index : -1;
}

void ReferencesMenu::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  if (treeId == kEntriesTreeId) {
    EntriesReceived(tree);
  } else if (treeId == kContainersTreeId) {
    ContainersReceived(tree);
  }
}

void ReferencesMenu::EntriesReceived(const MessageRef& tree) {
  // A repeated reply replaces the earlier references instead of adding to them.
  containers_.Clear();
  if (tree) {
    MessageFieldIterator it(*tree, kMessageTypeCode);
    for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
      if (!name->StartsWith(containerFolder_)) continue;
      // Traced for "default/cuelists/12/I3": the rest is "12/I3", the id is 12, the '/' and the
      // 'I' are skipped, and the entry is 3.
      const char* rest = name->Cstr() + containerFolder_.Length();
      const int32_t id = ReadLeadingNumber(rest);
      int32_t entry = -1;
      if (*rest == '/') {
        ++rest;
        if (*rest == 'I') ++rest;  // cue-list entries are named by their index
        entry = ReadLeadingNumber(rest);
      }
      if (containers_.ContainsKey(id)) continue;  // the first entry of a container wins
      if (containers_.PutValue(id, entry) != 0) {
        WriteLogLine(kLogCritical, "ReferencesMenu: out of memory recording container %d\n", id);
        return;
      }
    }
  }
  // A null tree ends here too, since it leaves the table empty just like a reply without entries.
  if (containers_.IsEmpty()) {
    Clear();
    (void)AddItem(MenuText("No referencing cues found"), -1, false, false);
    return;
  }
  // Asks for each container by its exact path, such as "default/cues/12", so this request needs no
  // filter.
  Queue<String> paths;
  for (auto* entry = containers_.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    if (paths.AppendItem(containerFolder_ + String(std::to_string(entry->GetKey()).c_str())) != 0) {
      WriteLogLine(kLogCritical, "ReferencesMenu: out of memory requesting %u containers\n", containers_.GetNumItems());
      return;
    }
  }
  (void)GetGateway()->RequestNodeTree(paths, Queue<ConstQueryFilterRef>(), kContainersTreeId, 0, this);
}

void ReferencesMenu::ContainersReceived(const MessageRef& tree) {
  // A null reply leaves the placeholder in the menu.
  if (!tree) return;
  struct Line {
    int32_t id;
    std::string text;
  };
  std::vector<Line> lines;
  MessageFieldIterator it(*tree, kMessageTypeCode);
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) {
    if (!name->StartsWith(containerFolder_)) continue;
    MessageRef node;
    MessageRef data;
    // A node without a "data" message gets no line, so the menu can have fewer lines than
    // containers_ has entries.
    if (tree->ReadMessage(*name, node) != 0 || !node || node->ReadMessage("data", data) != 0 || !data) continue;
    const char* rest = name->Cstr() + containerFolder_.Length();
    const int32_t id = ReadLeadingNumber(rest);
    String objectName;
    (void)data->ReadString("o_name", objectName);  // absent: an empty name
    lines.push_back({id, "#" + std::to_string(id) + ": " + std::string(objectName.Cstr(), objectName.Length())});
  }
  // The stable sort keeps containers of the same name in reply order.
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return NameLess(a.text, b.text); });

  // The position is read before hiding, and the menu is then popped up again at the same place
  // with its new contents.
  const QPoint place = pos();
  hide();
  Clear();
  // The container id is the line's answer: choosing "#12: Intro" reports 12, where the placeholder
  // carries -1.
  for (const Line& line : lines) {
    (void)AddItem(QString::fromUtf8(line.text.data(), qsizetype(line.text.size())), line.id, true, false);
  }
  popup(place);
}

void ReferencesMenu::resizeEvent(QResizeEvent* event) {
  OrvPopupMenu::resizeEvent(event);
  // The parent decides which screen counts; without a parent the menu's own screen is used.
  const QWidget* anchor = parentWidget() != nullptr ? parentWidget() : this;
  const QScreen* screen = anchor->screen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  const QRect menu = geometry();
  // A menu wholly outside this screen's available area is left where it is rather than pulled
  // across.
  if (!menu.intersects(available)) return;
  // Only an overhang on the right or at the bottom moves the menu: a right edge at 1950 with the
  // area ending at 1919 shifts it 31 pixels left.
  const int dx = std::max(0, menu.right() - available.right());
  const int dy = std::max(0, menu.bottom() - available.bottom());
  if (dx > 0 || dy > 0) move(menu.x() - dx, menu.y() - dy);
}

}  // namespace msgkit
