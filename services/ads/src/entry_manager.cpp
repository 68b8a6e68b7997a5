/*
 * Talks to the host activity through the native bridge: it opens store pages and dialogs there and
 * brings dialog answers back as callbacks on the engine's main thread. ShowDialog wraps the two
 * callbacks in an EntryProxy, the host names the chosen answer through Invoke, and RunOnMain
 * queues the matching callback. Separately, AppUpdateMan checks for an app update and starts it,
 * in two coroutines that wait for the platform's operations.
 */
#include "services/ads/entry_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/core/settings.h"

using engine::platform::NativeArg;
using engine::platform::NativeBridge;
using engine::platform::NativeObject;

namespace {
std::string Setting(const char* key, const char* def) {
  engine::Engine* e = engine::Engine::TryGet();
  return e ? e->settings().GetString(key, def) : std::string(def);
}
// The host activity, looked up once and reused while that host lives (per engine).
struct HostObject {
  std::shared_ptr<NativeObject> object;
};

// Hands a host callback to the engine's main thread.
void RunOnMain(const std::function<void()>& fn) {
  if (!fn) return;
  engine::Engine* e = engine::Engine::TryGet();
  if (!e) {
    engine::Log::Error("EntryProxy: a dialog answer arrived with no engine running; dropped");
    return;
  }
  // Only queued here: the callback runs later, not inside the host's call.
  e->Post(fn);
}
}  // namespace

std::string EntryProxy::ENTRY_PROXY_CLASS() { return Setting("host.callbackInterface", "com.runner.host.DialogCallback"); }

EntryProxy::EntryProxy(Action confirmCallback, Action cancelCallback)
    : NativeProxy(ENTRY_PROXY_CLASS()), OnConfirm(std::move(confirmCallback)), OnCancel(std::move(cancelCallback)) {}

void EntryProxy::onConfirm() { RunOnMain(OnConfirm); }
void EntryProxy::onCancel() { RunOnMain(OnCancel); }

// The host calls by method name, so these two strings must match the methods of the interface
// named by ENTRY_PROXY_CLASS. An unknown name is logged, cut to 60 characters, and runs nothing.
void EntryProxy::Invoke(const std::string& method) {
  if (method == "onConfirm")
    onConfirm();
  else if (method == "onCancel")
    onCancel();
  else
    engine::Log::Warning("EntryProxy: the host called an unknown method \"{}\"", method.substr(0, 60));
}

std::string EntryManager::HostActivityClassName() { return Setting("host.activityClass", "com.runner.host.GameActivity"); }

std::shared_ptr<NativeObject> EntryManager::GetJavaObject() {
  std::shared_ptr<NativeObject>& javaObject = engine::ModuleState<HostObject>().object;
  if (!javaObject || !javaObject->alive()) {
    // The dead object is let go first, so a failed class lookup yields null rather than a stale
    // activity; a later call tries again.
    javaObject.reset();
    if (auto cls = NativeBridge::FindClass(HostActivityClassName())) javaObject = cls->GetStatic("currentActivity");
  }
  return javaObject;
}

void EntryManager::ShowMarket(const std::string& packageName) {
  if (!engine::platform::IsValidPackageName(packageName)) {
    engine::Log::Error("EntryManager.ShowMarket: \"{}\" is not a valid package name; no store page opened",
                       packageName.substr(0, 80));
    return;
  }
  if (auto host = GetJavaObject()) host->Call("showMarket", {NativeArg(packageName)});
}

void EntryManager::OnQuit(Action exitConfirmCallback, Action exitCancelCallback) {
  ShowDialog(std::move(exitConfirmCallback), std::move(exitCancelCallback), "Quit game",
             "Are you sure you want to quit the game?", "OK", "Cancel");
}

void EntryManager::ShowDialog(Action confirmCallback, Action cancelCallback, const std::string& dialogTitle,
                              const std::string& dialogMsg, const std::string& confirmButtonText,
                              const std::string& cancelButtonText) {
  // With no host activity the proxy is dropped and neither callback runs, so a caller must not
  // count on an answer. The host receives the proxy first, then title, message, confirm text and
  // cancel text, in that order.
  auto proxy = std::make_shared<EntryProxy>(std::move(confirmCallback), std::move(cancelCallback));
  if (auto host = GetJavaObject())
    host->Call("showDialog", {NativeArg(std::shared_ptr<engine::platform::NativeProxy>(proxy)), NativeArg(dialogTitle),
                              NativeArg(dialogMsg), NativeArg(confirmButtonText), NativeArg(cancelButtonText)});
}

// -- in-app update --------------------------------------------------------------------------------
void AppUpdateMan::Start() { appUpdateManager = std::make_unique<engine::platform::AppUpdateManager>(); }

void AppUpdateMan::UpdateApp() {
  // Allows UpdateApp to be called before Start has made the manager.
  if (!appUpdateManager) appUpdateManager = std::make_unique<engine::platform::AppUpdateManager>();
  StartCoroutine(CheckForUpdate());
}

engine::Routine AppUpdateMan::CheckForUpdate() {
  using namespace engine::platform;
  // The request lives in this frame; the wait only borrows it (a condition that owns a
  // shared_ptr would be destroyed twice by g++ 12's handling of co_await temporaries).
  auto request = appUpdateManager->GetAppUpdateInfo();
  const engine::platform::UpdateOperation* pending = request.get();
  co_await engine::WaitUntil([pending] { return pending->isDone(); });
  // A failed query ends the check without a message or a retry.
  if (!request->succeeded()) co_return;
  AppUpdateOptions options = AppUpdateOptions::ImmediateAppUpdateOptions(false);
  if (request->result().availability == UpdateAvailability::UpdateAvailable)
    StartCoroutine(StartImmediateUpdate(request->result(), options));
}

// Both arguments come by value because the frame of CheckForUpdate, which holds the original
// result, can end while this one still waits.
engine::Routine AppUpdateMan::StartImmediateUpdate(engine::platform::AppUpdateInfo info,
                                                   engine::platform::AppUpdateOptions options) {
  auto request = appUpdateManager->StartUpdate(info, options);
  const engine::platform::UpdateOperation* pending = request.get();
  // Waiting keeps request, and so pending, alive until the operation is done; its outcome is not
  // read.
  co_await engine::WaitUntil([pending] { return pending->isDone(); });
}
