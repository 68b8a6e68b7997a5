/*
 * Plays the part of the phone's host activity behind a string-based native bridge. A caller finds
 * the class by name, reads its static currentActivity object and calls showMarket or showDialog on
 * it; the object checks the arguments and forwards to HostActivity. Dialogs are kept on a stack
 * until a button press or a dismissal removes the top one, and button answers go back through the
 * caller's proxy on the host thread. One mutex guards the dialogs and histories, another guards
 * the link from bridge objects to the activity.
 */
#include "engine/platform/host.h"

#include <atomic>

#include "desktop_opener.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/platform/module.h"

#ifdef RUNNER_PLATFORM_HAS_SDL
#include <SDL.h>
#endif

namespace engine::platform {

// Accepts dotted names of at most 255 characters with two or more segments, each starting with an
// ASCII letter and continuing with letters, digits or underscores. "com.runner" passes; "runner",
// "com..x" and "com.1x" fail. Since ShowMarket appends the name to the store address, this also
// keeps characters such as "&" or "/" out of it.
bool IsValidPackageName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  int segments = 0;
  size_t start = 0;
  // The comparison includes size() so that a trailing dot is caught: for "a.b." start becomes 4,
  // the segment there is empty and the name is rejected.
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    std::string_view seg = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (seg.empty()) return false;
    char c0 = seg[0];
    if (!((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z'))) return false;
    for (char c : seg)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    ++segments;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return segments >= 2;
}

// Tries SDL first where it is built in, then the desktop opener, whose result is returned. The
// opener waits for its program to exit, so this can block the calling thread.
bool OpenUrlWithSystem(const std::string& url) {
#ifdef RUNNER_PLATFORM_HAS_SDL
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  Log::Warning("store page: the system could not open the address ({}){}", SDL_GetError(), detail::kDesktopOpenerNote);
#endif
  return detail::OpenWithDesktopOpener(url);
}

// -- the bridge ---------------------------------------------------------------------------------
namespace {
struct BridgeCounts {
  std::atomic<int> lookups{0};
};
std::atomic<int>& Lookups() { return ModuleState<BridgeCounts>().lookups; }

// Shared between the activity and its bridge object. A null host means the activity is gone, so a
// script that keeps the object longer gets an error instead of a dangling pointer.
struct HostLink {
  std::mutex mutex;
  HostActivity* host = nullptr;
};

class HostActivityObject final : public NativeObject {
 public:
  explicit HostActivityObject(std::shared_ptr<HostLink> link) : link_(std::move(link)) {}
  bool alive() const override {
    std::lock_guard<std::mutex> lock(link_->mutex);
    return link_->host != nullptr;
  }
  bool Call(const std::string& method, const std::vector<NativeArg>& args) override {
    // Held for the whole call, not just the null check, so the activity's destructor waits on this
    // mutex until a running call has finished.
    std::lock_guard<std::mutex> lock(link_->mutex);
    HostActivity* host = link_->host;
    if (!host) {
      Log::Error("host: call \"{}\" on a host activity that is gone", method);
      return false;
    }
    // Gives null when the argument is not a string. It indexes without a range check, so the
    // argument count must be tested first.
    auto str = [&](size_t i) -> const std::string* { return std::get_if<std::string>(&args[i]); };
    if (method == "showMarket") {
      if (args.size() != 1 || !str(0)) {
        Log::Error("host: showMarket takes one string argument");
        return false;
      }
      return host->ShowMarket(*str(0));
    }
    if (method == "showDialog") {
      const auto* proxy = args.empty() ? nullptr : std::get_if<std::shared_ptr<NativeProxy>>(&args[0]);
      // The size test comes first because || stops there, before str(1) to str(4) can index past a
      // shorter list. A null proxy is refused here since ShowDialog dereferences it.
      if (args.size() != 5 || !proxy || !*proxy || !str(1) || !str(2) || !str(3) || !str(4)) {
        Log::Error("host: showDialog takes a callback proxy and four strings");
        return false;
      }
      return host->ShowDialog(*proxy, {*str(1), *str(2), *str(3), *str(4)});
    }
    Log::Error("host: the host activity has no method \"{}\"", method);
    return false;
  }
  std::shared_ptr<HostLink> link_;
};

class HostActivityClass final : public NativeClass {
 public:
  explicit HostActivityClass(std::shared_ptr<NativeObject> activity) : activity_(std::move(activity)) {}
  std::shared_ptr<NativeObject> GetStatic(const std::string& field) override {
    if (field == "currentActivity") return activity_;
    Log::Error("host: the host activity class has no static field \"{}\"", field);
    return nullptr;
  }
  std::shared_ptr<NativeObject> activity_;
};
}  // namespace

// Each call counts as a lookup, including failed ones. The single class it knows is named by the
// running platform's configuration; without a PlatformSystem the result is null. The wrapper is
// new each time, but it refers to the same activity object.
std::shared_ptr<NativeClass> NativeBridge::FindClass(const std::string& className) {
  ++Lookups();
  PlatformSystem* p = PlatformSystem::TryGet();
  if (p && className == p->host().activityClass()) return std::make_shared<HostActivityClass>(p->host().activityObject());
  Log::Error("native bridge: no class named \"{}\"", className);
  return nullptr;
}

int NativeBridge::lookupCount() { return Lookups().load(); }

// -- the host activity ---------------------------------------------------------------------------
HostActivity::HostActivity(std::string activityClass, std::string callbackInterface, std::string storeUrl, bool openUrls)
    : activityClass_(std::move(activityClass)),
      callbackInterface_(std::move(callbackInterface)),
      storeUrl_(std::move(storeUrl)),
      openUrls_(openUrls),
      thread_("host-activity") {
  // The link is a separate shared object because the bridge object can be held by callers after
  // the activity is destroyed.
  auto link = std::make_shared<HostLink>();
  link->host = this;
  object_ = std::make_shared<HostActivityObject>(link);
}

HostActivity::~HostActivity() {
  auto* obj = static_cast<HostActivityObject*>(object_.get());
  // Taking the link's mutex lets a call in progress finish before the pointer is cleared; later
  // calls find null and return false.
  std::lock_guard<std::mutex> lock(obj->link_->mutex);
  obj->link_->host = nullptr;
}

// Needs a non-null proxy of the configured callback interface. The dialog becomes the top of the
// stack, while its request is also added to a history that pressing or dismissing does not
// shorten.
bool HostActivity::ShowDialog(std::shared_ptr<NativeProxy> proxy, const DialogRequest& request) {
  if (proxy->interfaceName() != callbackInterface_) {
    Log::Error("host: showDialog needs a proxy of \"{}\", got \"{}\"", callbackInterface_, proxy->interfaceName());
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  dialogs_.push_back({std::move(proxy), request});
  history_.push_back(request);
  Log::Info("host: dialog \"{}\" shown", request.title);
  return true;
}

bool HostActivity::ShowMarket(const std::string& packageName) {
  if (!IsValidPackageName(packageName)) {
    Log::Error("host: refusing to open the store page of an invalid package name \"{}\"", packageName.substr(0, 80));
    return false;
  }
  std::string url = storeUrl_ + packageName;
  {
    // The address is recorded whether or not it is then opened, so openedUrls also reports
    // requests when openUrls_ is off.
    std::lock_guard<std::mutex> lock(mutex_);
    urls_.push_back(url);
  }
  Log::Info("host: opening the store page {}", url);
  if (openUrls_) {
    // Off the main thread: a desktop URL handler may take a moment to start.
    thread_.Schedule(0, [url] { OpenUrlWithSystem(url); });
  }
  return true;
}

bool HostActivity::dialogVisible() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !dialogs_.empty();
}
DialogRequest HostActivity::topDialog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // With no dialog open, this returns a default-constructed request.
  return dialogs_.empty() ? DialogRequest{} : dialogs_.back().request;
}
size_t HostActivity::openDialogCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dialogs_.size();
}

// Answers the newest dialog only and returns false if there is none. The dialog is removed before
// its callback is scheduled, so dialogVisible can already be false when the callback runs.
bool HostActivity::PressDialogButton(bool confirm) {
  std::shared_ptr<NativeProxy> proxy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (dialogs_.empty()) return false;
    // Moved out before the pop, which destroys the entry; the scheduled task then keeps the proxy
    // alive.
    proxy = std::move(dialogs_.back().proxy);
    dialogs_.pop_back();
  }
  // The host answers on its own thread, like the phone's UI thread would.
  thread_.Schedule(0, [proxy, confirm] { proxy->Invoke(confirm ? "onConfirm" : "onCancel"); });
  return true;
}

// Closes the top dialog without invoking its proxy, unlike a button press.
bool HostActivity::DismissDialog() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (dialogs_.empty()) return false;
  dialogs_.pop_back();
  return true;
}

std::vector<DialogRequest> HostActivity::dialogHistory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_;
}
std::vector<std::string> HostActivity::openedUrls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return urls_;
}

}  // namespace engine::platform
