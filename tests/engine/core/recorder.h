// Test doubles: a component that records its lifecycle calls as "name:Phase" strings.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace engine::test {

// A static inside an inline function is one object for the whole program, so recorders and tests
// in different source files share this list. It grows until a test clears it.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Logs its lifecycle calls to Calls() and carries one field of each reference kind for the cloning
// and template tests.
class Recorder : public Component {
  ENGINE_COMPONENT(Recorder)
 public:
  std::string m_label;
  int m_counter = 0;
  Ref<Object> m_target;
  Ref<Recorder> m_peer;
  std::vector<Ref<Transform>> m_points;
  // Off by default, so running frames does not flood the list. It is not reflected and has to be
  // set in code.
  bool recordFrames = false;

  // These names are the keys used in the JSON and the method name passed to Invoke.
  static void Reflect(TypeBuilder<Recorder>& t) {
    t.Field("m_label", &Recorder::m_label)
        .Field("m_counter", &Recorder::m_counter)
        .Field("m_target", &Recorder::m_target)
        .Field("m_peer", &Recorder::m_peer)
        .Field("m_points", &Recorder::m_points)
        .Method("Tick", &Recorder::Tick);
  }
  void Tick() { Add("Tick"); }

  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void FixedUpdate() override {
    if (recordFrames) Add("FixedUpdate");
  }
  void Update() override {
    if (recordFrames) Add("Update");
  }
  void LateUpdate() override {
    if (recordFrames) Add("LateUpdate");
  }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }

  // The label wins over the object's name. A clone copies the label, so its entries look like the
  // source's until it is relabelled.
  void Add(const char* phase) { Calls().push_back((m_label.empty() ? gameObject()->name() : m_label) + ":" + phase); }
};

inline void RegisterTestTypes() { TypeRegistry::Register<Recorder>(); }

}  // namespace engine::test
