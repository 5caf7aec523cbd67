/*
 * Steps the armoury one gun forward or back by reading GunNo from ArrayScript::instance and
 * passing the neighbour's number to Next, which does the showing.
 */
#include "frontend/gun_browser.h"

#include "frontend/array_script.h"

namespace mf {

void GunBrowser::describe(ClassBuilder<GunBrowser>& c) {
  c.op("Forward", &GunBrowser::Forward).op("Backward", &GunBrowser::Backward);
}
MF_REGISTER(GunBrowser)

void GunBrowser::Forward() {
  ArrayScript& a = need(ArrayScript::instance, "ArrayScript.instance");
  a.Next(a.GunNo + 1);  // past the last gun the armoury itself wraps
}

void GunBrowser::Backward() {
  ArrayScript& a = need(ArrayScript::instance, "ArrayScript.instance");
  // Next wraps only at the top, so the step from gun 0 to gun 9 is made here.
  a.Next(a.GunNo <= 0 ? ArrayScript::kGuns - 1 : a.GunNo - 1);
}

}  // namespace mf
