// Journeys through the real main window: text the drop editor could not save
// (a character the code page cannot hold, a read-only file) is not thrown away
// by clicking another monster or an include, starting a run or closing the
// window; the operator is asked, and saves, discards or goes on editing.
#include "datagrid.h"
#include "datasetmodel.h"
#include "droprate_session.h"
#include "droprateeditorpane.h"
#include "dropratetab.h"
#include "fixture.h"
#include "gamedata.h"
#include "gamedatabase.h"
#include "guard.h"
#include "mainwindow.h"
#include "messages.h"
#include "monsterlistpane.h"
#include "rateadjustpane.h"
#include "settingsstore.h"
#include "setup.h"
#include "shell.h"
#include "textfile.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <optional>

namespace {

using DropRateTest::gbk;
const QString kDeer = QStringLiteral("1/10 金币\r\n#CALL [common.txt]\r\n");
const QString kThai = QStringLiteral("\u0E01");  // no form in GBK

struct Session : DropRateTest::WindowSession<MainWindow> {
    Session()
        : WindowSession({{"鹿.txt", gbk(kDeer)},
                         {"Boss.txt", gbk("1/30 屠龙\r\n")},
                         {"common.txt", gbk("1/100 金条\r\n")}},
                        {"鹿", "Boss"}, false)
    {
    }

