#pragma once
// The name rule of a dropped file or folder: what a drop button shows as its
// caption and which extension decides how a click opens the target. Shared by
// the drop button (components) and the quick-open logic that acts on a click.
#include <QString>

// The last path component, after any trailing separator is set aside.
QString LastPathComponent(const QString &path);
// The extension of the last component: from its last "." to its end, the dot
// included; empty when that component has no dot ("Mir200", "README").
QString ExtractFileExt(const QString &path);
// The caption of a dropped item: the last component with every occurrence of
// its extension removed, letter case exact ("a.txt.txt" gives "a",
// "Tool.EXE" gives "Tool", a folder "Mir200" keeps its name).
QString DropFilesName(const QString &path);
