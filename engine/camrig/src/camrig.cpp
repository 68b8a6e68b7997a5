// Virtual cameras, the brain and the CameraRigSystem.
#include <algorithm>
#include <cmath>

#include "engine/camrig/camrig.h"
#include "engine/camrig/module.h"
#include "engine/camrig/path.h"
#include "engine/core/log.h"

namespace engine {

namespace {
// Registries of an engine independent of its system's lifetime, so that cameras enabled before
// the system exists still count.
struct RigState {
  // Plain pointers that the list does not own: OnEnable adds a component once and OnDisable
  // removes it.
  std::vector<VirtualCamera*> cameras;
  std::vector<CameraBrain*> brains;
  uint64_t activations = 0;
};
RigState& Rig() { return Engine::Get().Context<RigState>(); }
std::vector<VirtualCamera*>& Cameras() { return Rig().cameras; }
std::vector<CameraBrain*>& Brains() { return Rig().brains; }

// Fraction of the way to the goal covered in dt so that 99% is reached after `seconds`.
float DampFraction(float seconds, float dt) {
  if (seconds <= 0 || dt < 0) return 1;
  return 1.0f - std::exp(-4.605170f * dt / seconds);
}

// The Camera component of the render module, reached through reflection so this module does not
// link the renderer: its "fieldOfView" field on the brain's object.
float* FieldOfViewOf(Object* o) {
  static const TypeInfo* camera = nullptr;
  static const FieldInfo* field = nullptr;
  // The lookup repeats until a "Camera" type is registered, then the result is kept for the rest
  // of the run. The field has to be a float, as Apply writes through the returned pointer.
  if (!camera) {
    camera = TypeRegistry::Find("Camera");
    if (camera) field = camera->FindField("fieldOfView");
    if (camera && !field) field = camera->FindField("m_fieldOfView");
  }
  if (!camera || !field) return nullptr;
  for (auto& c : o->components())
    if (c->type().IsA(*camera)) return static_cast<float*>(field->Ptr(camera->self(c.get())));
  return nullptr;
}
}  // namespace

}  // namespace engine

// The numbers must stay in step with the order of the enumerators in the header.
ENGINE_ENUM_NAMES(engine::VirtualCamera::BindingMode, false,
                  {{"LockToTargetWithWorldUp", 0}, {"LockToTarget", 1}, {"WorldSpace", 2}})

