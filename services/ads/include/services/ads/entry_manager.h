// The host activity services: EntryManager (the static bridge to the host activity: quit
// dialog, store page), EntryProxy (the callback object the host answers through), AppUpdateMan
// (the in-app update check) and NotificationManager (schedules nothing).
//
// Class names are settings: host.activityClass (the host activity class) and
// host.callbackInterface (the callback interface EntryProxy implements). The host answers the
// dialog on its own thread; EntryProxy hands the callback to the engine's main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/platform/app_update.h"
#include "engine/platform/host.h"

class EntryProxy : public engine::platform::NativeProxy {
 public:
  using Action = std::function<void()>;
  static std::string ENTRY_PROXY_CLASS();  // setting host.callbackInterface

  EntryProxy(Action confirmCallback, Action cancelCallback);
  Action OnConfirm;
  Action OnCancel;

  // Called by the host, on the host's thread.
  void onConfirm();
  void onCancel();
  void Invoke(const std::string& method) override;
};

class EntryManager {
 public:
  using Action = std::function<void()>;
  static std::string HostActivityClassName();  // setting host.activityClass

  // Opens the store page of `packageName`; an invalid package name is logged and refused.
  static void ShowMarket(const std::string& packageName);
  static void OnQuit(Action exitConfirmCallback, Action exitCancelCallback);
  static void ShowDialog(Action confirmCallback, Action cancelCallback, const std::string& dialogTitle,
                         const std::string& dialogMsg, const std::string& confirmButtonText,
                         const std::string& cancelButtonText);

 private:
  static std::shared_ptr<engine::platform::NativeObject> GetJavaObject();
};

class AppUpdateMan : public engine::Component {
  ENGINE_COMPONENT(AppUpdateMan)
 public:
  std::unique_ptr<engine::platform::AppUpdateManager> appUpdateManager;
  void Start() override;
  void UpdateApp();
  static void Reflect(engine::TypeBuilder<AppUpdateMan>& t) { t.Method("UpdateApp", &AppUpdateMan::UpdateApp); }

 private:
  engine::Routine CheckForUpdate();
  engine::Routine StartImmediateUpdate(engine::platform::AppUpdateInfo info, engine::platform::AppUpdateOptions options);
};

class NotificationManager {
 public:
  static void NotificationMessage(const std::string& message, int hour, int minute, bool isRepeatDay) {}
  static void CleanNotification() {}
};
