// The program's version, the same for the window title, the About box and `--version`.
#pragma once

namespace tk {

inline constexpr char kVersionText[] = "2026.05.28.17";

}  // namespace tk
