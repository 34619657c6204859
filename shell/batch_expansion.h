#pragma once
// What DOS does to a batch file's line before anything else: "%%" becomes "%", %0 to %9 the
// batch file's parameters, %NAME% the value of NAME in the environment (nothing when unset).
#include <string>
#include <string_view>
#include <vector>

#include "shell/environment.h"

namespace shell {

std::string expandBatchLine(std::string_view line, const std::vector<std::string>& parameters,
                            const Environment& environment);

}  // namespace shell
