#pragma once
// Reading a terminal's answer to "where is your cursor?", whose form its terminfo entry gives
// (u6, for instance ESC [ %i %d ; %d R: row and column, counted from 1).
#include <optional>
#include <string_view>

#include "host/terminal/video.h"

namespace host {

// The first answer of the given form found in `reply` (keys typed before it may precede it);
// none when there is no complete one or the form uses codes other than %i, %d and %%.
std::optional<ScreenPosition> parseCursorReport(std::string_view form, std::string_view reply);

}  // namespace host
