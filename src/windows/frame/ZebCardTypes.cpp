// ZebCardTypes.cpp — the card-type table and the card factory.
#include "windows/frame/ZebCardTypes.h"

#include "msgkit/message/Message.h"
#include "windows/frame/ZebBRGCard.h"
#include "windows/frame/ZebCPXCard.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebDGTCard.h"
#include "windows/frame/ZebDiagnosticPlugin.h"
#include "windows/frame/ZebKRVCard.h"
#include "windows/frame/ZebLoopbackPlugin.h"
#include "windows/frame/ZebMBWCard.h"
#include "windows/frame/ZebPRCCard.h"
#include "windows/frame/ZebRQNCard.h"
#include "windows/frame/ZebRQTCard.h"
#include "windows/frame/ZebRVBCard.h"
#include "windows/frame/ZebSNCCard.h"

#include <QCoreApplication>

#include <new>

namespace msgkit {

namespace {

struct CardTypeRow {
  const char* context;  // the class that serves the type: its translation context
  const char* name;     // null: composed (CobraNet, diagnostic) or no card
  int32_t kind;
};

// Indexed by card type.
constexpr CardTypeRow kCardTypes[kNumCardTypes] = {
    {"ZebCard", "Empty", 0},
    {"ZebKRVCard", nullptr, 1},
    {"ZebKRVCard", nullptr, 1},
    {"ZebKRVCard", nullptr, 1},
    {"ZebKRVCard", nullptr, 1},
    {"ZebKRVCard", nullptr, 1},
    {"ZebKRVCard", nullptr, 1},
    {"ZebKRVCard", nullptr, 1},
    {"ZebKRVCard", nullptr, 1},
    {"ZebBRGCard", "Link Module", 2},
    {"ZebMBWCard", "ADAT Lightpipe", 3},
    {"ZebDGTCard", "AES/EBU", 4},
    {"ZebRQNCard", "Analog Input", 5},
    {"ZebRQTCard", "Analog Output", 6},
    {"ZebPRCCard", "System DSP Module", 7},
    {"ZebPRCCard", "Expansion DSP Module", 8},
    {"ZebCPXCard", "Corvane", 9},
    {"ZebCPXCard", "Corvane w/16 Reelix", 9},
    {"ZebRVBCard", "Ambra DSP (8 channels)", 10},
    {"ZebRVBCard", "Ambra DSP (16 channels)", 10},
    {nullptr, nullptr, -1},
    {nullptr, nullptr, -1},
    {"ZebLoopbackPlugin", "Loopback Extension", 11},
    {"ZebSNCCard", "Comm/Sync Card", 12},
    {"ZebDiagnosticPlugin", nullptr, 13},
    {"ZebDiagnosticPlugin", nullptr, 13},
    {"ZebDiagnosticPlugin", nullptr, 13},
    {"ZebDiagnosticPlugin", nullptr, 13},
    {"ZebRVBCard", "Ambra DSP (disabled)", 10},
    {nullptr, nullptr, -1},
    {"ZebMQPCard", "Analog Mic/Line Input", 14},
    {"ZebCPXCard", "Corvane w/8 Reelix", 9},
    {"ZebCPXCard", "Corvane w/24 Reelix", 9},
    {"ZebCPXCard", "Corvane w/32 Reelix", 9},
    {"ZebDGTCard", "AES/EBU - input only", 4},
    {"ZebDGTCard", "AES/EBU - output only", 4},
    {"ZebMBWCard", "ADAT Lightpipe -- input only", 3},
    {"ZebMBWCard", "ADAT Lightpipe -- output only", 3},
};

// CobraNet types 1-8: (input bundles, output bundles), eight channels a bundle.
constexpr int32_t kCobraNetBundles[8][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};

QString Tr(const char* context, const char* text) { return QCoreApplication::translate(context, text); }

bool HasCard(int32_t type) { return type >= 0 && type < kNumCardTypes && kCardTypes[type].kind >= 0; }

}  // namespace

QString GetCardTypeName(int32_t type) {
  if (!HasCard(type)) return QStringLiteral("???");
  const CardTypeRow& row = kCardTypes[type];
  if (row.name != nullptr) return Tr(row.context, row.name);
  if (type >= 1 && type <= 8) {
    const int32_t inputs = kCobraNetBundles[type - 1][0] * 8;
    const int32_t outputs = kCobraNetBundles[type - 1][1] * 8;
    return Tr("ZebKRVCard", "CobraNet") + QStringLiteral(" (%1 ").arg(inputs) + Tr("ZebKRVCard", "in") +
           QStringLiteral(", %1 ").arg(outputs) + Tr("ZebKRVCard", "out") + QStringLiteral(")");
  }
  const int32_t rows = type - 23;
  return Tr("ZebDiagnosticPlugin", "Diagnostic Extension") + QStringLiteral(" (%1 ").arg(rows) +
         (type == 24 ? Tr("ZebDiagnosticPlugin", "row") : Tr("ZebDiagnosticPlugin", "rows")) + QStringLiteral(")");
}

int32_t CardKindOfType(int32_t type) { return HasCard(type) ? kCardTypes[type].kind : -1; }

int32_t ControllerTrackCodeOfType(int32_t type) {
  switch (type) {
    case 16: return 0;
    case 31: return 1;
    case 17: return 2;
    case 32: return 3;
    case 33: return 4;
    default: return -1;
  }
}

ZebCard* CreateCardFromMessage(const Message& card, QWidget* parent, ZebSlot* slot, bool resolveConflicts) {
  int32_t type = -1;
  if (card.ReadInt32("cardType", type) != 0 || !HasCard(type)) return nullptr;
  ZebCard* made = nullptr;
  switch (CardKindOfType(type)) {
    case int32_t(ZebCardKind::kEmpty): made = new (std::nothrow) ZebEmptyCard(parent, slot); break;
    case int32_t(ZebCardKind::kCobraNet): made = new (std::nothrow) ZebKRVCard(parent, slot, type); break;
    case int32_t(ZebCardKind::kLink): made = new (std::nothrow) ZebBRGCard(parent, slot); break;
    case int32_t(ZebCardKind::kADAT): made = new (std::nothrow) ZebMBWCard(parent, slot, type); break;
    case int32_t(ZebCardKind::kAESEBU): made = new (std::nothrow) ZebDGTCard(parent, slot, type); break;
    case int32_t(ZebCardKind::kAnalogInput): made = new (std::nothrow) ZebRQNCard(parent, slot); break;
    case int32_t(ZebCardKind::kAnalogOutput): made = new (std::nothrow) ZebRQTCard(parent, slot); break;
    case int32_t(ZebCardKind::kMicLineInput): made = new (std::nothrow) ZebMQPCard(parent, slot); break;
    case int32_t(ZebCardKind::kSystemDSP):
    case int32_t(ZebCardKind::kExpansionDSP): made = new (std::nothrow) ZebPRCCard(parent, slot, type); break;
    case int32_t(ZebCardKind::kRoomAcoustics): made = new (std::nothrow) ZebRVBCard(parent, slot, type); break;
    case int32_t(ZebCardKind::kController):
      made = new (std::nothrow) ZebCPXCard(parent, slot, ControllerTrackCodeOfType(type));
      break;
    case int32_t(ZebCardKind::kLoopback): made = new (std::nothrow) ZebLoopbackPlugin(parent, slot); break;
    case int32_t(ZebCardKind::kDiagnostic): made = new (std::nothrow) ZebDiagnosticPlugin(parent, slot, type - 23); break;
    case int32_t(ZebCardKind::kCommSync): made = new (std::nothrow) ZebSNCCard(parent, slot); break;
    default: return nullptr;  // every kind of the table has its card above
  }
  if (made == nullptr) return nullptr;
  made->RestoreFromMessage(card, resolveConflicts);
  return made;
}

ZebCard* CreateCardOfType(int32_t type, QWidget* parent, ZebSlot* slot, bool resolveConflicts) {
  Message card;
  if (card.AppendInt32("cardType", type) != 0) return nullptr;
  return CreateCardFromMessage(card, parent, slot, resolveConflicts);
}

}  // namespace msgkit
