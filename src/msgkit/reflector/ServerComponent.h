// ServerComponent.h — base of everything that lives inside a ReflectServer: sessions and factories.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/PulseNode.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

class AbstractReflectSession;
class Message;
class ReflectServer;
class ReflectSessionFactory;

using AbstractReflectSessionRef = Ref<AbstractReflectSession>;
using ReflectSessionFactoryRef = Ref<ReflectSessionFactory>;
using MessageRef = Ref<Message>;

/// Session table of a server: session id text → session, in attachment order.
using SessionTable = Hashtable<const char*, AbstractReflectSessionRef>;
/// Factory table of a server: port → factory, in installation order.
using FactoryTable = Hashtable<uint16_t, ReflectSessionFactoryRef>;

/// A session or factory of a `ReflectServer`. Counted and held by `Ref`; attached to at
/// most one server at a time (the owner), which runs it in its pulse tree and calls the
/// hooks below. Everything here runs on the owning server's loop thread. The queries
/// need an attached component; called while detached they are a programming error,
/// logged at the critical level, and return empty results.
class ServerComponent : public RefCountable, public PulseNode {
 public:
  ServerComponent() = default;
  ServerComponent(const ServerComponent&) = delete;
  ServerComponent& operator=(const ServerComponent&) = delete;
  /// Must be detached by then (the server's `Cleanup` detaches everything).
  ~ServerComponent() override;

  /// Called once on joining a server (owner already set); non-zero undoes the attachment.
  [[nodiscard]] virtual int32_t OnAttachedToServer();
  /// Called once just before leaving the server (owner still set). Overrides must call
  /// the base implementation.
  virtual void AboutToDetachFromServer();
  /// A Message that another session passes to this component. Default: ignored.
  virtual void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData);
  /// A Message that a factory passes to this component. Default: ignored.
  virtual void MessageReceivedFromFactory(ReflectSessionFactory& from, const MessageRef& msg, void* userData);

  [[nodiscard]] ReflectServer* GetOwner() const { return owner_; }
  [[nodiscard]] bool IsAttachedToServer() const { return owner_ != nullptr; }

  /// The owning server's central-state Message, shared by all its components.
  [[nodiscard]] Message& GetCentralState() const;
  [[nodiscard]] uint64_t GetServerUptime() const;
  [[nodiscard]] uint32_t GetNumAvailableBytes() const;
  [[nodiscard]] uint32_t GetMaxNumBytes() const;
  [[nodiscard]] uint32_t GetNumUsedBytes() const;
  /// The owning server's loop ends at the end of the current pass.
  void EndServer();

  /// Walks the owning server's session table; the walk survives sessions being attached
  /// or removed meanwhile.
  [[nodiscard]] SessionTable::Iterator GetSessions() const;
  [[nodiscard]] AbstractReflectSessionRef FindSessionById(const char* id) const;
  /// The owning server's `FindAttachedSession`: uncounted, for a look-up used at once.
  [[nodiscard]] AbstractReflectSession* FindAttachedSession(const char* id) const;
  [[nodiscard]] uint32_t GetNumSessions() const;
  [[nodiscard]] FactoryTable::Iterator GetFactories() const;
  [[nodiscard]] ReflectSessionFactoryRef FindFactoryByPort(uint16_t port) const;
  [[nodiscard]] uint32_t GetNumFactories() const;

  /// The owning server's operations of the same names.
  [[nodiscard]] int32_t AddSessionWithSocket(const AbstractReflectSessionRef& session, int32_t socket);
  [[nodiscard]] int32_t AddNewConnectSession(const AbstractReflectSessionRef& session, uint32_t ip, uint16_t port);
  [[nodiscard]] int32_t InstallAcceptFactory(uint16_t port, const ReflectSessionFactoryRef& factory,
                                             uint32_t localAddress = 0);
  [[nodiscard]] int32_t UninstallAcceptFactory(uint16_t port);

 protected:
  /// Logs a call made while detached; true when attached.
  bool CheckAttached(const char* operation) const;

 private:
  friend class ReflectServer;
  ReflectServer* owner_ = nullptr;
};

namespace internal {
/// Reports a misuse of the server framework (a programming error) at the critical level.
void ReportServerMisuse(const char* text);
}  // namespace internal

}  // namespace msgkit
