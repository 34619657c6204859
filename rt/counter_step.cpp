/*
 * Steps a counter held as text: "007" gives "008" and "999" gives "000".
 */
#include "rt/counter_step.h"

#include "rt/int16.h"
#include "rt/number_text.h"
#include "rt/numeric_value.h"

namespace rt {
namespace {

constexpr std::int16_t kLargestCounter = 999;

}  // namespace

std::string nextCounterText(std::string_view oldText) {
  std::int16_t counter = roundToInteger(numericValue(oldText));
  counter = checkedAdd(counter, 1);
  if (counter > kLargestCounter) {
    counter = 0;
  }
  // The blanks must go first, because the switch counts characters: 7 has to arrive with size 1 to
  // get its two zeros.
  std::string text = stripTrailingBlanks(stripLeadingBlanks(decimalText(counter)));
  switch (text.size()) {
    case 2:
      return "0" + text;
    case 1:
      return "00" + text;
    default:
      return text;
  }
}

}  // namespace rt
