// "套装备份" in the operator's hands: the suit tab lists the backups of the
// suit file, a backup that is no suit list cannot be restored, "恢复" asks
// about unsaved suits as "重载" does, puts the backup in place and the grid
// shows its suits; the file it replaced is a backup of its own, which restores
// the suits as they were.
#include "suitbackupdialog.h"
#include "suitjourney.h"

#include <QTableWidget>

using namespace SuitTest;

namespace {

const QString kBack = QStringLiteral("Mir200/Envir/SuitBack/");
const QString kOld = QStringLiteral("套装备份_2024年01月02日03时04分05秒.txt");

QStringList threeSuits()
{
    return header(3) + section(0, "臂甲", items({"", "长剑"}), attrs({11})) +
           section(1, "戒套", items({"", "", "玉戒"}), attrs({2})) +
           section(2, "刀", items({"", "短刀"}), attrs({3}));
}

QByteArray twoOldSuits()
{
    return fileBytes(header(2) + section(0, "旧甲", items({"布衣"}), attrs({5})) +
                     section(1, "旧乙", items({"", "木剑"}), attrs({6})));
}

SuitBackupDialog *openBackups(Journey &j)
{
    j.click(j.find<QPushButton>("ButtonSuitBackups"));
    SuitBackupDialog *d = nullptr;
    if (!QTest::qWaitFor(
            [&] { return (d = j.form->findChild<SuitBackupDialog *>()) && d->isVisible(); }))
        return nullptr;
    return d;
}

// Clicks the row of the list whose file is name; false when there is none.
bool pick(QTableWidget *list, const QString &name)
{
    for (int r = 0; r < list->rowCount(); ++r) {
        if (list->item(r, 3)->text() != name)
            continue;
        list->scrollToItem(list->item(r, 0));
        Journey::click(list->viewport(), list->visualItemRect(list->item(r, 0)).center());
        return true;
    }
    return false;
}

QStringList gridNames(const Journey &j)
{
    QStringList names;
    for (int r = 0; r < j.suits().recordCount(); ++r)
        names << j.cell(r, SuitCol::Name);
    return names;
}

}  // namespace

class TestSuitBackupJourney : public QObject {
    Q_OBJECT
private slots:
    void restoreAndRestoreBack_data();
    void restoreAndRestoreBack();
};

void TestSuitBackupJourney::restoreAndRestoreBack_data()
{
    // The answer to the question about the unsaved edit.
    QTest::addColumn<int>("answer");
    QTest::newRow("unsaved edit given up") << int(Messages::No);
    QTest::newRow("unsaved edit saved first") << int(Messages::Yes);
    QTest::newRow("unsaved edit kept, nothing restored") << int(Messages::Cancel);
}

void TestSuitBackupJourney::restoreAndRestoreBack()
{
    QFETCH(int, answer);
    Journey j(threeSuits());
    j.tree.writeFile(kBack + kOld, twoOldSuits());
    const QString junk = QStringLiteral("套装备份_2024年02月02日03时04分05秒.txt");
    j.tree.writeFile(kBack + junk, gbk("这不是套装文件\r\n"));
    const QByteArray original = j.tree.readFile(Session::kFile);

    // An edit that is not saved yet.
    j.clickCell(j.tab->DBGridEh5, 0, SuitCol::FirstSlot);
    j.click(j.find<QSpinBox>("Abi1"));
    j.key(Qt::Key_A, Qt::ControlModifier);
    j.type("99");
    QVERIFY(Suite().Save);

    SuitBackupDialog *d = openBackups(j);
    QVERIFY(d);
    auto *list = d->findChild<QTableWidget *>("SuitBackupList");
    auto *restore = d->findChild<QPushButton *>("SuitBackupRestore");
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->item(0, 3)->text(), junk);  // newest first
    QVERIFY(list->item(0, 2)->text().startsWith("不是套装文件"));
    QCOMPARE(list->item(1, 0)->text(), QStringLiteral("2024-01-02 03:04:05"));
    QCOMPARE(list->item(1, 1)->text(), QStringLiteral("2"));
    QCOMPARE(list->item(1, 2)->text(), QStringLiteral("可用"));
    QVERIFY(pick(list, junk));
    QVERIFY(!restore->isEnabled());  // a backup that is no suit list is not restored

    QVERIFY(pick(list, kOld));
    QVERIFY(restore->isEnabled());
    j.messages.clear();
    j.messages.setNextAnswer(Messages::Ok);  // the restore's own question
    j.messages.setNextAnswer(Messages::Button(answer));
    j.click(restore);
    QVERIFY2(j.messages.shown.value(0).text.contains(kOld) &&
                 j.messages.shown.value(0).text.contains("2 个套装"),
             qPrintable(j.messages.texts().join('|')));
    QVERIFY(j.askedToSave());
    if (answer == Messages::Cancel) {
        QCOMPARE(j.tree.readFile(Session::kFile), original);
        QVERIFY(Suite().Save);
        QCOMPARE(j.cell(0, SuitCol::FirstAttr), QStringLiteral("99"));
        QCOMPARE(list->rowCount(), 2);  // and no backup made
        return;
    }
    QVERIFY2(j.messages.texts().last().startsWith("恢复完成！"),
             qPrintable(j.messages.texts().join('|')));
    QCOMPARE(j.tree.readFile(Session::kFile), twoOldSuits());
    QVERIFY(!Suite().Save);
    QCOMPARE(gridNames(j), QStringList({"旧甲", "旧乙"}));
    QCOMPARE(j.tab->DBGridEh5->view()->model()->rowCount(), 2);

    // The list now holds what the restore replaced, newest first: the suits
    // as saved (the edit too when it was saved first).
    const int made = answer == Messages::Yes ? 2 : 1;
    QCOMPARE(list->rowCount(), 2 + made);
    const QString replaced = list->item(0, 3)->text();
    const QByteArray replacedBytes = j.tree.readFile(kBack + replaced);
    if (answer == Messages::Yes) {
        QVERIFY(SuitIni::readFile(j.tree.path(kBack + replaced))
                    .readString("0", "Attribute")
                    .startsWith("99,"));
        QCOMPARE(j.tree.readFile(kBack + list->item(1, 3)->text()), original);
    } else {
        QCOMPARE(replacedBytes, original);
    }

    // Restoring that backup brings the suits back.
    QVERIFY(pick(list, replaced));
    j.messages.clear();
    j.messages.setNextAnswer(Messages::Ok);
    j.click(restore);
    QVERIFY(!j.askedToSave());  // nothing unsaved this time
    QCOMPARE(j.tree.readFile(Session::kFile), replacedBytes);
    QCOMPARE(gridNames(j), QStringList({"臂甲", "戒套", "刀"}));
    QCOMPARE(j.cell(0, SuitCol::FirstAttr), answer == Messages::Yes ? "99" : "11");
    j.click(d->findChild<QPushButton *>("SuitBackupClose"));
    QTRY_VERIFY(!j.form->findChild<SuitBackupDialog *>());
}

QTEST_MAIN(TestSuitBackupJourney)
#include "test_suitbackupjourney.moc"
