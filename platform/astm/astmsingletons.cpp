/*
 * Builds the record layer's objects once per process under a mutex and hands them out as aliasing
 * shared pointers into one shared Layer, so any pointer handed out keeps the whole Layer alive.
 * The worker is built on the record manager and the session on both, then wire joins the record
 * manager back to them.
 */
#include "platform/astm/astmsingletons.h"

#include "platform/astm/linkworker.h"

#include <mutex>

namespace platform::astm {

// Order matters: the worker hands receptions to the record manager, so it goes first at the end.
struct ASTMSingletons::Layer {
  std::unique_ptr<ASTMRecordManager> recordManager = std::make_unique<ASTMRecordManager>();
  std::unique_ptr<LinkWorker> worker = std::make_unique<LinkWorker>(*recordManager);
  std::unique_ptr<ASTMSession> session = std::make_unique<ASTMSession>(*worker, *recordManager);
  std::unique_ptr<ASTMLink> link = std::make_unique<ASTMLink>(*worker);

  Layer() { recordManager->wire(*worker, *session); }
  // Link, session and worker go before the record manager, which the worker's receptions reach for
  // as long as it exists.
  ~Layer() {
    link.reset();
    session.reset();
    worker.reset();
  }
};

namespace {
std::mutex g_mutex;
std::shared_ptr<ASTMSingletons::Layer>& layerSlot() {
  static std::shared_ptr<ASTMSingletons::Layer> layer;
  return layer;
}
}  // namespace

ASTMSingletons::ASTMSingletons() {
  std::lock_guard lock(g_mutex);
  auto& slot = layerSlot();
  if (!slot) slot = std::make_shared<Layer>();
  m_layer = slot;
}

std::shared_ptr<ASTMRecordManager> ASTMSingletons::RecordManager() const {
  return std::shared_ptr<ASTMRecordManager>(m_layer, m_layer->recordManager.get());
}
std::shared_ptr<ASTMSession> ASTMSingletons::Session() const {
  return std::shared_ptr<ASTMSession>(m_layer, m_layer->session.get());
}
std::shared_ptr<ASTMLink> ASTMSingletons::Link() const { return std::shared_ptr<ASTMLink>(m_layer, m_layer->link.get()); }

void ASTMSingletons::resetForTests() {
  std::lock_guard lock(g_mutex);
  // Layers already handed out live on until their last pointer goes; only the next constructor
  // builds a fresh one.
  layerSlot().reset();
}

}  // namespace platform::astm
