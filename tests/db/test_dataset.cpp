/*
 * Tests Dataset, a view over a GameDatabase table, a query or in-memory columns that tracks a
 * current row and a Browse, Edit or Insert state. Most tests open the sample item table through
 * the ItemDb fixture and ItemView, change rows through setValue, post, cancel, append and
 * deleteRow, then compare what the view shows with what SQL reads back via fx.scalar. They check
 * which field type a declared SQL type maps to, the range checks setValue applies, and that a post
 * writes only changed columns while leaving odd stored values alone. They also check that refused
 * or locked posts keep the edit buffer, that moving posts first, and that bookmarks, filters,
 * refresh and disabled controls keep their promises. A final data-driven test requires appendRow
 * on a DatasetRow to store and refuse exactly what append, setValue and post do.
 */
#include "dataset.h"
#include "dbtestutil.h"

#include <QSignalSpy>

class TestDataset : public QObject {
    Q_OBJECT
private slots:
    void fieldTypeFromDeclaredType_data();
    void fieldTypeFromDeclaredType();
    void openReadsColumnsWithTheirFieldTypes();
    void editPostsOnlyChangedColumnsAndKeepsOddCells();
    void nullAndEmptyTextStayApart();
    void appendInsertsAndReadsTheRowBack();
    void refusedPostKeepsEditStateAndEnginesText();
    void movingWhileEditingPostsFirst();
    void deleteRemovesTheRow();
    void setValueRefusesWhatTheFieldCannotHold_data();
    void setValueRefusesWhatTheFieldCannotHold();
    void lockedPostKeepsTheBuffer();
    void eofLoopsVisitAndDeleteEveryRow();
    void bookmarksFollowTheirRows();
    void controlsDisabledSendOneReset();
    void refreshKeepsCurrentRowAndBookmarks();
    void queryViewIsReadOnly();
    void memoryDatasetKeepsRowsOnly();
    void appendRowStoresWhatSetValueAndPostStore_data();
    void appendRowStoresWhatSetValueAndPostStore();
};

// "BYTE" and "SmallInt" show that case is ignored, and "int(11)" that a size suffix is. Names not
// listed, such as mediumint, and an empty type fall back to Text.
void TestDataset::fieldTypeFromDeclaredType_data()
{
    QTest::addColumn<QString>("declared");
    QTest::addColumn<int>("type");
    QTest::newRow("tinyint") << "tinyint" << int(FieldType::UInt8);
    QTest::newRow("byte") << "BYTE" << int(FieldType::UInt8);
    QTest::newRow("smallint") << "SmallInt" << int(FieldType::Int16);
    QTest::newRow("word") << "word" << int(FieldType::UInt16);
    QTest::newRow("int with size") << "int(11)" << int(FieldType::Int32);
    QTest::newRow("integer") << "INTEGER" << int(FieldType::Int32);
    QTest::newRow("bigint") << "bigint" << int(FieldType::Int64);
    QTest::newRow("float") << "float" << int(FieldType::Float);
    QTest::newRow("real") << "REAL" << int(FieldType::Float);
    QTest::newRow("double") << "double" << int(FieldType::Float);
    QTest::newRow("varchar") << "varchar(50)" << int(FieldType::Text);
    QTest::newRow("mediumint is not listed") << "mediumint" << int(FieldType::Text);
    QTest::newRow("none") << "" << int(FieldType::Text);
}

void TestDataset::fieldTypeFromDeclaredType()
{
    QFETCH(QString, declared);
    QFETCH(int, type);
    QCOMPARE(int(fieldTypeFromDeclared(declared)), type);
}

