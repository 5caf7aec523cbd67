/*
 * Turns a class name and a member name into checked access to a live component. Every access goes
 * through owner(), which resolves the names once and then reads the instance static afresh; the
 * member is then reached by its registered descriptor. Any mismatch ends in fail(), which throws.
 */
#include "mission/peer.h"

#include "platform/log.h"

namespace mf {

void PeerMember::fail(const char* who, const std::string& what) const {
  throw ConfigError(str(who, " needs ", cls_, ".", member_, ": ", what));
}

// info_ doubles as the "resolved" mark and is set last, so a failed attempt is tried in full again
// on the next call.
void PeerMember::resolve(const char* who) const {
  if (info_) return;
  const ClassInfo* info = registry::find(cls_);
  if (!info) fail(who, "the class is not part of this build");
  const StaticDesc* s = info->static_field("instance");
  if (!s || s->type->kind != Kind::Component) fail(who, "the class has no instance static");
  instance_ = s;
  field_ = info->record.field(member_);
  op_ = info->op(member_);
  if (!field_ && !op_) fail(who, "the class has no such member");
  info_ = info;
}

// Does its own lookup instead of calling resolve(), so an absent class gives false, not an error.
// The member name is not checked.
bool PeerMember::present() const {
  const ClassInfo* info = registry::find(cls_);
  const StaticDesc* s = info ? info->static_field("instance") : nullptr;
  return s && s->type->kind == Kind::Component && s->type->read_component(s->address).alive();
}

// Only descriptors are kept, never the component, so a replaced instance is picked up on the next
// call.
Component& PeerMember::owner(const char* who) const {
  resolve(who);
  Ref<Component> c = instance_->type->read_component(instance_->address);
  if (!c.is_set()) fail(who, str("there is no live ", cls_, " in this scene"));
  return *c.get();
}

// The kind check is what makes the casts in the typed getters and setters valid.
void* PeerMember::field(const char* who, Kind kind) const {
  Component& c = owner(who);
  if (!field_ || field_->type->kind != kind)
    fail(who, str("the member is not a ", kind_name(kind), " field"));
  return field_->address(static_cast<void*>(&c));
}

GameObject& PeerMember::object(const char* who) const {
  Component& c = owner(who);
  if (!field_) fail(who, "the member is not a field");
  void* at = field_->address(static_cast<void*>(&c));
  if (field_->type->kind == Kind::Object) {
    return need(*static_cast<Ref<GameObject>*>(at), member_);
  }
  if (field_->type->kind == Kind::Component) {
    Ref<Component> target = field_->type->read_component(at);
    return need(target, member_).object();
  }
  fail(who, "the member is not an object or widget field");
}

void PeerMember::call(const char* who) const {
  Component& c = owner(who);
  if (!op_ || op_->arg != ArgKind::None) fail(who, "the member is not an operation without argument");
  op_->call(c, OpArg{});
}

}  // namespace mf
