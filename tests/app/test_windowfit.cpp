// The main window on the operator's screen (the offscreen screen is set to the
// size this run is for: 1366x768 or 1920x1080). It opens inside the screen's
// available area, keeps its designed size where there is room for it, and
// neither a tab nor a suit with a long slot list widens it; every control of
// every tab is on screen in full, and the path entries are wide enough to read.
#include "appsession.h"
#include "datagrid.h"
#include "fixture.h"
#include "messages.h"
#include "quickopentab.h"
#include "settingsstore.h"
#include "suittab.h"

#include "../suits/suitfixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QToolTip>

namespace {

// The longest slot list a suit can hold: every slot named by a 20-byte item.
QStringList widestSlots()
{
    QStringList names;
    for (int i = 0; i < 17; ++i)
        names.append(QString(10, QChar(0x7532 + i)));  // 甲, 申, … ten times each
    return names;
}

QString rect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// What of w the operator can see: its rectangle in window coordinates, cut
// by every ancestor up to the window.
QRect visiblePart(const QWidget *w)
{
    QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        r &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    return r;
}

// Lets the layouts catch up with a change, as the event loop does between two
// clicks: a label's new text reaches the window's size only after its layout
// and every layout above it have run.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

bool insideItemView(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}

}  // namespace

class TestWindowFit : public QObject {
    Q_OBJECT
private slots:
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    void cleanup() { m_messages.reset(); }
    void everyTabFitsTheScreen();

private:
    // Fails the test with what sticks out when the window leaves the screen.
    void checkFits(const MainWindow *form, const QString &where);
    void checkControlsShown(const MainWindow *form, const QWidget *page);
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

void TestWindowFit::checkFits(const MainWindow *form, const QString &where)
{
    const QRect avail = form->screen()->availableGeometry();
    QVERIFY2(avail.contains(form->frameGeometry()),
             qPrintable(where + ": window " + rect(form->frameGeometry()) + " on screen area " +
                        rect(avail)));
}

// Every control of the page the operator sees is there in full: not cut by the
// window's edge or by a box too small for it, and a button is wide enough for
// its caption. (Controls inside a grid scroll with its rows: they are data.)
void TestWindowFit::checkControlsShown(const MainWindow *form, const QWidget *page)
{
    QList<QWidget *> controls;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(const_cast<MainWindow *>(form)) || w->window() != form ||
            insideItemView(w))
            continue;
        if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
            qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
            qobject_cast<QAbstractItemView *>(w) || qobject_cast<QPlainTextEdit *>(w))
            controls.append(w);
    }
    for (QWidget *w : controls) {
        const QString name = w->objectName().isEmpty()
                                 ? QString::fromLatin1(w->metaObject()->className())
                                 : w->objectName();
        const QRect whole(w->mapTo(w->window(), QPoint(0, 0)), w->size());
        QVERIFY2(!w->size().isEmpty() && visiblePart(w) == whole,
                 qPrintable(name + " on " + page->objectName() + " shows " + rect(visiblePart(w)) +
                            " of " + rect(whole)));
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty())
            QVERIFY2(b->width() >= b->minimumSizeHint().width(),
                     qPrintable(QStringLiteral("%1 \"%2\" is %3 px wide, its caption needs %4")
                                    .arg(name, b->text())
                                    .arg(b->width())
                                    .arg(b->minimumSizeHint().width())));
    }
}

void TestWindowFit::everyTabFitsTheScreen()
{
    TestSettings settings;
    ServerTree tree;
    QStringList suits = SuitTest::header(2);
    suits +=
        SuitTest::section(0, QStringLiteral("短"), SuitTest::items({"木剑"}), SuitTest::attrs({1}));
    suits += SuitTest::section(1, QString(10, u'长'), SuitTest::items(widestSlots()),
                               SuitTest::attrs({1, 2, 3}), {}, QString(40, u'注'));
    tree.writeFile(QStringLiteral("Mir200/Envir/SuiteItemsList.txt"), SuitTest::fileBytes(suits));
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), tree.root());
    Session s;
    MainWindow *form = s.form.get();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    settle();

    const QRect avail = form->screen()->availableGeometry();
    const QSize designed(1311, 731 + form->menuBar()->sizeHint().height() +
                                   form->statusBar()->sizeHint().height());
    checkFits(form, QStringLiteral("at start"));
    if (avail.width() >= designed.width() + 100 && avail.height() >= designed.height() + 100)
        QCOMPARE(form->size(), designed);

    // A file the operator dropped on a quick-open button, with a long name.
    Setup().FilePath[1] = tree.path(QStringLiteral("Mir200"));
    Setup().FileName[1] = QString(100, u'名');
    form->findChild<QuickOpenTab *>()->loadDropButtons(Setup());

    QTabWidget *tabs = form->pageControl();
    QTabBar *bar = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        QCOMPARE(tabs->currentIndex(), i);
        settle();
        checkFits(form, tabs->tabText(i));
        checkControlsShown(form, tabs->currentWidget());
    }

    // The suit with the longest slot list, clicked as the operator does.
    tabs->setCurrentWidget(form->suitPage());
    QTableView *grid = form->suitPage()->DBGridEh5->view();
    const QModelIndex cell = grid->model()->index(1, SuitCol::FirstSlot);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    settle();
    auto *slotsLabel = s.find<QLabel>(QStringLiteral("Label50"));
    const QString whole = widestSlots().join(u',') + u',';
    QCOMPARE(slotsLabel->text(), whole);
    checkFits(form, QStringLiteral("the widest suit"));
    checkControlsShown(form, form->suitPage());
    // What does not fit is in the tool tip, whole.
    QHelpEvent tip(QEvent::ToolTip, slotsLabel->rect().center(),
                   slotsLabel->mapToGlobal(slotsLabel->rect().center()));
    QCoreApplication::sendEvent(slotsLabel, &tip);
    QCOMPARE(QToolTip::text(), whole);

    // Paths are read in these entries: room for one of some sixty characters.
    const int pathWidth = form->fontMetrics().horizontalAdvance(QString(60, u'x'));
    for (const char *entry : {"JvDirectoryEdit1", "JvFilenameEdit1"}) {
        auto *e = s.find<QLineEdit>(QString::fromLatin1(entry));
        QVERIFY2(e->width() >= pathWidth, qPrintable(QStringLiteral("%1 is %2 px, a path needs %3")
                                                         .arg(entry)
                                                         .arg(e->width())
                                                         .arg(pathWidth)));
    }

    // A long error in the status bar neither widens nor heightens the window.
    const QSize before = form->size();
    form->ApplicationEvents1Exception(QString(300, u'错') + QStringLiteral("\r\n第二行"));
    settle();
    QCOMPARE(form->size(), before);
    checkFits(form, QStringLiteral("a long error"));
}

QTEST_MAIN(TestWindowFit)
#include "test_windowfit.moc"
