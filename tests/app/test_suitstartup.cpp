// A large suit list at start-up: read beside the window, filled a few hundred
// suits per turn of the loop, and whole whenever the operator reaches for it.
#include "appsession.h"
#include "datagrid.h"
#include "documentundo.h"
#include "fixture.h"
#include "gamedata.h"
#include "mainwindow.h"
#include "messages.h"
#include "settingsstore.h"
#include "suittab.h"

#include <QDeadlineTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>
#include <set>

#include "../suits/suitfixture.h"

namespace {
constexpr int kSuits = 5000;

// Every suit distinct, some with the keys and comments a fill keeps aside.
QByteArray largeSuitList()
{
    QStringList lines = SuitTest::header(kSuits);
    for (int n = 0; n < kSuits; ++n) {
        QStringList s = SuitTest::section(
            n, QStringLiteral("套装%1").arg(n),
            SuitTest::items({QStringLiteral("剑%1").arg(n), QStringLiteral("甲%1").arg(n % 7)}),
            SuitTest::attrs({n, n % 100, 3}), n % 5 ? QString() : QStringLiteral("%1|1").arg(n));
        if (n % 11 == 0)
            s.insert(2, QStringLiteral("Other=%1").arg(n));
        lines += s;
    }
    return SuitTest::fileBytes(lines);
}

// The table the whole fill makes of the same file, cell by cell.
void compareWithWholeFill(const Dataset &loaded, const QString &file)
{
    const SuitIni ini = SuitIni::readFile(file);
    Dataset expected(QStringLiteral("expected"));
    TSuite suite;
    const SuitFillResult r = SuitTest::fillSuitView(ini, expected, suite);
    QVERIFY(r.complete);
    QCOMPARE(r.rows, kSuits);
    QCOMPARE(loaded.recordCount(), expected.recordCount());
    for (int row = 0; row < expected.recordCount(); ++row)
        for (int c = 0; c < SuitCol::Count; ++c)
            if (loaded.textAt(row, c) != expected.textAt(row, c))
                QFAIL(qPrintable(QStringLiteral("row %1, column %2: %3 instead of %4")
                                     .arg(row)
                                     .arg(c)
                                     .arg(loaded.textAt(row, c), expected.textAt(row, c))));
}

struct StartupRig {
    TestSettings settings;
    ServerTree tree;
    StartupRig()
    {
        tree.writeFile(QStringLiteral("Mir200/Envir/SuiteItemsList.txt"), largeSuitList());
        SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"),
                                      tree.root());
    }
    QString suitFile() const
    {
        return tree.path(QStringLiteral("Mir200/Envir/SuiteItemsList.txt"));
    }
};

// Turns the loop until the fill has put some suits in, not all.
bool waitUntilPartlyFilled(const Session &s)
{
    SuitTab *tab = s.form->suitPage();
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const int rows = tab->suitTable().recordCount();
        if (tab->loadInProgress() && rows > 0 && rows < kSuits)
            return true;
        QTest::qWait(1);
    }
    return false;
}
}  // namespace

class TestSuitStartup : public QObject {
    Q_OBJECT
private slots:
    void init() { m_messages = std::make_unique<ScopedScriptedMessages>(); }
    void cleanup() { m_messages.reset(); }

    void largeListFillsInSeveralTurnsAndEndsWhole();
    void reachingForTheSuitsMidFillGivesTheWholeTable_data();
    void reachingForTheSuitsMidFillGivesTheWholeTable();

private:
    std::unique_ptr<ScopedScriptedMessages> m_messages;
};

void TestSuitStartup::largeListFillsInSeveralTurnsAndEndsWhole()
{
    StartupRig rig;
    Session s;
    SuitTab *tab = s.form->suitPage();
    // Each turn of the loop the window's thread may add some suits; what it
    // is seen holding between turns must grow in several steps.
    std::set<int> partial;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && tab->suitTable().recordCount() < kSuits) {
        const int rows = tab->suitTable().recordCount();
        if (rows > 0)
            partial.insert(rows);
        QTest::qWait(1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!tab->loadInProgress(), 20000);
    QVERIFY2(partial.size() >= 3, qPrintable(QString::number(partial.size())));
    compareWithWholeFill(tab->suitTable(), rig.suitFile());
    QCOMPARE(tab->DBGridEh5->view()->model()->rowCount(), kSuits);
    QCOMPARE(tab->suitTable().recNo(), 0);
    QVERIFY(tab->undoStack()->isClean());
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
}

void TestSuitStartup::reachingForTheSuitsMidFillGivesTheWholeTable_data()
{
    QTest::addColumn<bool>("closeWindow");
    QTest::newRow("suit tab clicked") << false;
    QTest::newRow("window closed") << true;
}

void TestSuitStartup::reachingForTheSuitsMidFillGivesTheWholeTable()
{
    QFETCH(bool, closeWindow);
    StartupRig rig;
    Session s;
    SuitTab *tab = s.form->suitPage();
    QVERIFY(waitUntilPartlyFilled(s));
    if (closeWindow) {
        QVERIFY(s.form->close());
    } else {
        QTabBar *bar = s.form->pageControl()->tabBar();
        const int index = s.form->pageControl()->indexOf(tab);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QCOMPARE(s.form->pageControl()->currentWidget(), tab);
    }
    // At once, without another turn of the loop.
    QVERIFY(!tab->loadInProgress());
    compareWithWholeFill(tab->suitTable(), rig.suitFile());
    QCOMPARE(tab->DBGridEh5->view()->model()->rowCount(), kSuits);
    QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
}

QTEST_MAIN(TestSuitStartup)
#include "test_suitstartup.moc"
