/*
 * Describes an image's three fields; the radius range is declared here, not enforced by
 * SetCornerRadius.
 */
#include "platform/ui/Image.h"

namespace sky {

void Image::Describe(TypeBuilder<Image>& t) {
  t.Field("_color", &Image::_color)
      .Field("_raycastTarget", &Image::_raycastTarget)
      .Field("_cornerRadius", &Image::_cornerRadius, Range(0, 10000));
}

}  // namespace sky