void TestDataset::openReadsColumnsWithTheirFieldTypes()
{
    ItemDb fx;
    ItemView v(fx);
    QCOMPARE(v.ds.recordCount(), 4);
    QCOMPARE(v.ds.table().rowCount(), 4);
    // 60 columns: the rowid is read for each row but is not one of them.
    QCOMPARE(v.ds.columnCount(), 60);  // the rowid is not a column
    QCOMPARE(v.ds.column(0).name, QStringLiteral("ClassID"));
    // "anicount" is found although the table spells it otherwise, so lookup ignores case; an
    // unknown name gives -1.
    QCOMPARE(v.ds.columnIndex(QStringLiteral("anicount")), 7);
    QCOMPARE(v.ds.columnIndex(QStringLiteral("nosuch")), -1);

    const QList<QPair<QString, FieldType>> expected {
        {"ClassID", FieldType::Int32}, {"Name", FieldType::Text},    {"Shape", FieldType::UInt8},
        {"Weight", FieldType::Int16},  {"Looks", FieldType::UInt16}, {"Crit", FieldType::Int64},
        {"IncExp", FieldType::Float},  {"Desc", FieldType::Text}};
    for (const auto &[name, type] : expected)
        QVERIFY2(v.ds.column(v.ds.columnIndex(name)).type == type, qPrintable(name));

    // After open, the current row is 0 and bof() is true.
    QCOMPARE(v.ds.recNo(), 0);
    QVERIFY(v.ds.bof());
    QVERIFY(!v.ds.eof());
    QCOMPARE(v.ds.value(QStringLiteral("Name")).toString(), QStringLiteral("木剑"));
    QCOMPARE(v.ds.value(4).typeId(), QMetaType::LongLong);
    // Row 2, column 10 holds the text "abc" where a number is declared; it is read as stored, not
    // converted.
    QCOMPARE(v.ds.valueAt(2, 10),
             QVariant(QStringLiteral("abc")));  // text in a word column, as stored
    QCOMPARE(v.ds.textAt(2, 10), QStringLiteral("abc"));
    QVERIFY(v.ds.isNullAt(0, v.ds.columnIndex(QStringLiteral("Desc"))));
    QVERIFY(!v.ds.isNullAt(1, v.ds.columnIndex(QStringLiteral("Desc"))));
    // value() with an unknown name raises an error rather than returning an invalid QVariant.
    QVERIFY(!errorOf([&] { v.ds.value(QStringLiteral("nosuch")); }).isEmpty());
}

void TestDataset::editPostsOnlyChangedColumnsAndKeepsOddCells()
{
    ItemDb fx;
    // Values that do not fit their column's field type, as a server may hold them.
    fx.exec("update item set AniCount=2.5, Reserved=5000000000, \"Desc\"=X'00FF' where ClassID=2");
    // One string joins the storage type and value of each odd cell, so a single comparison before
    // and after the post shows whether any changed.
    const QString odd = QStringLiteral(
        "select typeof(Looks) || Looks || typeof(AniCount) || AniCount || Reserved || hex(\"Desc\")"
        " from item where ClassID=2");
    const QString before = fx.scalar(odd).toString();
    QCOMPARE(before, QStringLiteral("textabcreal2.5500000000000FF"));

    ItemView v(fx);
    QVERIFY(v.gotoClassId(2));
    QCOMPARE(v.ds.value(QStringLiteral("Looks")), QVariant(QStringLiteral("abc")));
    QCOMPARE(v.ds.value(QStringLiteral("AniCount")), QVariant(2.5));
    QCOMPARE(v.ds.value(QStringLiteral("Reserved")), QVariant(qint64(5000000000LL)));
    QCOMPARE(v.ds.value(QStringLiteral("Desc")), QVariant(QByteArray("\x00\xff", 2)));
    v.ds.edit();
    QCOMPARE(v.ds.state(), Dataset::State::Edit);
    QVERIFY(!v.ds.modified());
    v.ds.setValue(QStringLiteral("Name"), QStringLiteral("长剑"));
    // The text "6" is converted for the number column: it reads back as integer 6, and SQL later
    // reports its type as integer.
    v.ds.setValue(QStringLiteral("StdMode"), QStringLiteral("6"));
    QVERIFY(v.ds.modified());
    QCOMPARE(v.ds.value(QStringLiteral("StdMode")), QVariant(qint64(6)));
    // Another connection changes Shape. Because the post writes only Name and StdMode, the 77
    // survives.
    fx.exec("update item set Shape=77 where ClassID=2");  // another client, another column
    v.ds.post();
    QCOMPARE(v.ds.state(), Dataset::State::Browse);

    QCOMPARE(fx.scalar("select Name || '|' || StdMode || '|' || typeof(StdMode) || '|' || Shape"
                       " from item where ClassID=2")
                 .toString(),
             QStringLiteral("长剑|6|integer|77"));
    // The odd cells were not rewritten by the post: same types, same values.
    QCOMPARE(fx.scalar(odd).toString(), before);
    QCOMPARE(v.ds.value(QStringLiteral("Looks")), QVariant(QStringLiteral("abc")));
    QCOMPARE(v.ds.value(QStringLiteral("Name")).toString(), QStringLiteral("长剑"));

    // Setting a value back to what is stored writes nothing.
    v.ds.setValue(QStringLiteral("Shape"), 0);
    QVERIFY(!v.ds.modified());
    fx.exec("update item set Shape=78 where ClassID=2");
    v.ds.post();
    QCOMPARE(fx.scalar("select Shape from item where ClassID=2").toInt(), 78);
}