    template <typename T> T *find(const char *name) const
    {
        T *w = tab->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QPlainTextEdit *memo() const { return find<QPlainTextEdit>("Memo1"); }
    QString title() const { return find<QGroupBox>("GroupBox4")->title(); }

    void clickMonster(const QString &name) const
    {
        DataGrid *grid = tab->listPane()->grid();
        const int column = dm->UniMonster1.columnIndex("Name");
        for (int r = 0; r < dm->UniMonster1.recordCount(); ++r) {
            if (dm->UniMonster1.textAt(r, column) != name)
                continue;
            QTableView *v = grid->view();
            const QModelIndex i = grid->model()->index(r, column);
            v->scrollTo(i);
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(i).center());
            return;
        }
        qFatal("no monster row");
    }
    void clickNode(const QString &caption) const
    {
        auto *tree1 = find<QTreeWidget>("TreeView1");
        for (QTreeWidgetItemIterator it(tree1); *it; ++it) {
            if ((*it)->text(0) == caption) {
                QTest::mouseClick(tree1->viewport(), Qt::LeftButton, {},
                                  tree1->visualItemRect(*it).center());
                return;
            }
        }
        qFatal("no node");
    }
    void clickButton(const char *name) const
    {
        auto *b = find<QPushButton>(name);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // Keys into the editor, as the operator types them at the end of the text.
    void typeAtEnd(const QString &text) const
    {
        QTest::mouseClick(memo()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        memo()->moveCursor(QTextCursor::End);
        for (QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(memo(), char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, memo(), Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
    QStringList questions() const
    {
        QStringList out;
        for (const auto &m : messages.shown)
            if (m.kind == QLatin1String("question"))
                out << m.title;
        return out;
    }
};

enum class Cause { Unencodable, ReadOnly, None };
enum class Action { OtherMonster, SameMonster, IncludeNode, AdjustAll, CloseWindow };
// Cancel, No (discard), Yes while the cause holds, Yes once the cause is gone.
enum class Answer { Cancel, Discard, SaveRefused, SaveFixed };

}  // namespace

class TestDropRateTabUnsaved : public QObject {
    Q_OBJECT
private slots:
    void unsavedTextIsNotDroppedWithoutAWord_data();
    void unsavedTextIsNotDroppedWithoutAWord();
};

void TestDropRateTabUnsaved::unsavedTextIsNotDroppedWithoutAWord_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("answer");
    auto row = [](const char *name, Cause c, Action a, Answer ans) {
        QTest::newRow(name) << int(c) << int(a) << int(ans);
    };
    row("unencodable, other monster, cancel", Cause::Unencodable, Action::OtherMonster,
        Answer::Cancel);
    row("unencodable, other monster, discard", Cause::Unencodable, Action::OtherMonster,
        Answer::Discard);
    row("unencodable, other monster, save refused again", Cause::Unencodable, Action::OtherMonster,
        Answer::SaveRefused);
    row("unencodable, same monster, cancel", Cause::Unencodable, Action::SameMonster,
        Answer::Cancel);
    row("unencodable, include node, cancel", Cause::Unencodable, Action::IncludeNode,
        Answer::Cancel);
    row("unencodable, include node, discard", Cause::Unencodable, Action::IncludeNode,
        Answer::Discard);
    row("unencodable, adjust all, cancel", Cause::Unencodable, Action::AdjustAll, Answer::Cancel);
    row("unencodable, adjust all, discard", Cause::Unencodable, Action::AdjustAll, Answer::Discard);
    row("unencodable, close window, cancel", Cause::Unencodable, Action::CloseWindow,
        Answer::Cancel);
    row("unencodable, close window, discard", Cause::Unencodable, Action::CloseWindow,
        Answer::Discard);
    row("read-only, other monster, cancel", Cause::ReadOnly, Action::OtherMonster, Answer::Cancel);
    row("read-only, other monster, saved once writable", Cause::ReadOnly, Action::OtherMonster,
        Answer::SaveFixed);
    row("read-only, close window, saved once writable", Cause::ReadOnly, Action::CloseWindow,
        Answer::SaveFixed);
    row("saved text, other monster, nothing asked", Cause::None, Action::OtherMonster,
        Answer::Cancel);
    row("saved text, close window, nothing asked", Cause::None, Action::CloseWindow,
        Answer::Cancel);
}

void TestDropRateTabUnsaved::unsavedTextIsNotDroppedWithoutAWord()
{
    QFETCH(int, cause);
    QFETCH(int, action);
    QFETCH(int, answer);
    const auto c = Cause(cause);
    const auto a = Action(action);
    const auto ans = Answer(answer);
    Session s;
    s.clickMonster("鹿");
    QCOMPARE(s.title(), QStringLiteral("鹿"));
    std::optional<WriteProtectedFile> readOnly;
    if (c == Cause::ReadOnly) {
        readOnly.emplace(s.tree.monItems() + "/鹿.txt");
        if (!readOnly->binds())
            QSKIP("this system lets the test write a read-only file");
    }
    s.messages.shown.clear();  // the start's own boxes (no suit list here)
    const QString typed = c == Cause::Unencodable ? kThai : QStringLiteral("x");
    s.typeAtEnd(typed);
    const QString shownText = QString(kDeer).replace("\r\n", "\n") + typed;
    QCOMPARE(s.memo()->toPlainText(), shownText);
    const bool unsaved = c != Cause::None;
    QCOMPARE(s.file("鹿.txt"), unsaved ? gbk(kDeer) : gbk(kDeer + "x"));
    const QString status = s.find<QLabel>("Memo1Status")->text();
    if (c == Cause::Unencodable)
        QVERIFY2(status.contains("U+0E01"), qPrintable(status));
    else if (c == Cause::ReadOnly)
        QVERIFY2(!status.contains(QStringLiteral("已保存")), qPrintable(status));

    switch (ans) {
    case Answer::Cancel: s.messages.setNextAnswer(Messages::Cancel); break;
    case Answer::Discard: s.messages.setNextAnswer(Messages::No); break;
    case Answer::SaveRefused: s.messages.setNextAnswer(Messages::Yes); break;
    case Answer::SaveFixed:
        readOnly.reset();
        s.messages.setNextAnswer(Messages::Yes);
        break;
    }
    const QByteArray bossBefore = s.file("Boss.txt");
    switch (a) {
    case Action::OtherMonster: s.clickMonster("Boss"); break;
    case Action::SameMonster: s.clickMonster("鹿"); break;
    case Action::IncludeNode: s.clickNode("common.txt"); break;
    case Action::AdjustAll:
        s.find<QDoubleSpinBox>("RzSpinEdit1")->setFocus();
        QTest::keyClick(s.find<QDoubleSpinBox>("RzSpinEdit1"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(s.find<QDoubleSpinBox>("RzSpinEdit1"), "1");
        s.messages.setNextAnswer(Messages::Ok);  // "是否开始调整全部怪物的爆率？"
        s.clickButton("Button10");
        break;
    case Action::CloseWindow: s.form->close(); break;
    }

    const QStringList asked = s.questions();
    if (!unsaved) {
        QVERIFY2(!asked.contains(QStringLiteral("爆率文件未保存")), qPrintable(asked.join(',')));
        if (a == Action::CloseWindow)
            QVERIFY(!s.form->isVisible());
        else
            QCOMPARE(s.title(), QStringLiteral("Boss"));
        return;
    }
    QCOMPARE(asked.value(0), QStringLiteral("爆率文件未保存"));
    QVERIFY2(s.messages.shown.first().text.contains("鹿.txt"),
             qPrintable(s.messages.shown.first().text));

    const bool stays = ans == Answer::Cancel || ans == Answer::SaveRefused;
    if (stays) {
        // Nothing moved: the text, the file it belongs to, the window.
        QCOMPARE(s.memo()->toPlainText(), shownText);
        QCOMPARE(s.title(), QStringLiteral("鹿"));
        QVERIFY(s.tab->editorState().boundToMainFile());
        QCOMPARE(s.file("鹿.txt"), gbk(kDeer));
        QVERIFY(s.form->isVisible());
        QCOMPARE(asked.size(), 1);  // the run did not ask to start
        QCOMPARE(s.file("Boss.txt"), bossBefore);
        // Still unsaved: the next attempt to leave asks again.
        s.messages.setNextAnswer(Messages::Cancel);
        s.clickMonster("Boss");
        QCOMPARE(s.questions().size(), 2);
        QCOMPARE(s.title(), QStringLiteral("鹿"));
        return;
    }
    const QByteArray deerAfter = ans == Answer::SaveFixed ? gbk(kDeer + "x")
                                 : a == Action::AdjustAll
                                     ? gbk("1/11\t金币\r\n#CALL [common.txt]\r\n")
                                     : gbk(kDeer);
    QCOMPARE(s.file("鹿.txt"), deerAfter);
    switch (a) {
    case Action::OtherMonster:
        QCOMPARE(s.title(), QStringLiteral("Boss"));
        QCOMPARE(s.memo()->toPlainText(), QStringLiteral("1/30 屠龙\n"));
        break;
    case Action::IncludeNode:
        QCOMPARE(s.memo()->toPlainText(), QStringLiteral("1/100 金条\n"));
        break;
    case Action::AdjustAll:
        QCOMPARE(asked.value(1), QStringLiteral("爆率调整提示"));
        QCOMPARE(s.memo()->toPlainText(), QStringLiteral("1/11\t金币\n#CALL [common.txt]\n"));
        QCOMPARE(s.file("Boss.txt"), gbk("1/31\t屠龙\r\n"));
        break;
    case Action::CloseWindow: QVERIFY(!s.form->isVisible()); break;
    case Action::SameMonster: break;
    }
}

QTEST_MAIN(TestDropRateTabUnsaved)
#include "test_dropratetab_unsaved.moc"
