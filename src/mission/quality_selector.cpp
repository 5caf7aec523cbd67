/*
 * Shows the current quality preset on a label and steps to the next one on request, redrawing when
 * the preset changes elsewhere.
 */
#include "mission/quality_selector.h"

#include <cctype>

#include "platform/need.h"
#include "store/quality_choice.h"

namespace mf {

void QualitySelector::describe(ClassBuilder<QualitySelector>& c) {
  c.field("label", &QualitySelector::label).op("Next", &QualitySelector::Next);
}
MF_REGISTER(QualitySelector)

void QualitySelector::on_enable() { show(); }

void QualitySelector::update() {
  if (static_cast<int>(quality::current_preset()) != shown_) show();
}

void QualitySelector::Next() {
  quality_choice::choose(quality_choice::next(quality::current_preset()));
  show();
}

void QualitySelector::show() {
  // Recorded before the label check, so without a label update() does not call show() again every
  // frame.
  shown_ = static_cast<int>(quality::current_preset());
  if (!label) return;
  std::string name(quality::preset_name(quality::current_preset()));
  // toupper is undefined for negative values, hence the unsigned char cast.
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  label->text = name;
}

}  // namespace mf
