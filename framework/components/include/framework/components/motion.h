// Motion components: move, turn or pulse the object they sit on, once per physics step.
//
//   TwoPointsMotion     back and forth between two points, optionally resting at each end and
//                       turning together with partners (syncReversesObjects, made mutual at start)
//   PointsMotion        along a chain of points, open (back and forth) or closed (round)
//   EllipseMotion       on an ellipse in the world x-y plane around a centre
//   YoyoMove            bobbing along an axis (sine of an integer phase)
//   YoyoScale           pulsing between two scales (sine of an integer phase, 0..180)
//   AnimRotate          spinning by a rate drawn once from a range
//   BindPositionMotion  pinned to another object with an offset
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"
#include "framework/util/range.h"

namespace framework {

class TwoPointsMotion : public engine::Component {
  ENGINE_COMPONENT(TwoPointsMotion)
 public:
  engine::Ref<engine::Transform> startTransform;   // empty: the own object
  engine::Ref<engine::Transform> targetTransform;
  bool isFirstToTarget = true;
  float speed = 1;
  float waitTime = 0;
  std::vector<engine::Ref<TwoPointsMotion>> syncReversesObjects;

  engine::Event<engine::Vector3> onMoveingEvent;
  // Displacement over the previous step (not divided by time).
  const engine::Vector3& velocity() const { return velocity_; }
  const engine::Vector3& currentGotoTarget() const { return m_currentGotoTarget; }

  void Start() override;
  void FixedUpdate() override;
  // The goal becomes the other end; a running wait is cancelled. Partners are not told.
  void SetReverseGotoTarget();
  // End of a wait (or an arrival without wait): this object and every partner turn.
  void OnWaitTimeEnd();
  static void Reflect(engine::TypeBuilder<TwoPointsMotion>& t);

 private:
  engine::Vector3 m_positionRecord{0}, m_targetRecord{0}, m_currentGotoTarget{0}, m_lastPosition{0};
  engine::Vector3 velocity_{0};
};

class PointsMotion : public engine::Component {
  ENGINE_COMPONENT(PointsMotion)
 public:
  float speed = 1;
  std::vector<engine::Ref<engine::Transform>> m_points;
  bool m_isReverseOnStart = false;
  bool m_isClosed = false;
  bool m_pauseOnAwake = false;
  int m_targetPointIndex = -1;
  int m_motionDirectionSign = 1;

  bool isPause() const { return isPause_; }
  void setIsPause(bool p) { isPause_ = p; }

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  // Index of the first point of the segment closest to `p` (-1 with fewer than two points).
  int ClosestSegment(const engine::Vector3& p) const;
  int NextIndex(int current);
  static void Reflect(engine::TypeBuilder<PointsMotion>& t);

 private:
  bool isPause_ = false;
};

class EllipseMotion : public engine::Component {
  ENGINE_COMPONENT(EllipseMotion)
 public:
  float a = 3;
  float b = 4;
  engine::Ref<engine::Transform> center;
  float speed = 1;  // degrees per physics step
  bool isCCW = false;
  bool isPause = false;
  float m_deg = 0;

  void Awake() override;
  void FixedUpdate() override;
  static void Reflect(engine::TypeBuilder<EllipseMotion>& t);
};

class YoyoMove : public engine::Component {
  ENGINE_COMPONENT(YoyoMove)
 public:
  engine::Vector3 rotation{0, 0, 90};
  float radius = 1;
  int speed = 5;       // degrees per step
  int eulerAngle = 0;  // phase, degrees
  bool isDoLocalPosition = false;
  engine::Vector3 m_origin{0};

  void Awake() override;
  void FixedUpdate() override;
  static void Reflect(engine::TypeBuilder<YoyoMove>& t);
};

class YoyoScale : public engine::Component {
  ENGINE_COMPONENT(YoyoScale)
 public:
  RangeVector3 localScale{{1, 1, 1}, {1.5f, 1.5f, 1.5f}};
  int speed = 5;
  int eulerAngle = 0;

  void FixedUpdate() override;
  static void Reflect(engine::TypeBuilder<YoyoScale>& t);
};

class AnimRotate : public engine::Component {
  ENGINE_COMPONENT(AnimRotate)
 public:
  RangeVector3 m_eulersVelocity{{0, 5, 0}, {0, 10, 0}};
  engine::Vector3 m_eulers{0};  // degrees per step, drawn on creation

  void Awake() override;
  void FixedUpdate() override;
  static void Reflect(engine::TypeBuilder<AnimRotate>& t);
};

class BindPositionMotion : public engine::Component {
  ENGINE_COMPONENT(BindPositionMotion)
 public:
  engine::Ref<engine::Transform> target;
  engine::Vector3 offset{0};

  void Start() override { Bind(); }
  void FixedUpdate() override { Bind(); }
  static void Reflect(engine::TypeBuilder<BindPositionMotion>& t);

 private:
  void Bind();
};

}  // namespace framework