void TestDataset::nullAndEmptyTextStayApart()
{
    ItemDb fx;
    ItemView v(fx);
    const int desc = v.ds.columnIndex(QStringLiteral("Desc"));
    QVERIFY(v.gotoClassId(1));  // Desc ''
    // Row 1 holds '' and row 0 holds NULL. The two are swapped, and each must reach the database
    // as its own kind.
    v.ds.setValue(desc, QVariant());
    v.ds.post();
    QVERIFY(v.gotoClassId(0));  // Desc NULL
    v.ds.setValue(desc, QString(""));
    v.ds.post();
    QCOMPARE(fx.scalar("select typeof(\"Desc\") from item where ClassID=1").toString(),
             QStringLiteral("null"));
    QCOMPARE(fx.scalar("select typeof(\"Desc\") from item where ClassID=0").toString(),
             QStringLiteral("text"));
    // The current row is now ClassID 0, holding the empty text, which is not NULL.
    QVERIFY(!v.ds.isNullAt(v.ds.recNo(), desc));
    QVERIFY(v.ds.value(desc).isValid());

    // An empty text in a number column clears it.
    v.ds.setValue(QStringLiteral("Shape"), QString(""));
    v.ds.post();
    QCOMPARE(fx.scalar("select typeof(Shape) from item where ClassID=0").toString(),
             QStringLiteral("null"));
}

void TestDataset::appendInsertsAndReadsTheRowBack()
{
    ItemDb fx;
    // a is NOT NULL, b has a default and c has neither, so a row posting only a must read back as
    // "42defN".
    fx.exec("create table t (a int not null, b text default 'def', c int)");
    GameDatabase db;
    db.open(fx.file);
    Dataset ds(QStringLiteral("t"));
    ds.setTable(&db, QStringLiteral("t"));
    ds.open();
    QSignalSpy inserted(&ds, &Dataset::rowInserted);

    // append adds the row to the view at once, in Insert state, and sends rowInserted once.
    ds.append();
    QCOMPARE(ds.state(), Dataset::State::Insert);
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(inserted.count(), 1);
    ds.setValue(QStringLiteral("a"), QStringLiteral("42"));
    ds.post();
    QCOMPARE(ds.state(), Dataset::State::Browse);
    QCOMPARE(fx.scalar("select a || b || ifnull(c, 'N') from t").toString(),
             QStringLiteral("42defN"));
    // The default the engine filled in shows without a re-open.
    QCOMPARE(ds.value(QStringLiteral("b")).toString(), QStringLiteral("def"));
    QCOMPARE(ds.table().rowId(ds.physicalRow(0)), fx.scalar("select rowid from t").toLongLong());

    // A row with nothing set is refused by the engine and stays in insert state.
    ds.append();
    // A new row with nothing set breaks NOT NULL. The engine's message is passed on, and the row
    // stays in Insert state until cancel removes it.
    QCOMPARE(errorOf([&] { ds.post(); }), QStringLiteral("NOT NULL constraint failed: t.a"));
    QCOMPARE(ds.state(), Dataset::State::Insert);
    ds.cancel();
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.recNo(), 0);
    QCOMPARE(fx.scalar("select count(*) from t").toInt(), 1);

    // Editing an empty view appends, as the grid expects.
    ds.deleteRow();
    QCOMPARE(ds.recordCount(), 0);
    ds.setValue(QStringLiteral("a"), 7);
    QCOMPARE(ds.state(), Dataset::State::Insert);
    ds.post();
    QCOMPARE(fx.scalar("select group_concat(a) from t").toString(), QStringLiteral("7"));
}

