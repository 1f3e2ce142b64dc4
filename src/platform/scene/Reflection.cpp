/*
 * Builds checks that compare two number fields of one data view and refuse it, quoting both
 * values, when they are out of order.
 */
#include "platform/scene/Reflection.h"

#include <cstdio>

namespace sky {

std::string ShownNumber(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

DataCheck NotAbove(std::string low, std::string high, bool strict) {
  return [low = std::move(low), high = std::move(high), strict](const DataView& v) {
    const double a = v.Number(low), b = v.Number(high);
    // Equal ends, say 2 and 2, are refused only when `strict`; the refusal lands on `low`.
    if (a > b || (strict && a == b))
      v.Refuse(low, low + " (" + ShownNumber(a) + ") is " + (strict ? "not below " : "above ") + high + " (" +
                        ShownNumber(b) + ")");
  };
}

}  // namespace sky
