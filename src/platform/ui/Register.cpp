/*
 * Pairs each user-interface component class with a string name in the component registry. The
 * names are literals, so renaming a class does not change them.
 */
#include "platform/ui/Register.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace sky {

void RegisterUiComponents() {
  RegisterComponent<Canvas>("Canvas");
  RegisterComponent<RectTransform>("RectTransform");
  RegisterComponent<Image>("Image");
  RegisterComponent<Text>("Text");
  RegisterComponent<Button>("Button");
  RegisterComponent<ProgressBar>("ProgressBar");
}

}  // namespace sky
