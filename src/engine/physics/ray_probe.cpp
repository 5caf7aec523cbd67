// RayProbe: a look at ray casts in a running scene. Every `interval` seconds it casts along its
// object's forward axis and shows the ray up to the first hit on the object's LineTracer.
#include "platform/component.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/time.h"

namespace mf {

class RayProbe : public Component {
  MF_CLASS(RayProbe)
 public:
  float interval = 0.5f;
  float range = 60;
  int hits = 0;  // casts that hit something, for scripts

  void start() override {
    tracer_ = get_component<LineTracer>();
    if (!tracer_) log::error("RayProbe on " + object().path() + ": needs a LineTracer on its object");
  }

  void update() override {
    wait_ -= time::delta();
    if (wait_ > 0 || !tracer_) return;
    wait_ = interval;
    const vec3 from = transform().position();
    const vec3 dir = transform().forward();
    physics::RaycastHit hit;
    const bool got = physics::raycast(from, dir, &hit, range);
    if (got) ++hits;
    tracer_->Fire(from, got ? hit.point : from + dir * range);
  }

 private:
  Ref<LineTracer> tracer_;
  float wait_ = 0;
};

void RayProbe::describe(ClassBuilder<RayProbe>& c) {
  c.field("interval", &RayProbe::interval).field("range", &RayProbe::range).field("hits", &RayProbe::hits);
}
MF_REGISTER(RayProbe)

}  // namespace mf
