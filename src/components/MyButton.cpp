#include "MyButton.h"

#include "dropname.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QUrl>

namespace {

// The first dropped item, when it is a local file or folder; empty otherwise.
QString firstLocalPath(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return {};
    QString path = urls.front().toLocalFile();
    // A folder may come with a trailing separator; the path names it without one.
    while (path.size() > 1 && path.endsWith(u'/') && !path.endsWith(QStringLiteral(":/")))
        path.chop(1);
    return QDir::toNativeSeparators(path);
}

}  // namespace

TMyButton::TMyButton(QWidget *parent) : QPushButton(parent)
{
    setAcceptDrops(FAcceptFiles);
}

void TMyButton::setAcceptFiles(bool accept)
{
    if (accept == FAcceptFiles)
        return;
    FAcceptFiles = accept;
    setAcceptDrops(accept);
}

QSize TMyButton::sizeHint() const
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text = QStringLiteral("MonItems");  // the room of a usual name
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, opt.text);
    return style()->sizeFromContents(QStyle::CT_PushButton, &opt, text, this);
}

QSize TMyButton::minimumSizeHint() const
{
    return sizeHint();
}

void TMyButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect label = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    opt.text = fontMetrics().elidedText(text(), Qt::ElideMiddle, label.width() - 4);
    p.drawControl(QStyle::CE_PushButton, opt);
}

void TMyButton::dragEnterEvent(QDragEnterEvent *ev)
{
    if (FAcceptFiles && !firstLocalPath(ev->mimeData()).isEmpty())
        ev->acceptProposedAction();
    else
        ev->ignore();
}

void TMyButton::dragMoveEvent(QDragMoveEvent *ev)
{
    if (FAcceptFiles && !firstLocalPath(ev->mimeData()).isEmpty())
        ev->acceptProposedAction();
    else
        ev->ignore();
}

void TMyButton::dropEvent(QDropEvent *ev)
{
    const QString path = FAcceptFiles ? firstLocalPath(ev->mimeData()) : QString();
    if (path.isEmpty()) {
        ev->ignore();
        return;
    }
    ev->acceptProposedAction();
    // The whole path is kept, however long: a cut path would name nothing.
    FFilesPath = path;
    FFilesName = DropFilesName(path);
    if (FSetCaption)
        setText(FFilesName);
    emit OnDropFiles(this);
}