void TestDataset::refusedPostKeepsEditStateAndEnginesText()
{
    ItemDb fx;
    ItemView v(fx);
    QVERIFY(v.gotoClassId(1));
    // ClassID 0 already exists, so the post fails on the UNIQUE constraint. The check is done by
    // the engine, not by the view.
    v.ds.setValue(QStringLiteral("ClassID"), QStringLiteral("0"));
    v.ds.setValue(QStringLiteral("Name"), QStringLiteral("新名字"));
    QCOMPARE(errorOf([&] { v.ds.post(); }),
             QStringLiteral("UNIQUE constraint failed: item.ClassID"));
    QCOMPARE(v.ds.state(), Dataset::State::Edit);
    // Both edits remain in the buffer after the refusal, and the database row is untouched.
    QCOMPARE(v.ds.value(QStringLiteral("ClassID")), QVariant(qint64(0)));
    QCOMPARE(v.ds.value(QStringLiteral("Name")).toString(), QStringLiteral("新名字"));
    QCOMPARE(fx.scalar("select Name from item where ClassID=1").toString(),
             QStringLiteral("O'Hara"));

    // Fixing the value lets the same buffer through.
    v.ds.setValue(QStringLiteral("ClassID"), 11);
    v.ds.post();
    QCOMPARE(fx.scalar("select Name from item where ClassID=11").toString(),
             QStringLiteral("新名字"));

    v.ds.setValue(QStringLiteral("Name"), QStringLiteral("不要"));
    // cancel drops the unposted name and restores the last posted value.
    v.ds.cancel();
    QCOMPARE(v.ds.value(QStringLiteral("Name")).toString(), QStringLiteral("新名字"));
}

void TestDataset::movingWhileEditingPostsFirst()
{
    ItemDb fx;
    ItemView v(fx);
    v.ds.first();
    // setValue in Browse starts an edit, and next() posts it before moving.
    v.ds.setValue(QStringLiteral("Shape"), 3);
    v.ds.next();
    QCOMPARE(v.ds.state(), Dataset::State::Browse);
    QCOMPARE(v.ds.recNo(), 1);
    QCOMPARE(fx.scalar("select Shape from item where ClassID=0").toInt(), 3);

    // A refused post keeps the row where it is.
    v.ds.setValue(QStringLiteral("ClassID"), 3);
    QCOMPARE(errorOf([&] { v.ds.next(); }),
             QStringLiteral("UNIQUE constraint failed: item.ClassID"));
    QCOMPARE(v.ds.recNo(), 1);
    QCOMPARE(v.ds.state(), Dataset::State::Edit);
    // moveTo to another row posts first as well and fails the same way.
    QVERIFY(!errorOf([&] { v.ds.moveTo(3); }).isEmpty());
    QCOMPARE(v.ds.recNo(), 1);
    // Moving to the row being edited is no move.
    v.ds.moveTo(1);
    QCOMPARE(v.ds.state(), Dataset::State::Edit);
    v.ds.cancel();
}

void TestDataset::deleteRemovesTheRow()
{
    ItemDb fx;
    ItemView v(fx);
    QVERIFY(v.gotoClassId(1));
    QSignalSpy reset(&v.ds, &Dataset::rowsReset);
    // One rowsReset is sent. The row after the deleted one becomes current at the same position,
    // so recNo 1 is now ClassID 2.
    v.ds.deleteRow();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(v.ds.recordCount(), 3);
    QCOMPARE(v.ds.recNo(), 1);
    QCOMPARE(v.ds.value(QStringLiteral("ClassID")).toInt(), 2);
    QCOMPARE(fx.scalar("select group_concat(ClassID) from item").toString(),
             QStringLiteral("0,2,3"));

    // Deleting while editing drops the edit, deleting a new row just cancels it.
    v.ds.setValue(QStringLiteral("Name"), QStringLiteral("x"));
    v.ds.deleteRow();
    QCOMPARE(fx.scalar("select group_concat(ClassID) from item").toString(), QStringLiteral("0,3"));
    // The appended row never reached the database, so deleting it only cancels the insert: both
    // counts stay 2.
    v.ds.append();
    v.ds.deleteRow();
    QCOMPARE(v.ds.recordCount(), 2);
    QCOMPARE(fx.scalar("select count(*) from item").toInt(), 2);
}

