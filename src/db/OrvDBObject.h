// OrvDBObject.h — base of every show-database object: common fields, archive, drag Messages, id tokens.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

// Type codes of the database kinds; each is also the what-code of the kind's archive.
constexpr uint32_t kOrvCueListTypeCode = MakeTypeCode("dbob");
constexpr uint32_t kOrvCueEntryTypeCode = MakeTypeCode("dboc");
constexpr uint32_t kOrvCueTypeCode = MakeTypeCode("dbod");
constexpr uint32_t kOrvSubcueHeaderTypeCode = MakeTypeCode("dboe");
constexpr uint32_t kOrvSubcueEntryTypeCode = MakeTypeCode("dbof");
constexpr uint32_t kOrvPanoscapeTypeCode = MakeTypeCode("dbog");
constexpr uint32_t kOrvSpaceNodeTypeCode = MakeTypeCode("dboh");
constexpr uint32_t kOrvTrisetTypeCode = MakeTypeCode("dboi");
constexpr uint32_t kOrvTrajectoryTypeCode = MakeTypeCode("dboj");
constexpr uint32_t kOrvTrajectoryNodeTypeCode = MakeTypeCode("dbok");
constexpr uint32_t kOrvParameterSetTypeCode = MakeTypeCode("dbol");
constexpr uint32_t kOrvChannelSetTypeCode = MakeTypeCode("dbom");
constexpr uint32_t kMixerParameterSubcueDataTypeCode = MakeTypeCode("dbon");
constexpr uint32_t kOrvSpaceLinkTypeCode = MakeTypeCode("dboo");
constexpr uint32_t kOrvStubTypeCode = MakeTypeCode("dbop");
constexpr uint32_t kOrvSubcueTypeHeaderTypeCode = MakeTypeCode("dboq");
constexpr uint32_t kOrvSubcueTypeDataTypeCode = MakeTypeCode("dbor");
constexpr uint32_t kOrvLogEntryTypeCode = MakeTypeCode("dbos");
constexpr uint32_t kOrvKeyMappingTypeCode = MakeTypeCode("dbot");
constexpr uint32_t kSysexSubcueDataTypeCode = MakeTypeCode("dbou");
constexpr uint32_t kSyncMapDataTypeCode = MakeTypeCode("dbov");
constexpr uint32_t kReelixDeckDataTypeCode = MakeTypeCode("dbow");
constexpr uint32_t kOrvSpacePicTypeCode = MakeTypeCode("dbox");
constexpr uint32_t kOrvSupportFileHeaderTypeCode = MakeTypeCode("dboy");
constexpr uint32_t kOrvAccessPolicyHeaderTypeCode = MakeTypeCode("dboz");
constexpr uint32_t kOrvAccessPolicyDataTypeCode = MakeTypeCode("dbo{");
constexpr uint32_t kOrvChatEntryTypeCode = MakeTypeCode("dbo|");

// Permission bit numbers; every other bit keeps its value (all set by default).
constexpr int32_t kPermissionEditable = 1;
constexpr int32_t kPermissionEnabled = 2;
constexpr int32_t kPermissionDeletable = 3;

/// Common part of every show-database object: name, comment, two times, permission
/// bits and use count, archived into and restored from one Message whose what-code is
/// the kind's type code. Plain values owned by whoever made them; one thread at a time.
/// SaveToMessage fails (-1) only when an append fails; SetFromMessage only for a
/// what-code the kind refuses (the object is then unchanged). Kinds add their fields.
class OrvDBObject {
 public:
  OrvDBObject() = default;
  OrvDBObject(const OrvDBObject&) = default;
  OrvDBObject& operator=(const OrvDBObject&) = default;
  virtual ~OrvDBObject() = default;

  /// Appends "o_name", "o_cmt", "o_uc", "o_per" when not at their defaults and, for a
  /// kind that keeps dates, both "o_cdate" values; then sets the what-code. -1 at the
  /// first failed append (what-code untouched).
  [[nodiscard]] virtual int32_t SaveToMessage(Message& archive) const;
  /// -1 (unchanged) when the what-code is not 0 and AcceptsTypeCode refuses it; else
  /// reads every common field, missing or mistyped ones giving their defaults.
  [[nodiscard]] virtual int32_t SetFromMessage(const Message& archive);
  [[nodiscard]] virtual uint32_t GetTypeCode() const = 0;
  /// True for the kind's own code.
  [[nodiscard]] virtual bool AcceptsTypeCode(uint32_t code) const { return code == GetTypeCode(); }
  [[nodiscard]] virtual bool KeepsDates() const = 0;
  /// Same type code and equal common fields (the times only when this kind keeps them).
  [[nodiscard]] virtual bool IsEqualTo(const OrvDBObject& other) const;
  /// Bit n & 31.
  virtual void SetPermissionBit(int32_t n);
  virtual void ClearPermissionBit(int32_t n);
  /// "<class>: name=[<name>]", then " comment=[<comment>]" when there is one.
  [[nodiscard]] virtual String ToString() const;
  [[nodiscard]] virtual const char* GetClassName() const = 0;