namespace engine {

// -- VirtualCamera ------------------------------------------------------------------------------
void VirtualCamera::Reflect(TypeBuilder<VirtualCamera>& t) {
  t.Field("priority", &VirtualCamera::priority)
      .Field("follow", &VirtualCamera::follow)
      .Field("lookAt", &VirtualCamera::lookAt)
      .Field("followOffset", &VirtualCamera::followOffset)
      .Field("bindingMode", &VirtualCamera::bindingMode)
      .Field("damping", &VirtualCamera::damping)
      .Field("lookAtOffset", &VirtualCamera::lookAtOffset)
      .Field("aimDamping", &VirtualCamera::aimDamping)
      .Field("fieldOfView", &VirtualCamera::fieldOfView);
  t.Method("UpdateCameraStateNow", &VirtualCamera::UpdateCameraStateNow);
}

bool VirtualCamera::OnValidate() {
  // Written as a negated range so that NaN fails it too.
  if (!(fieldOfView > 0 && fieldOfView < 180)) {
    Log::Warning("VirtualCamera on {}: fieldOfView {} out of (0, 180), using 60", gameObject()->path(), fieldOfView);
    fieldOfView = 60;
  }
  damping = glm::max(damping, Vector3(0));
  aimDamping = std::max(aimDamping, 0.0f);
  return true;
}

void VirtualCamera::OnEnable() {
  // Counting up gives each activation its own number, so LiveCamera can settle any tie. Enabling a
  // camera again moves it ahead of others of equal priority, and clearing hasState_ makes it snap
  // to its goal rather than drift there from an old pose.
  activation_ = ++Rig().activations;
  hasState_ = false;
  auto& v = Cameras();
  if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void VirtualCamera::OnDisable() { std::erase(Cameras(), this); }

// Right after a priority change both the old and the new camera may report true: a brain still
// holds the old one until its next Step, while LiveCamera already picks the new one.
bool VirtualCamera::isLive() const {
  for (CameraBrain* b : Brains())
    if (b->ActiveVirtualCamera() == this) return true;
  CameraRigSystem* rig = CameraRigSystem::Current();
  return rig && rig->LiveCamera() == this;
}

void VirtualCamera::UpdateCameraState(const Vector3& worldUp, float) { Compute(worldUp, 0, true); }

// Moves the body first and aims second, since the aim is taken from the new position. The pose
// starts from the camera's own transform, so a part without a target stays as it is, and moving
// the transform from outside shifts the point from which damping continues.
void VirtualCamera::Compute(const Vector3& worldUp, float dt, bool snap) {
  Transform* self = transform();
  snap = snap || !hasState_;
  Vector3 up = Vec3::Normalized(worldUp);
  // A usable direction has a squared length near 1 after normalising; anything under 0.5 means
  // there was none, and +Y is used.
  if (Vec3::SqrMagnitude(up) < 0.5f) up = Vec3::up;
  Vector3 pos = self->position();
  if (Transform* target = follow.get()) {
    // The binding frame: where the offset and the per-axis damping are measured.
    Quaternion frame = Quat::identity();
    switch (bindingMode) {
      case BindingMode::LockToTarget: frame = target->rotation(); break;
      case BindingMode::LockToTargetWithWorldUp: {
        Vector3 fwd = Vec3::ProjectOnPlane(target->forward(), up);
        // A target facing straight along `up` has no heading left after the projection, and
        // LookRotation would have no direction to use, so the offset falls back to world axes.
        frame = Vec3::SqrMagnitude(fwd) > 1e-8f ? Quat::LookRotation(fwd, up) : Quat::identity();
        break;
      }
      case BindingMode::WorldSpace: break;
    }
    Vector3 goal = target->position() + frame * followOffset;
    if (snap) {
      pos = goal;
    } else {
      // The remaining way is turned into the binding frame so that x, y and z can be damped
      // separately, then turned back. With 10 units to go along z, a damping of 1 and dt = 1/60,
      // this step covers about 0.74.
      Vector3 delta = Quat::Inverse(frame) * (goal - pos);
      delta.x *= DampFraction(damping.x, dt);
      delta.y *= DampFraction(damping.y, dt);
      delta.z *= DampFraction(damping.z, dt);
      pos += frame * delta;
    }
  }
  Quaternion rot = self->rotation();
  if (Transform* target = lookAt.get()) {
    // The offset is rotated with the target but not scaled by it.
    Vector3 point = target->TransformPoint(Vector3(0)) + target->rotation() * lookAtOffset;
    Vector3 dir = point - pos;
    // With the camera practically on the point there is no direction to look in, so the rotation
    // is kept.
    if (Vec3::SqrMagnitude(dir) > 1e-8f) {
      Quaternion goal = Quat::LookRotation(dir, up);
      rot = snap ? goal : Quat::Slerp(rot, goal, DampFraction(aimDamping, dt));
    }
  }
  self->SetPositionAndRotation(pos, rot);
  state_ = {pos, rot, fieldOfView};
  hasState_ = true;
}

// -- CameraBrain --------------------------------------------------------------------------------
void CameraBrain::Reflect(TypeBuilder<CameraBrain>& t) { t.Field("defaultBlend", &CameraBrain::defaultBlend); }

void CameraBrain::OnEnable() {
  auto& v = Brains();
  if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
  // Forgetting the live camera makes the next Step cut to it instead of blending from a pose held
  // before the brain was disabled.
  hasLive_ = false;
  blending_ = false;
}

void CameraBrain::OnDisable() { std::erase(Brains(), this); }

// Chooses between cut, new blend and running blend, then mixes the states and writes them out. It
// reads states that the virtual cameras have already computed this frame.
void CameraBrain::Step(float dt, VirtualCamera* live) {
  // Returning before Apply leaves the real camera where it was. The next live camera then cuts in.
  if (!live) {
    live_ = nullptr;
    hasLive_ = false;
    blending_ = false;
    return;
  }
  if (!hasLive_ || defaultBlend <= 0) {
    if (live != live_.get()) blending_ = false;
  } else if (live != live_.get()) {
    // Blend from what the camera shows now (a blend in progress included).
    fromState_ = state_;
    // Interrupting a blend starts from the mixed pose, which belongs to no camera, so from_ is
    // cleared. Otherwise the refresh below would overwrite that pose with a camera's state and the
    // picture would jump.
    from_ = blending_ ? nullptr : live_.get();
    blending_ = true;
    // Time is added only from the next step on, so the first blended frame still shows the old
    // view.
    blendElapsed_ = 0;
    blendDuration_ = defaultBlend;
  } else if (blending_) {
    blendElapsed_ += dt;
  }
  live_ = live;
  hasLive_ = true;
  // Tested before mixing, so the last step takes the new camera's state exactly, and the division
  // below never sees a zero duration.
  if (blending_ && blendElapsed_ >= blendDuration_) blending_ = false;
  if (!blending_) {
    state_ = live->state();
  } else {
    // Follows the old camera while it is enabled; once it is disabled, the last copied state
    // remains as the starting point.
    if (VirtualCamera* f = from_.get(); f && f->isActiveAndEnabled()) fromState_ = f->state();
    float t = Mathf::Clamp01(blendElapsed_ / blendDuration_);
    // Slow at both ends: a quarter of the time gives 0.156 of the way, half gives 0.5.
    float w = t * t * (3 - 2 * t);  // ease in and out
    const CameraState& to = live->state();
    state_.position = Vec3::LerpUnclamped(fromState_.position, to.position, w);
    state_.rotation = Quat::Slerp(fromState_.rotation, to.rotation, w);
    state_.fieldOfView = Mathf::Lerp(fromState_.fieldOfView, to.fieldOfView, w);
  }
  Apply();
}

void CameraBrain::Apply() {
  transform()->SetPositionAndRotation(state_.position, state_.rotation);
  if (float* fov = FieldOfViewOf(gameObject())) *fov = state_.fieldOfView;
}

// -- CameraRigSystem ----------------------------------------------------------------------------
CameraRigSystem* CameraRigSystem::Current() { return Engine::FindCurrent<CameraRigSystem>(); }

CameraRigSystem::CameraRigSystem(Engine& engine) : engine_(engine) {
  RegisterCameraRigTypes();
}

CameraRigSystem::~CameraRigSystem() {
  if (engine_.subsystem(SubsystemSlot::CameraRig) == this) engine_.SetSubsystem(SubsystemSlot::CameraRig, nullptr);
}


// The result does not depend on the order of the list, because activation numbers never repeat.
// Disabled objects are skipped here as well.
VirtualCamera* CameraRigSystem::LiveCamera() const {
  VirtualCamera* best = nullptr;
  for (VirtualCamera* v : Cameras()) {
    if (!v->isActiveAndEnabled()) continue;
    if (!best || v->priority > best->priority || (v->priority == best->priority && v->activation_ > best->activation_))
      best = v;
  }
  return best;
}

// All enabled cameras are computed before any brain steps, not just the live one, so both ends of
// a blend are current for this frame. The step comes from the engine's time, not from the
// argument.
void CameraRigSystem::LateUpdate(float) {
  float dt = engine_.time().deltaTime;
  // Copies: a camera's update may not change the lists, but game code in other phases does.
  std::vector<VirtualCamera*> cams = Cameras();
  for (VirtualCamera* v : cams)
    if (v->isActiveAndEnabled()) v->Compute(Vec3::up, dt, false);
  VirtualCamera* live = LiveCamera();
  std::vector<CameraBrain*> brains = Brains();
  for (CameraBrain* b : brains)
    if (b->isActiveAndEnabled()) b->Step(dt, live);
}

// Makes the three component types known to the registry; the system's constructor calls it.
void RegisterCameraRigTypes() {
  TypeRegistry::Register<VirtualCamera>();
  TypeRegistry::Register<CameraBrain>();
  TypeRegistry::Register<SmoothPath>();
}

}  // namespace engine