void TestDataset::setValueRefusesWhatTheFieldCannotHold_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("stored");  // invalid: refused

    const QVariant refused;
    // Shape accepts 0–255, Weight -32768–32767 and Looks 0–65535, whether the input is text or a
    // number.
    QTest::newRow("tinyint max") << "Shape" << QVariant("255") << QVariant(qint64(255));
    QTest::newRow("tinyint over") << "Shape" << QVariant("256") << refused;
    QTest::newRow("tinyint negative") << "Shape" << QVariant(-1) << refused;
    QTest::newRow("smallint min") << "Weight" << QVariant("-32768") << QVariant(qint64(-32768));
    QTest::newRow("smallint over") << "Weight" << QVariant("32768") << refused;
    QTest::newRow("word max") << "Looks" << QVariant("65535") << QVariant(qint64(65535));
    QTest::newRow("word over") << "Looks" << QVariant(65536) << refused;
    // StdMode takes 32-bit values: 2147483647 fits and one more does not.
    QTest::newRow("int max") << "StdMode" << QVariant("2147483647") << QVariant(qint64(2147483647));
    QTest::newRow("int over") << "StdMode" << QVariant("2147483648") << refused;
    // Blanks around a number are trimmed before conversion.
    QTest::newRow("int blanks") << "StdMode" << QVariant(" 12 ") << QVariant(qint64(12));
    // A whole real such as 4.0 becomes an integer, while 5.5 is refused rather than rounded.
    QTest::newRow("int from whole real") << "StdMode" << QVariant(4.0) << QVariant(qint64(4));
    QTest::newRow("int from fraction") << "StdMode" << QVariant("5.5") << refused;
    QTest::newRow("int from word") << "StdMode" << QVariant("abc") << refused;
    // Crit takes the full qint64 range; one past its largest value is refused.
    QTest::newRow("bigint max") << "Crit" << QVariant("9223372036854775807")
                                << QVariant(qint64(9223372036854775807LL));
    QTest::newRow("bigint over") << "Crit" << QVariant("9223372036854775808") << refused;
    QTest::newRow("real") << "IncExp" << QVariant("1.25") << QVariant(1.25);
    QTest::newRow("real from word") << "IncExp" << QVariant("x1") << refused;
    // An integer put into a real column is stored as 3.0, and a number put into a text column as
    // "12".
    QTest::newRow("real from integer") << "IncExp" << QVariant(3) << QVariant(3.0);
    QTest::newRow("text from number") << "Name" << QVariant(12) << QVariant(QStringLiteral("12"));
}