  [[nodiscard]] bool HasPermissionBit(int32_t n) const { return (uint32_t(permissionBits_) >> (n & 31)) & 1u; }
  /// Locking clears the editable and deletable bits together; unlocking sets both.
  void SetLocked(bool locked);
  [[nodiscard]] bool IsLocked() const { return !HasPermissionBit(kPermissionEditable); }
  void SetEnabled(bool enabled);
  [[nodiscard]] bool IsEnabled() const { return HasPermissionBit(kPermissionEnabled); }

  [[nodiscard]] const String& GetName() const { return name_; }
  void SetName(const String& name) { name_ = name; }
  [[nodiscard]] const String& GetComment() const { return comment_; }
  void SetComment(const String& comment) { comment_ = comment; }
  /// Microseconds since 1970-01-01 UTC; 0 = not set.
  [[nodiscard]] uint64_t GetCreationTime() const { return creationTime_; }
  void SetCreationTime(uint64_t micros) { creationTime_ = micros; }
  [[nodiscard]] uint64_t GetModificationTime() const { return modificationTime_; }
  void SetModificationTime(uint64_t micros) { modificationTime_ = micros; }
  [[nodiscard]] int32_t GetPermissionBits() const { return permissionBits_; }
  void SetPermissionBits(int32_t bits) { permissionBits_ = bits; }
  /// How many other objects refer to this one (tables sort it as unsigned).
  [[nodiscard]] int32_t GetUseCount() const { return useCount_; }
  void SetUseCount(int32_t count) { useCount_ = count; }

 protected:
  /// Compares the common fields only (the kinds check their class first).
  [[nodiscard]] bool CommonFieldsEqual(const OrvDBObject& other) const;

 private:
  String name_;
  String comment_;
  uint64_t creationTime_ = 0;
  uint64_t modificationTime_ = 0;
  int32_t permissionBits_ = -1;
  int32_t useCount_ = 0;
};

/// Stands for a node whose kind this process does not model: the common fields only.
/// Restores from a Message of any kind; keeps no dates.
class OrvStub : public OrvDBObject {
 public:
  [[nodiscard]] uint32_t GetTypeCode() const override { return kOrvStubTypeCode; }
  [[nodiscard]] bool AcceptsTypeCode(uint32_t) const override { return true; }
  [[nodiscard]] bool KeepsDates() const override { return false; }
  [[nodiscard]] const char* GetClassName() const override { return "OrvStub"; }
};

/// Equality through the virtual IsEqualTo: one operator for every kind, so a comparison of
/// two objects of one kind has a single candidate (a member taking the base would be
/// ambiguous with its reversed form).
[[nodiscard]] inline bool operator==(const OrvDBObject& a, const OrvDBObject& b) { return a.IsEqualTo(b); }

/// The folder under "default/" of a kind named as externals entries name it ("cue" →
/// "cues"); null for any other text (exact, case-sensitive).
[[nodiscard]] const char* GetFolderForTypeName(const char* typeName);

/// Drag payload of database objects: what-code of the last object, then per object its
/// key in "drg_key" and its archive in "drg_obj". Null for an empty table, a null
/// object, or any failure (no partial Message).
[[nodiscard]] MessageRef CreateDragMessage(const Hashtable<int32_t, const OrvDBObject*>& objects);
/// Appends "drg_desc": `oneText` when the drag holds exactly one object, else `manyText`.
[[nodiscard]] int32_t SetDragDescription(Message& drag, const String& oneText, const String& manyText);
[[nodiscard]] int32_t GetDragDescription(const Message& drag, String& out);
/// Puts key → archived object for every "drg_obj" value into `out` (a later equal key
/// replaces). -1 when a key is missing or a put fails.
[[nodiscard]] int32_t GetDraggedObjects(const Message& drag, Hashtable<int32_t, MessageRef>& out);

/// "%lgid=<folder>%" with every "/" replaced by "_".
[[nodiscard]] String MakeLastGeneratedIDToken(const String& folderPath);
/// Replaces each last-generated-id token in `path` by the id `lastIds` holds for its
/// folder, token after token, stopping (0) at the first token whose folder it lacks.
/// -1 (logged) when a token appears while no command batch is open, or on out of memory.
[[nodiscard]] int32_t ExpandLastGeneratedIDTokens(String& path, const Hashtable<String, uint32_t>& lastIds,
                                                  bool batchOpen);

}  // namespace msgkit
