#pragma once
// TMyButton: a push button that takes a file or folder dropped on it from the
// file manager. Only the first dropped item counts: its full path becomes
// FilesPath, its name without its extension (DropFilesName) FilesName, the
// caption follows when SetCaption is on, and OnDropFiles tells the owner.
#include <QPushButton>

class TMyButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool AcceptFiles READ AcceptFiles WRITE setAcceptFiles)
    Q_PROPERTY(bool SetCaption READ SetCaption WRITE setSetCaption)
    Q_PROPERTY(QString FilesPath READ FilesPath WRITE setFilesPath)
    Q_PROPERTY(QString FilesName READ FilesName WRITE setFilesName)
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
public:
    explicit TMyButton(QWidget *parent = nullptr);

    bool AcceptFiles() const { return FAcceptFiles; }
    // Registers or unregisters the button as a drop target at once.
    void setAcceptFiles(bool accept);
    bool SetCaption() const { return FSetCaption; }
    void setSetCaption(bool on) { FSetCaption = on; }
    QString FilesPath() const { return FFilesPath; }
    void setFilesPath(const QString &path) { FFilesPath = path; }
    QString FilesName() const { return FFilesName; }
    void setFilesName(const QString &name) { FFilesName = name; }
    int Tag() const { return FTag; }
    void setTag(int tag) { FTag = tag; }

    // The caption is a name the user dropped, of any length: it never asks
    // for more width than a short one and is shortened in the middle when the
    // button is narrower (the path is in the tool tip).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void OnDropFiles(TMyButton *sender);

protected:
    void paintEvent(QPaintEvent *ev) override;
    void dragEnterEvent(QDragEnterEvent *ev) override;
    void dragMoveEvent(QDragMoveEvent *ev) override;
    void dropEvent(QDropEvent *ev) override;

private:
    bool FAcceptFiles = true;
    bool FSetCaption = true;
    QString FFilesPath;
    QString FFilesName;
    int FTag = 0;
};
