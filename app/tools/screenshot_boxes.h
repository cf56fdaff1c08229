// The screenshot tool's pictures of the boxes that the file commands show (export, import,
// legacy import, backup, restore), each command run through the real window with its file
// dialogs answered and its boxes photographed as they come.
#pragma once

#include <QString>
#include <filesystem>

namespace tk {
class TollkeeperQt;
}

namespace tk::shots {

// Runs the commands and saves "<out>/<prefix>_box_<name>.png" for each box. `scratch` is a
// folder of the tool's own for the files the commands read and write; `pristine` a backup of the
// sample configuration, restored at the end so the window is left as it was. False when a
// picture is missing.
bool ShootCommandBoxes(TollkeeperQt& window, const QString& out, const QString& prefix,
                       const std::filesystem::path& scratch, const std::filesystem::path& pristine);

}  // namespace tk::shots
