/*
 * Builds the about box and the update-log tab entirely from text held in the program. The version
 * line comes from the running executable, and the library versions come from the Qt library loaded
 * at run time and from GameDatabase. programLine serves both the dialog's heading and the
 * update-log page, so the two always show the same name and version. The log page is a
 * QTextBrowser that follows no links, so it stays local.
 */
#include "about.h"

#include "gamedatabase.h"
#include "helpers.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Every label wraps and can be selected with the mouse, so version and licence text can be copied.
// The label is parented, so the dialog deletes it.
QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The licences of the program and of the libraries a package or a Windows
// folder made by windeployqt carries along.
QString licenceText()
{
    // The two-argument arg fills %1 and %2 in one pass, so a "%" inside the Qt version cannot be
    // taken as a marker. qVersion is the library loaded at run time, not the one compiled against.
    return QStringLiteral(
               "Korvel：版权所有 © Korvel 的开发者，保留所有权利。\n"
               "Qt %1：依 GNU 宽通用公共许可证第 3 版（LGPL-3.0）使用，以动态库方式链接；"
               "Qt 的源代码与许可证全文见 qt.io。\n"
               "SQLite %2：公有领域（Public Domain），无任何使用限制。\n"
               "程序图标为本工具自行绘制。")
        .arg(QString::fromLatin1(qVersion()), GameDatabase::engineVersion());
}

}  // namespace

QIcon korvelIcon()
{
    return QIcon(QStringLiteral(":/korvel/korvel.png"));
}

QString AboutDialog::programLine()
{
    // The version read from the running executable's path sits between the fixed name and suffix.
    const QString version = GetExeVersion(QCoreApplication::applicationFilePath());
    return QStringLiteral("Korvel编辑器V") + version + QStringLiteral("  Vantor引擎SQL专用");
}

QString AboutDialog::librariesLine()
{
    // Uses the same two sources as licenceText, so this line and the licence paragraph name the
    // same versions.
    return QStringLiteral("Qt %1 · SQLite %2")
        .arg(QString::fromLatin1(qVersion()), GameDatabase::engineVersion());
}

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("关于"));
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(korvelIcon().pixmap(96, 96));
    head->addWidget(picture, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    QLabel *program = makeLabel(QStringLiteral("LabelProgram"), programLine(), this);
    QFont big = program->font();
    // Scales the label's inherited font rather than setting a size, so the heading follows the
    // system font: a 9-point default becomes 11.7 points.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    program->setFont(big);
    names->addWidget(program);
    names->addWidget(makeLabel(
        QStringLiteral("LabelPurpose"),
        QStringLiteral("Vantor 引擎游戏服务端数据编辑器：物品、怪物、技能数据库，爆率文件，"
                       "套装列表与常用脚本文件。"),
        this));
    names->addWidget(makeLabel(QStringLiteral("LabelLibraries"),
                               QStringLiteral("运行库：") + librariesLine(), this));
    // Stretch 1 gives the text column all spare width, while the picture keeps its 96-pixel size
    // at the top.
    head->addLayout(names, 1);
    column->addLayout(head);
    column->addWidget(makeLabel(QStringLiteral("LabelLicences"), licenceText(), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("ButtonBox"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
    // Without a minimum width the wrapped labels could shrink to a tall, narrow column.
    setMinimumWidth(520);
}

UpdateLogPage::UpdateLogPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet7"));
    auto *layout = new QVBoxLayout(this);
    auto *page = new QTextBrowser(this);
    page->setObjectName(QStringLiteral("WebBrowser1"));
    // A local page: no link is followed and nothing is loaded from anywhere.
    page->setOpenLinks(false);
    page->setOpenExternalLinks(false);
    // The program line is HTML-escaped because it is placed into markup: a "<" or "&" in the
    // version would otherwise be read as markup.
    page->setHtml(
        QStringLiteral("<h2>更新日志</h2>"
                       "<p>%1</p>"
                       "<p>本工具的修改记录保存在它的源代码仓库中：每一次修改都是一次 Git 提交，"
                       "在源代码目录运行 <code>git log</code> 即可按时间倒序查看全部修改说明。</p>"
                       "<p>安装、构建与运行说明见源代码目录中的 <code>README.md</code>。</p>"
                       "<p>本页为本地页面，不连接网络。</p>")
            .arg(AboutDialog::programLine().toHtmlEscaped()));
    layout->addWidget(page);
}
