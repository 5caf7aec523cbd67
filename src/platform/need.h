#pragma once
// The references an operation cannot do without, named by their field in the error, so that bad
// scene data stops the operation with a line that says what was missing.
#include <string>

#include "platform/log.h"
#include "platform/object.h"

namespace mf {

// The target of reference field `field` of the calling component; unset is a ConfigError.
#define NEED(field) ::mf::need(field, #field)

// Shows or hides a referenced object; unset is a ConfigError naming `field`.
inline void show(const Ref<GameObject>& o, const char* field, bool on) { need(o, field).set_active(on); }
// Shows or hides the object of a referenced widget or component; unset is a ConfigError.
template <class W>
void show_widget(const Ref<W>& w, const char* field, bool on) {
  need(w, field).object().set_active(on);
}
// SHOW(field, on) / SHOW_W(field, on): the two above for a field of the calling component.
#define SHOW(field, on) ::mf::show(field, #field, on)
#define SHOW_W(field, on) ::mf::show_widget(field, #field, on)

// The instance a class registers at start (`T::instance`), even one that has since left the scene
// (its values stay readable); never set is a ConfigError naming `who`.
template <class T>
T& need_instance(const Ref<T>& instance, const char* who) {
  if (!instance.is_set()) throw ConfigError(str(who, " needs a ", T::kClassName, ", and the scene has none"));
  return *instance.get();
}

// A frame step that stops on bad scene data: the first ConfigError goes on to the engine's report,
// and `failed` stays set so later frames skip the step rather than repeat the same report.
template <class F>
void report_once(bool& failed, F&& step) {
  if (failed) return;
  try {
    step();
  } catch (const ConfigError&) {
    failed = true;
    throw;
  }
}

}  // namespace mf
