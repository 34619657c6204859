# Sourced by the test scripts. Their own knobs (BRIXSEL_E2E_INTERPRETER, BRIXSEL_SWEEP_STEP,
# CI's BRIXSEL_TEST_SYSTEM_PACKAGE, ...) are no settings of the program, which would name each
# as unknown on every run: the scripts still read them, the programs they start no longer see
# them.
forget_harness_settings() {
  local variable
  for variable in $(compgen -e); do
    case $variable in BRIXSEL_*) export -n "$variable" ;; esac
  done
}
