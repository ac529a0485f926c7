#pragma once
// The quick-open panel's targets and what a click on one of its buttons does.
// A click is decided here (explore, open in the editor, open with the
// associated program, a missing-target box, or nothing) and carried out
// through the Shell seam; the window shows the box text that comes back.
#include <QList>
#include <QString>

namespace QuickOpen {

enum class TargetKind {
    Folder,  // MirPath + relative path, explored (Dir1Click)
    DriveFolder,  // the drive of MirPath + relative path, explored (Pellmark4Click)
    File,  // MirPath + relative path, opened in the editor (File1Click)
};

struct Target {
    QString control;  // objectName of the button
    QString caption;
    QString relative;  // written with "\" as the server's own files name it
    TargetKind kind;
};

// The fixed buttons of one frame, in the order they are laid out.
const QList<Target> &dirTargets();  // Dir1..Dir6, Button22 (frame "目录")
const QList<Target> &pellmarkTargets();  // Pellmark1..Pellmark4 ("Pellmark目录")
const QList<Target> &fileTargets();  // File1..File21 ("文件")

// The full path of a fixed target: base + relative with "\" turned into the
// platform's separator and one separator between the two, whether or not base
// ends with one. The base is MirPath, or for a DriveFolder the drive that
// holds MirPath (driveOf with mountRoots).
QString targetPath(const Target &target, const QString &mirPath, const QStringList &mountRoots);

enum class Action { Explore, OpenInEditor, OpenAssociated, MissingFolder, MissingFile, Nothing };

struct Click {
    Action action = Action::Nothing;
    QString path;  // native separators
};

// A folder button: explore the folder, or the missing-folder box.
Click folderClick(const QString &path);
// A file button: open the file in the editor, or the missing-file box.
Click fileClick(const QString &path);
// A drop button's target: a folder is explored; a file with an extension is
// opened with its associated program for .exe and .chm (any letter case),
// in the editor otherwise; a missing item with an extension gives the
// missing-file box, a missing item without one the missing-folder box (a
// folder that was dropped and has since gone); an existing file without an
// extension, or no target, does nothing.
Click dropTargetClick(const QString &path);

// Carries the click out through Shell::instance(). Returns the text of the
// "打开错误" box to show (path, CR LF, the reason), empty when there is none.
QString perform(const Click &click);

}  // namespace QuickOpen