void TestDataset::setValueRefusesWhatTheFieldCannotHold()
{
    QFETCH(QString, column);
    QFETCH(QVariant, input);
    QFETCH(QVariant, stored);
    ItemDb fx;
    ItemView v(fx);
    const QString error = errorOf([&] { v.ds.setValue(column, input); });
    if (!stored.isValid()) {
        // The error must name the column and the input as trimmed, for example "256" for Shape.
        QVERIFY2(error.contains(column) && error.contains(input.toString().trimmed()),
                 qPrintable(error));
        // A refused value leaves the dataset unmodified.
        QVERIFY(!v.ds.modified());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // An accepted value shows in the buffer at once, and the post stores the same value in row
    // ClassID 0, the current row after open.
    QCOMPARE(v.ds.value(column), stored);
    v.ds.post();
    QCOMPARE(fx.scalar(QStringLiteral("select \"%1\" from item where ClassID=0").arg(column)),
             stored);
}

void TestDataset::lockedPostKeepsTheBuffer()
{
    ItemDb fx;
    ItemView v(fx);
    // A short busy timeout makes the post fail quickly on the lock instead of waiting.
    v.db.setBusyTimeout(50);
    GameDatabase server;
    server.open(fx.file);
    // A second connection holds an exclusive lock, so the view's write is refused with "database
    // is locked".
    server.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    v.ds.setValue(QStringLiteral("Name"), QStringLiteral("锁"));
    QCOMPARE(errorOf([&] { v.ds.post(); }), QStringLiteral("database is locked"));
    // The refused post keeps Edit state and the buffer, so posting again after ROLLBACK writes
    // "锁".
    QCOMPARE(v.ds.state(), Dataset::State::Edit);
    server.exec(QStringLiteral("ROLLBACK"));
    v.ds.post();
    QCOMPARE(fx.scalar("select Name from item where ClassID=0").toString(), QStringLiteral("锁"));
}

void TestDataset::eofLoopsVisitAndDeleteEveryRow()
{
    ItemDb fx;
    ItemView v(fx);
    QStringList seen;
    v.ds.first();
    while (!v.ds.eof()) {
        seen << v.ds.text(0);
        v.ds.next();
    }
    QCOMPARE(seen.join(u','), QStringLiteral("0,1,2,3"));
    // last() already reports eof() while row 3 stays current, and prior() clears it again.
    v.ds.last();
    QVERIFY(v.ds.eof());
    QCOMPARE(v.ds.recNo(), 3);
    v.ds.prior();
    QCOMPARE(v.ds.recNo(), 2);
    QVERIFY(!v.ds.bof() && !v.ds.eof());

    // Delete the odd ones with the usual loop; the last row is among them.
    v.ds.first();
    // After deleteRow the following row becomes current, so next() is skipped there. Trace: keep
    // 0, delete 1, keep 2, delete 3. Deleting the last row must end with eof() true, or this loop
    // never ends.
    while (!v.ds.eof()) {
        if (v.ds.value(0).toInt() % 2)
            v.ds.deleteRow();
        else
            v.ds.next();
    }
    QCOMPARE(fx.scalar("select group_concat(ClassID) from item").toString(), QStringLiteral("0,2"));
}

void TestDataset::bookmarksFollowTheirRows()
{
    ItemDb fx;
    ItemView v(fx);
    QVERIFY(v.gotoClassId(2));
    const Dataset::Bookmark two = v.ds.bookmark();
    QVERIFY(v.gotoClassId(1));
    const Dataset::Bookmark one = v.ds.bookmark();
    QVERIFY(two != one);

    // ClassID 2 has StdMode 7, so the bookmark still finds it under this filter.
    v.ds.applyFilter(QStringLiteral("StdMode=7"));
    QVERIFY(v.ds.gotoBookmark(two));
    QCOMPARE(v.ds.value(0).toInt(), 2);
    v.ds.applyFilter(QStringLiteral("StdMode=5"));
    // Under StdMode=5 the row is hidden, so gotoBookmark fails, but the bookmark itself stays
    // valid.
    QVERIFY(!v.ds.gotoBookmark(two));  // filtered out, still valid
    QVERIFY(v.ds.bookmarkValid(two));
    v.ds.clearFilter();
    QVERIFY(v.ds.gotoBookmark(one));
    // Deleting the row invalidates only its own bookmark; two still finds ClassID 2.
    v.ds.deleteRow();
    QVERIFY(!v.ds.bookmarkValid(one));
    QVERIFY(!v.ds.gotoBookmark(one));
    QVERIFY(v.ds.gotoBookmark(two));
    QCOMPARE(v.ds.value(0).toInt(), 2);
}

void TestDataset::controlsDisabledSendOneReset()
{
    ItemDb fx;
    ItemView v(fx);
    QSignalSpy reset(&v.ds, &Dataset::rowsReset);
    QSignalSpy changed(&v.ds, &Dataset::rowChanged);
    QSignalSpy current(&v.ds, &Dataset::currentChanged);
    QSignalSpy state(&v.ds, &Dataset::stateChanged);

    v.ds.disableControls();
    // Disabling nests: two calls need two enableControls before signals resume.
    v.ds.disableControls();
    QVERIFY(v.ds.controlsDisabled());
    v.ds.first();
    while (!v.ds.eof()) {
        v.ds.setValue(QStringLiteral("Shape"), v.ds.recNo() + 10);
        v.ds.post();
        v.ds.next();
    }
    v.ds.applyFilter(QStringLiteral("Shape>=11"));
    v.ds.enableControls();
    // After the first enable the view is still disabled, so no signal of any kind has been sent.
    QCOMPARE(reset.count() + changed.count() + current.count() + state.count(), 0);
    v.ds.enableControls();
    QVERIFY(!v.ds.controlsDisabled());
    // The second enable sends one rowsReset in place of every change made while disabled; no
    // rowChanged is sent.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(changed.count(), 0);
    // Shape was set to recNo + 10, giving 10 to 13; the filter Shape>=11 keeps 3 of the 4 rows.
    QCOMPARE(v.ds.recordCount(), 3);
    QCOMPARE(fx.scalar("select group_concat(Shape) from item").toString(),
             QStringLiteral("10,11,12,13"));

    // Nothing changed while disabled: nothing sent.
    v.ds.disableControls();
    // Nothing changed between disable and enable, so no reset is sent; the extra enable is
    // ignored.
    v.ds.enableControls();
    v.ds.enableControls();  // one too many is harmless
    QCOMPARE(reset.count(), 1);
}

void TestDataset::refreshKeepsCurrentRowAndBookmarks()
{
    ItemDb fx;
    ItemView v(fx);
    v.ds.setColumnTitle(3, QStringLiteral("名称"));
    v.ds.applyFilter(QStringLiteral("StdMode=7"));
    QVERIFY(v.gotoClassId(2));
    const Dataset::Bookmark b = v.ds.bookmark();
    // Another client adds a matching row (-5), deletes ClassID 1 and renames ClassID 2.
    fx.exec("insert into item (ClassID, Name, StdMode) values (-5, 'new', 7); delete from item "
            "where ClassID=1;"
            "update item set Name='changed' where ClassID=2");
    v.ds.refresh();
    // The filter is reapplied on refresh: ClassID -5 and 2 pass it.
    QCOMPARE(v.ds.recordCount(), 2);  // the filter still applies
    QCOMPARE(v.ds.value(0).toInt(), 2);
    QCOMPARE(v.ds.value(QStringLiteral("Name")).toString(), QStringLiteral("changed"));
    // The current row, its bookmark and the column title all survive the refresh, while the new
    // name is read.
    QCOMPARE(v.ds.bookmark(), b);
    QCOMPARE(v.ds.column(3).displayLabel(), QStringLiteral("名称"));
}

void TestDataset::queryViewIsReadOnly()
{
    ItemDb fx;
    GameDatabase db;
    db.open(fx.file);
    Dataset ds(QStringLiteral("MemQuery"));
    // A query naming its own columns cannot be written: setValue and deleteRow raise errors and
    // the state stays Browse.
    ds.setQuery(&db, QStringLiteral("select SkillID,SkillName from skill"));
    ds.open();
    QCOMPARE(ds.columnCount(), 2);
    QCOMPARE(ds.recordCount(), 2);
    QVERIFY(!ds.canModify());
    QVERIFY(!errorOf([&] { ds.setValue(1, QStringLiteral("x")); }).isEmpty());
    QVERIFY(!errorOf([&] { ds.deleteRow(); }).isEmpty());
    QCOMPARE(ds.state(), Dataset::State::Browse);

    // "select * from <table>" is the whole table, writable.
    Dataset whole(QStringLiteral("UniQuery1"));
    // "select * from skill" is treated as the skill table itself: writable, with that table name.
    whole.setQuery(&db, QStringLiteral("select * from skill"));
    whole.open();
    QVERIFY(whole.canModify());
    QCOMPARE(whole.tableName(), QStringLiteral("skill"));
}

void TestDataset::memoryDatasetKeepsRowsOnly()
{
    Dataset ds(QStringLiteral("kbmMemTable2"));
    DatasetColumn id;
    id.name = QStringLiteral("SkillID");
    // The declared int makes SkillID a number column, so the text "x" is refused below; SkillName,
    // with no declared type, is Text.
    id.declaredType = QStringLiteral("int");
    DatasetColumn name;
    name.name = QStringLiteral("SkillName");
    ds.setMemoryColumns({id, name});
    ds.open();
    QVERIFY(ds.isMemory());
    QVERIFY(ds.canModify());
    for (int i = 1; i <= 3; ++i) {
        ds.append();
        ds.setValue(0, i);
        ds.setValue(1, QStringLiteral("技能%1").arg(i));
        ds.post();
    }
    QCOMPARE(ds.recordCount(), 3);
    // The filter applies to memory rows as well, hiding SkillID 1.
    ds.applyFilter(QStringLiteral("SkillID>=2"));
    QCOMPARE(ds.recordCount(), 2);
    ds.first();
    // The first visible row is SkillID 2. Deleting it leaves 3 visible, and clearing the filter
    // shows 1 and 3.
    ds.deleteRow();
    QCOMPARE(ds.recordCount(), 1);
    QCOMPARE(ds.value(1).toString(), QStringLiteral("技能3"));
    ds.clearFilter();
    QCOMPARE(ds.recordCount(), 2);
    QVERIFY(!errorOf([&] { ds.setValue(0, QStringLiteral("x")); }).isEmpty());
    ds.close();
    // close drops the rows; the next open keeps the columns and starts with none.
    ds.open();  // a fresh open starts empty with the same columns
    QCOMPARE(ds.recordCount(), 0);
    QCOMPARE(ds.columnCount(), 2);
}

namespace {

// An in-memory view with one column of each field type.
void makeTypedMemoryTable(Dataset &ds)
{
    QVector<DatasetColumn> cols;
    for (const char *declared : {"tinyint", "smallint", "int", "bigint", "real", "text"}) {
        DatasetColumn col;
        col.name = QString::fromLatin1(declared);
        // Each column is named after its declared type, so a test picks a column by its type name,
        // such as "tinyint".
        col.declaredType = col.name;
        cols << col;
    }
    ds.setMemoryColumns(cols);
    ds.open();
}

}  // namespace

void TestDataset::appendRowStoresWhatSetValueAndPostStore_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("how");  // text, integer or value
    QTest::addColumn<QVariant>("input");

    // 255 fits tinyint while 256 and -1 do not. Both ways of appending must refuse the same values
    // with the same message.
    QTest::newRow("tinyint integer") << "tinyint"
                                     << "integer" << QVariant(qint64(255));
    QTest::newRow("tinyint integer over") << "tinyint"
                                          << "integer" << QVariant(qint64(256));
    QTest::newRow("tinyint integer negative") << "tinyint"
                                              << "integer" << QVariant(qint64(-1));
    QTest::newRow("tinyint text") << "tinyint"
                                  << "text" << QVariant(QStringLiteral(" 7 "));
    QTest::newRow("tinyint empty text") << "tinyint"
                                        << "text" << QVariant(QStringLiteral(""));
    QTest::newRow("tinyint word") << "tinyint"
                                  << "text" << QVariant(QStringLiteral("abc"));
    // "-4.0" is a whole real given as text, for a smallint column.
    QTest::newRow("smallint whole real") << "smallint"
                                         << "text" << QVariant(QStringLiteral("-4.0"));
    // 2147483648 is one past the int range.
    QTest::newRow("int integer over") << "int"
                                      << "integer" << QVariant(qint64(2147483648LL));
    QTest::newRow("int null") << "int"
                              << "value" << QVariant();
    QTest::newRow("bigint integer") << "bigint"
                                    << "integer" << QVariant(qint64(-9223372036854775807LL));
    QTest::newRow("real integer") << "real"
                                  << "integer" << QVariant(qint64(3));
    QTest::newRow("real text") << "real"
                               << "text" << QVariant(QStringLiteral("1.25"));
    QTest::newRow("text text") << "text"
                               << "text" << QVariant(QStringLiteral("名称 "));
    QTest::newRow("text empty") << "text"
                                << "text" << QVariant(QStringLiteral(""));
    QTest::newRow("text integer") << "text"
                                  << "integer" << QVariant(qint64(12));
    // A real given as a value to a text column.
    QTest::newRow("text real") << "text"
                               << "value" << QVariant(0.5);
}

