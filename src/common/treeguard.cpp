#include "treeguard.h"

#include "errors.h"
#include "platformfile.h"

#include <QDir>
#include <QFileInfo>

namespace {

#ifdef Q_OS_WIN
constexpr auto kCase = Qt::CaseInsensitive;
#else
constexpr auto kCase = Qt::CaseSensitive;
#endif

QString absoluteText(const QString &path)
{
    QString p = QDir::fromNativeSeparators(path);
    if (QDir::isRelativePath(p))
        p = QDir::currentPath() + u'/' + p;
    return p;
}

}  // namespace

TreeGuard::TreeGuard(const QString &root) : m_root(root)
{
    if (root.isEmpty())
        return;
    m_rootParts = lexicalParts(root);
    m_followedRoot = followLinks(root);
}

QStringList TreeGuard::lexicalParts(const QString &path)
{
    QStringList parts = absoluteText(path).split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

QString TreeGuard::followLinks(const QString &path)
{
    QString existing = absoluteText(path);
    QStringList rest;
    // A link may name another link; as many hops as a system allows, and links
    // that go round in circles lead nowhere.
    for (int hops = 0; !existing.isEmpty();) {
        if (hops > 40)
            return QString();
        const QFileInfo info(existing);
        // (A link that leads nowhere has a "canonical" path too: only what
        // exists is resolved.)
        const QString canonical = info.exists() ? info.canonicalFilePath() : QString();
        if (!canonical.isEmpty()) {
            QString joined = canonical;
            for (const QString &part : std::as_const(rest)) {
                if (!joined.endsWith(u'/'))
                    joined += u'/';
                joined += part;
            }
            return QDir::cleanPath(joined);
        }
        if (info.isSymLink()) {
            // A link whose target does not exist (yet): writing through it
            // would create the target, so the target is what counts.
            existing = QDir::fromNativeSeparators(info.symLinkTarget());
            if (existing.isEmpty())
                return QString();
            ++hops;
            continue;
        }
        const qsizetype cut = existing.lastIndexOf(u'/');
        if (cut < 0 || existing == u"/")
            break;
        rest.prepend(existing.mid(cut + 1));
        existing = cut == 0 ? QStringLiteral("/") : existing.left(cut);
    }
    // Nothing of it exists: the text alone.
    return QDir::cleanPath(existing + u'/' + rest.join(u'/'));
}

bool TreeGuard::isWithin(const QString &followed, const QString &folder)
{
    if (followed.isEmpty() || folder.isEmpty())
        return false;
    if (folder.endsWith(u'/'))  // the top of a drive
        return followed.startsWith(folder, kCase);
    return followed.compare(folder, kCase) == 0 ||
           (followed.size() > folder.size() && followed.at(folder.size()) == u'/' &&
            followed.startsWith(folder, kCase));
}

// Where a write to path lands when that is outside the tree; a null string when
// it stays inside or path is none of the tree's, and an empty (not null) one
// for links in a circle.
QString TreeGuard::landing(const QString &path, bool leafMayBeLink)
{
    if (m_rootParts.isEmpty() || path.isEmpty())
        return QString();
    const QStringList parts = lexicalParts(path);
    if (parts.size() <= m_rootParts.size())
        return QString();
    for (qsizetype i = 0; i < m_rootParts.size(); ++i)
        if (parts.at(i).compare(m_rootParts.at(i), kCase) != 0)
            return QString();

    auto outside = [this](const QString &followed) {
        if (followed.isEmpty())
            return QStringLiteral("");
        return isWithin(followed, m_followedRoot) ? QString() : followed;
    };
    const QString whole = absoluteText(path);
    const qsizetype cut = whole.lastIndexOf(u'/');
    const QString leaf = whole.mid(cut + 1);
    // A path that ends in a folder step has no file of its own to look at.
    if (leaf.isEmpty() || leaf == u"." || leaf == u"..")
        return outside(followLinks(whole));

    // The folders on the way: resolved once for every file in them.
    const QString folderText = whole.left(cut);
    auto it = m_folders.constFind(folderText);
    if (it == m_folders.constEnd())
        it = m_folders.insert(folderText,
                              followLinks(folderText.isEmpty() ? QStringLiteral("/") : folderText));
    if (const QString folderOut = outside(*it); !folderOut.isNull())
        return folderOut.isEmpty() ? folderOut : folderOut + u'/' + leaf;
    // The file itself: only a link can lead anywhere else.
    if (!leafMayBeLink || !Platform::isLink(whole))
        return QString();
    return outside(followLinks(whole));
}

QString TreeGuard::refusal(const QString &path)
{
    return refusalText(path, landing(path));
}

QString TreeGuard::refusalOfPlainFile(const QString &path)
{
    return refusalText(path, landing(path, false));
}

QString TreeGuard::refusalText(const QString &path, const QString &where)
{
    if (where.isNull())
        return QString();
    return QStringLiteral("拒绝写入：%1 或它所在的文件夹是指向服务端目录之外的链接（%2）")
        .arg(QDir::toNativeSeparators(path),
             where.isEmpty() ? QStringLiteral("链接循环，无处可写")
                             : QStringLiteral("指向 ") + QDir::toNativeSeparators(where));
}

void TreeGuard::require(const QString &path)
{
    const QString why = refusal(path);
    if (!why.isEmpty())
        throw AppError(why);
}

void TreeGuard::require(const QString &root, const QString &path)
{
    TreeGuard(root).require(path);
}
