/*
 * Runs one advance on a fresh FakeDos, so calls share no state, and repacks its text and error.
 */
#include "support/counter_advance.h"

#include "run/counter_advance.h"
#include "support/fake_dos.h"

namespace testing_support {

CounterAdvance advanceCounter(std::string_view oldText) {
  FakeDos dos;
  const run::CounterAdvance advanced = run::advanceCounterText(dos, oldText);
  return {advanced.newText, advanced.error};
}

}  // namespace testing_support