void TestDataset::appendRowStoresWhatSetValueAndPostStore()
{
    QFETCH(QString, column);
    QFETCH(QString, how);
    QFETCH(QVariant, input);
    Dataset plain(QStringLiteral("plain"));
    Dataset bulk(QStringLiteral("bulk"));
    // Two identical memory tables: plain is filled with append, setValue and post, bulk with a
    // DatasetRow and appendRow.
    makeTypedMemoryTable(plain);
    makeTypedMemoryTable(bulk);
    const int c = plain.columnIndex(column);
    // A row before, so that a refused row shows it leaves the rows as they were.
    for (Dataset *ds : {&plain, &bulk}) {
        ds->append();
        ds->setValue(c, 1);
        ds->post();
    }

    QString plainError = errorOf([&] {
        plain.append();
        plain.setValue(c, input);
        plain.post();
    });
    // A refused plain insert is cancelled so that both tables end in Browse with the same rows.
    if (!plainError.isEmpty())
        plain.cancel();
    // The DatasetRow is built for bulk's columns. how chooses setText, setInteger or setValue to
    // fill it.
    DatasetRow row(bulk);
    const QString text = input.toString();
    const QString bulkError = errorOf([&] {
        if (how == QLatin1String("text"))
            row.setText(c, text);
        else if (how == QLatin1String("integer"))
            row.setInteger(c, input.toLongLong());
        else
            row.setValue(c, input);
        bulk.appendRow(row);
    });
    // Both ways must fail with the same text, or both succeed.
    QCOMPARE(bulkError, plainError);
    QCOMPARE(bulk.recordCount(), plain.recordCount());
    QCOMPARE(bulk.recNo(), plain.recNo());
    QCOMPARE(bulk.state(), Dataset::State::Browse);
    // Every cell is compared three ways: whether it is NULL, its value and its display text.
    for (int r = 0; r < plain.recordCount(); ++r) {
        for (int k = 0; k < plain.columnCount(); ++k) {
            QCOMPARE(bulk.isNullAt(r, k), plain.isNullAt(r, k));
            QCOMPARE(bulk.valueAt(r, k), plain.valueAt(r, k));
            QCOMPARE(bulk.textAt(r, k), plain.textAt(r, k));
        }
    }
}

// Runs every TestDataset slot and returns QTest::qExec's result.
int runDatasetTests(int argc, char **argv)
{
    TestDataset t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dataset.moc"
