// The host activity of the phone platform, simulated: the object the game reaches through the
// platform's native-object bridge, with a modal confirmation dialog and a store page.
//
// The bridge: FindClass(name) gives a class when `name` is the configured host activity class
// (setting host.activityClass); its static field "currentActivity" is the host activity object;
// Call("showDialog", {proxy, title, message, confirmText, cancelText}) and
// Call("showMarket", {packageName}) are its methods. A proxy implements a named callback interface
// (setting host.callbackInterface) and receives "onConfirm" / "onCancel" on the host's own thread.
//
// The dialog is drawn by the engine (the newest on top); its buttons answer through the engine's
// input, or programmatically (PressDialogButton). The store page address is host.storeUrl with the
// package name appended, opened through the platform's URL opener (never a shell); headless runs
// only record and log it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/platform/sdk_thread.h"

namespace engine::platform {

// Java-style package names: two or more dot-separated segments, each a letter followed by
// letters, digits or '_'; at most 255 characters.
bool IsValidPackageName(std::string_view name);

// An object of ours that the host can call back.
class NativeProxy {
 public:
  explicit NativeProxy(std::string interfaceName) : interface_(std::move(interfaceName)) {}
  virtual ~NativeProxy() = default;
  const std::string& interfaceName() const { return interface_; }
  // Called by the host (on its thread) with a method name of the interface.
  virtual void Invoke(const std::string& method) = 0;

 private:
  std::string interface_;
};

using NativeArg = std::variant<std::string, std::shared_ptr<NativeProxy>>;

class NativeObject {
 public:
  virtual ~NativeObject() = default;
  // False (and a log line) for an unknown method or wrong arguments, or when the host is gone.
  virtual bool Call(const std::string& method, const std::vector<NativeArg>& args) = 0;
  virtual bool alive() const = 0;
};

class NativeClass {
 public:
  virtual ~NativeClass() = default;
  virtual std::shared_ptr<NativeObject> GetStatic(const std::string& field) = 0;
};

class NativeBridge {
 public:
  // Null (and a log line) when no class of that name exists.
  static std::shared_ptr<NativeClass> FindClass(const std::string& className);
  // Class look-ups so far (tests check that a caller caches the host object).
  static int lookupCount();
};

struct DialogRequest {
  std::string title, message, confirmText, cancelText;
};

class HostActivity {
 public:
  HostActivity(std::string activityClass, std::string callbackInterface, std::string storeUrl, bool openUrls);
  ~HostActivity();

  const std::string& activityClass() const { return activityClass_; }
  const std::string& callbackInterface() const { return callbackInterface_; }

  // Host methods (what "showDialog" / "showMarket" do).
  bool ShowDialog(std::shared_ptr<NativeProxy> proxy, const DialogRequest& request);
  bool ShowMarket(const std::string& packageName);

  // The dialog on top, if any (main thread).
  bool dialogVisible() const;
  DialogRequest topDialog() const;
  size_t openDialogCount() const;
  // Answers the top dialog: the host calls the proxy's onConfirm / onCancel on its own thread.
  bool PressDialogButton(bool confirm);
  // Closes the top dialog without an answer (neither callback).
  bool DismissDialog();

  // Every dialog request and store address so far, oldest first.
  std::vector<DialogRequest> dialogHistory() const;
  std::vector<std::string> openedUrls() const;

  void Sync() { thread_.Sync(); }
  SdkThread& thread() { return thread_; }
  std::shared_ptr<NativeObject> activityObject() { return object_; }

 private:
  struct Dialog {
    std::shared_ptr<NativeProxy> proxy;
    DialogRequest request;
  };
  std::string activityClass_, callbackInterface_, storeUrl_;
  bool openUrls_;
  mutable std::mutex mutex_;
  std::vector<Dialog> dialogs_;
  std::vector<DialogRequest> history_;
  std::vector<std::string> urls_;
  std::shared_ptr<NativeObject> object_;
  SdkThread thread_;
};

// Opens an address with the desktop's URL handler (SDL, else xdg-open with an argv).
bool OpenUrlWithSystem(const std::string& url);

}  // namespace engine::platform
