// The record navigator: enabling rules, the order of its events, the delete
// question, hints, pictures, the layout rule, keyboard and repeat.
#include "RzDBNavEx.h"
#include "dataset.h"
#include "fixture.h"
#include "gamedatabase.h"
#include "guard.h"
#include "messages.h"
#include "sampletree.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// The tests use in-memory views built by fill, except where a real database file is needed for a
// read-only query or for a refused post.
class TestNavigator : public QObject {
    Q_OBJECT
private slots:
    void enabling_data();
    void enabling();
    void enablingFollowsTheView();
    void eventOrder_data();
    void eventOrder();
    void declinedDeleteRaisesOnlyOnClick();
    void actionErrorEndsTheClick();
    void hints_data();
    void hints();
    void pictures();
    void layout_data();
    void layout();
    void layoutSpreadsTheRemainderEvenly();
    void hiddenButtonsLeaveTheRow();
    void keyboard();
    void pressFocusesTheButton();
    void priorAndNextRepeatWhileHeld();
};

namespace {

// Every column is declared as an int with FieldType::Int32.
QVector<DatasetColumn> intColumns(const QStringList &names)
{
    QVector<DatasetColumn> cols;
    for (const QString &n : names) {
        DatasetColumn c;
        c.name = n;
        c.declaredType = QStringLiteral("int");
        c.type = FieldType::Int32;
        cols.append(c);
    }
    return cols;
}

// An open in-memory view with rows 1..n in its one column.
void fill(Dataset &ds, int n)
{
    // The view has a single ClassID column and holds rows 1..n, each one appended and posted in
    // turn.
    ds.setMemoryColumns(intColumns({QStringLiteral("ClassID")}));
    ds.open();
    for (int i = 1; i <= n; ++i) {
        ds.append();
        ds.setValue(0, i);
        ds.post();
    }
    // The cursor is left on the first row, which the "first" masks and the key test starting at
    // recNo 0 rely on.
    ds.first();
}

// "1" for each enabled button, in ordinal order.
QString enabledMask(const TRzDBNavigatorEx &nav)
{
    // One character per button, so the string can be compared with the masks in enabling_data
    // column by column.
    QString s;
    for (int n = 0; n < RzNavigatorButtonCount; ++n)
        s += nav.button(TRzNavigatorButton(n))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// The names are indexed by button ordinal and give eventOrder its row names, so their order
// follows the button order.
const char *const kNames[] = {"First",  "Prior", "Next", "Last",   "Insert",
                              "Delete", "Edit",  "Post", "Cancel", "Refresh"};

}  // namespace

// Columns: First Prior Next Last Insert Delete Edit Post Cancel Refresh.
void TestNavigator::enabling_data()
{
    // The where column picks the view's state: first, middle and last rows, editing, a read-only
    // query, an unopened view, or a disabled bar.
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("where");  // first, middle, last, edit, readonly, inactive, disabled
    QTest::addColumn<QString>("mask");
    // nesNoBrowseOnEdit differs from nesTraditional only while editing, as the three no-browse
    // rows show.
    const int trad = nesTraditional, nobrowse = nesNoBrowseOnEdit;
    // An unopened view disables every button.
    QTest::newRow("inactive view") << trad << 0 << "inactive"
                                   << "0000000000";
    QTest::newRow("navigator disabled") << trad << 3 << "disabled"
                                        << "0000000000";
    // Reading "0000101001" by column, an empty view enables only Insert, Edit and Refresh.
    QTest::newRow("empty view") << trad << 0 << "first"
                                << "0000101001";
    // At the first row, First and Prior are off, Post and Cancel are off because nothing is being
    // edited, and Refresh stays on.
    QTest::newRow("at the first row") << trad << 3 << "first"
                                      << "0011111001";
    QTest::newRow("in the middle") << trad << 3 << "middle"
                                   << "1111111001";
    QTest::newRow("at the last row") << trad << 3 << "last"
                                     << "1100111001";
    // While editing, Edit is off and Post and Cancel turn on; the traditional style keeps all four
    // browse buttons on.
    QTest::newRow("editing keeps browsing") << trad << 3 << "edit"
                                            << "1111110111";
    // The query view, on its second row, allows browsing only: no Insert, Delete, Edit, Post,
    // Cancel or Refresh.
    QTest::newRow("read-only view browses only") << trad << 3 << "readonly"
                                                 << "1111000000";
    QTest::newRow("no-browse style, not editing") << nobrowse << 3 << "middle"
                                                  << "1111111001";
    QTest::newRow("no-browse style at the first row") << nobrowse << 3 << "first"
                                                      << "0011111001";
    // The no-browse style turns off browsing, Insert, Delete and Edit while a row is being edited.
    QTest::newRow("no-browse style while editing") << nobrowse << 3 << "edit"
                                                   << "0000000111";
}

void TestNavigator::enabling()
{
    QFETCH(int, style);
    QFETCH(int, rows);
    QFETCH(QString, where);
    QFETCH(QString, mask);

    ServerTree tree = ServerTree::empty();
    GameDatabase db;
    Dataset ds(QStringLiteral("view"));
    // The read-only case needs a database file and a query, because the in-memory fill is
    // editable.
    if (where == QLatin1String("readonly")) {
        SampleTree::createDatabase(tree.database());
        db.open(tree.database());
        for (int i = 0; i < rows; ++i)
            db.execute(QStringLiteral("insert into item(ClassID, Name) values(?, 'x')"), {i});
        ds.setQuery(&db, QStringLiteral("select ClassID, Name from item"));
        ds.open();
        // Moving to the second row puts the cursor in the middle of the rows, so all four browse
        // buttons are on.
        ds.next();
    } else if (where != QLatin1String("inactive")) {
        fill(ds, rows);
    }
    TRzDBNavigatorEx nav;
    nav.setEnablementStyle(TRzNavigatorEnablementStyle(style));
    nav.setDataSource(&ds);
    // With 3 rows, next from the first row reaches the middle row, so both directions are on.
    if (where == QLatin1String("middle") || where == QLatin1String("edit"))
        ds.next();
    if (where == QLatin1String("last"))
        ds.last();
    if (where == QLatin1String("edit"))
        ds.edit();
    if (where == QLatin1String("disabled"))
        nav.setEnabled(false);
    QCOMPARE(enabledMask(nav), mask);
}

// The bar is never told to refresh: each state change of the view has to reach it by itself.
void TestNavigator::enablingFollowsTheView()
{
    Dataset ds(QStringLiteral("view"));
    TRzDBNavigatorEx nav;
    // The view is not open yet, so nothing is enabled.
    nav.setDataSource(&ds);
    QCOMPARE(enabledMask(nav), QStringLiteral("0000000000"));
    fill(ds, 2);
    // Two rows, cursor on the first.
    QCOMPARE(enabledMask(nav), QStringLiteral("0011111001"));
    ds.last();
    QCOMPARE(enabledMask(nav), QStringLiteral("1100111001"));
    ds.edit();
    // Editing at the last row: Edit turns off and Post and Cancel turn on.
    QCOMPARE(enabledMask(nav), QStringLiteral("1100110111"));
    ds.cancel();
    // Disabling the bar overrides the view's state, and re-enabling brings the mask for the last
    // row back.
    nav.setEnabled(false);
    QCOMPARE(enabledMask(nav), QStringLiteral("0000000000"));
    nav.setEnabled(true);
    QCOMPARE(enabledMask(nav), QStringLiteral("1100111001"));
    // Closing the view turns every button off.
    ds.close();
    QCOMPARE(enabledMask(nav), QStringLiteral("0000000000"));
    {
        // other is destroyed at the end of this block while the bar still points at it.
        Dataset other(QStringLiteral("gone"));
        fill(other, 1);
        nav.setDataSource(&other);
        QCOMPARE(enabledMask(nav), QStringLiteral("0011111001"));
    }
    // The view it showed is gone: the bar forgets it instead of touching it.
    QCOMPARE(nav.DataSource(), nullptr);
    QCOMPARE(enabledMask(nav), QStringLiteral("0000000000"));
}

void TestNavigator::eventOrder_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("saveDate");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("questions");
    // B BeforeAction, S AfterSaveDBDate, A AfterAction, R the view re-read, C OnClick.
    for (int n = 0; n < RzNavigatorButtonCount; ++n) {
        // Only Refresh re-reads the view, which shows up as R between A and C.
        const bool refresh = n == nbRefresh;
        // Each button is clicked on an open view with SaveDate and delete confirmation on; only
        // Delete asks a question.
        QTest::addRow("%s", kNames[n])
            << n << true << true << true << (refresh ? "B S A R C" : "B S A C")
            << (n == nbDelete ? 1 : 0);
    }
    // With confirmation off, Delete runs the same events without asking.
    QTest::newRow("Delete without confirmation")
        << int(nbDelete) << true << true << false << "B S A C" << 0;
    // With SaveDate off, AfterSaveDBDate (S) is skipped.
    QTest::newRow("SaveDate off") << int(nbNext) << true << false << true << "B A C" << 0;
    QTest::newRow("SaveDate off, Refresh")
        << int(nbRefresh) << true << false << true << "B A R C" << 0;
    // On an unopened view, only OnClick runs, and Delete asks nothing.
    QTest::newRow("inactive view") << int(nbNext) << false << true << true << "C" << 0;
    QTest::newRow("inactive view, Delete") << int(nbDelete) << false << true << true << "C" << 0;
}

void TestNavigator::eventOrder()
{
    QFETCH(int, button);
    QFETCH(bool, active);
    QFETCH(bool, saveDate);
    QFETCH(bool, confirm);
    QFETCH(QString, events);
    QFETCH(int, questions);

    // The message boxes are scripted and recorded in shown; no dialog opens. The Delete rows
    // expect B S A C after the question, so the scripted answer lets the click go on.
    ScopedScriptedMessages messages;
    Dataset ds(QStringLiteral("view"));
    if (active) {
        fill(ds, 3);
        ds.next();
        // Post and Cancel are only enabled while editing, so the view is put in Edit for them.
        if (button == nbPost || button == nbCancel)
            ds.edit();
    }
    TRzDBNavigatorEx nav;
    nav.setDataSource(&ds);
    nav.setSaveDate(saveDate);
    nav.setConfirmDelete(confirm);
    QStringList log;
    const auto b = TRzNavigatorButton(button);
    // Each handler checks that it gets the bar and the clicked button, then logs its letter.
    nav.setBeforeAction([&](TRzDBNavigatorEx *sender, TRzNavigatorButton x) {
        QCOMPARE(sender, &nav);
        QCOMPARE(x, b);
        log << QStringLiteral("B");
    });
    nav.setAfterSaveDBDate([&](TRzNavigatorButton x) {
        QCOMPARE(x, b);
        log << QStringLiteral("S");
    });
    nav.setAfterAction([&](TRzNavigatorButton x) {
        QCOMPARE(x, b);
        log << QStringLiteral("A");
    });
    nav.setOnClick([&](TRzDBNavigatorEx *sender, TRzNavigatorButton x) {
        QCOMPARE(sender, &nav);
        QCOMPARE(x, b);
        log << QStringLiteral("C");
    });
    // A call here would log "never", which no expected sequence contains, so a click must not call
    // this handler.
    nav.setButtonEnabled([&](TRzNavigatorButton) { log << QStringLiteral("never"); });
    // rowsReset is logged as R; a re-read of the view is seen through this signal.
    connect(&ds, &Dataset::rowsReset, this, [&] { log << QStringLiteral("R"); });

    // BtnClick runs the click sequence directly, even for buttons the view leaves disabled, as the
    // unopened-view rows show.
    nav.BtnClick(b);
    // The letters must match the expected order exactly, space-separated.
    QCOMPARE(log.join(QLatin1Char(' ')), events);
    // Only Delete with confirmation on, on an open view, shows one question.
    QCOMPARE(messages.shown.size(), questions);
    // The bar itself neither inserts nor deletes.
    if (active)
        QCOMPARE(ds.recordCount(), 3);
}

// The deletion is done in AfterSaveDBDate, so the row count shows whether the click got past the
// question.
void TestNavigator::declinedDeleteRaisesOnlyOnClick()
{
    ScopedScriptedMessages messages;
    Dataset ds(QStringLiteral("view"));
    fill(ds, 3);
    TRzDBNavigatorEx nav;
    nav.setDataSource(&ds);
    nav.setSaveDate(true);
    QStringList log;
    // Logs the events of each click, as in eventOrder.
    nav.setBeforeAction([&](TRzDBNavigatorEx *, TRzNavigatorButton) { log << "B"; });
    nav.setAfterSaveDBDate([&](TRzNavigatorButton) {
        log << "S";
        // The handler deletes the row, because the bar itself neither inserts nor deletes.
        ds.deleteRow();
    });
    nav.setAfterAction([&](TRzNavigatorButton) { log << "A"; });
    nav.setOnClick([&](TRzDBNavigatorEx *, TRzNavigatorButton) { log << "C"; });

    // Declining the question skips S and A but still runs BeforeAction and OnClick, and no row is
    // deleted.
    messages.setNextAnswer(Messages::No);
    QTest::mouseClick(nav.button(nbDelete), Qt::LeftButton);
    QCOMPARE(log, QStringList({"B", "C"}));
    QCOMPARE(ds.recordCount(), 3);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].kind, QStringLiteral("question"));
    // The title and text are compared exactly, including the leading space, the CR-LF and the
    // trailing space.
    QCOMPARE(messages.shown[0].title, QStringLiteral(" 删除数据"));
    QCOMPARE(messages.shown[0].text,
             QStringLiteral("批量删除需整行选择，否则仅删除单行数据\r\n是否继续删除选中的数据? "));

    log.clear();
    // Accepting runs the full sequence, and the handler removes one of the three rows.
    messages.setNextAnswer(Messages::Yes);
    QTest::mouseClick(nav.button(nbDelete), Qt::LeftButton);
    QCOMPARE(log, QStringList({"B", "S", "A", "C"}));
    QCOMPARE(ds.recordCount(), 2);
}

void TestNavigator::actionErrorEndsTheClick()
{
    // A post the view refuses ends the click at the action; the guard of the
    // button reports it and the later events do not run.
    ServerTree tree = ServerTree::empty();
    SampleTree::createDatabase(tree.database());
    GameDatabase db;
    db.open(tree.database());
    db.execute(QStringLiteral("insert into item(ClassID, Name) values(1, 'a'), (2, 'b')"));
    Dataset ds(QStringLiteral("UniStdItems"));
    ds.setTable(&db, QStringLiteral("item"));
    ds.open();
    // The first row takes ClassID 2, so the view is in Edit with a value the UNIQUE constraint
    // refuses.
    ds.setValue(QStringLiteral("ClassID"), 2);  // taken by the second row

    TRzDBNavigatorEx nav;
    nav.setDataSource(&ds);
    nav.setSaveDate(true);
    QStringList log;
    nav.setAfterSaveDBDate([&](TRzNavigatorButton) { log << "S"; });
    nav.setOnClick([&](TRzDBNavigatorEx *, TRzNavigatorButton) { log << "C"; });
    ErrorHook::clearLast();
    // A real mouse click goes through the button's guard, unlike BtnClick.
    QTest::mouseClick(nav.button(nbPost), Qt::LeftButton);
    // Neither AfterSaveDBDate nor OnClick ran after the refused post.
    QVERIFY(log.isEmpty());
    QVERIFY2(ErrorHook::last().contains(QStringLiteral("UNIQUE")), qPrintable(ErrorHook::last()));
    // The refused row stays in Edit.
    QCOMPARE(ds.state(), Dataset::State::Edit);
}

// Each row gives the list passed to setHints, the ten tooltips expected, and what Hints() should
// return afterward.
void TestNavigator::hints_data()
{
    QTest::addColumn<QStringList>("hints");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("stored");
    // defaultHints supplies the built-in tooltips; the empty-line row shows that Next's is "Go to
    // Next record".
    const QStringList defs = TRzDBNavigatorEx::defaultHints();
    const QStringList chinese {"首行", "上一行", "下一行", "尾行", "插入/增加",
                               "删除", "修改",   "保存",   "取消", "刷新"};
    // No hints: the built-in tooltips show and nothing is stored.
    QTest::newRow("none") << QStringList() << defs << QStringList();
    QTest::newRow("the window's ten") << chinese << chinese << chinese;
    // An empty third line leaves Next with its built-in tooltip, while the stored list keeps the
    // empty line.
    QStringList gap = chinese;
    gap[2] = QString();
    QStringList gapShown = chinese;
    gapShown[2] = QStringLiteral("Go to Next record");
    // This row shows the stored list is kept as given, not filled in with the built-in hint.
    QTest::newRow("an empty line keeps the built-in hint") << gap << gapShown << gap;
    QStringList longer = chinese;
    longer << "十一"
           << "十二";
    // Lines beyond the tenth are stored but do not reach any button.
    QTest::newRow("only the first ten lines count") << longer << chinese << longer;
    QStringList shorter {"甲", "乙"};
    QStringList shorterShown = defs;
    shorterShown[0] = "甲";
    shorterShown[1] = "乙";
    QTest::newRow("a short list") << shorter << shorterShown << shorter;
    // A list equal to the built-in one is stored as empty.
    QTest::newRow("the built-in list is not stored") << defs << defs << QStringList();
}

void TestNavigator::hints()
{
    QFETCH(QStringList, hints);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, stored);
    TRzDBNavigatorEx nav;
    // A first list is set before the row's list, so each row also shows that a later setHints
    // replaces the earlier hints instead of merging with them.
    nav.setHints(QStringList {"x", "y"});
    nav.setHints(hints);
    for (int n = 0; n < RzNavigatorButtonCount; ++n)
        QCOMPARE(nav.button(TRzNavigatorButton(n))->toolTip(), shown[n]);
    // Hints() returns the stored list, which may differ from the tooltips shown.
    QCOMPARE(nav.Hints(), stored);
}

// Slot 2 * n holds button n's enabled picture and slot 2 * n + 1 its disabled one; every built-in
// picture has to be present and unique.
void TestNavigator::pictures()
{
    QList<QImage> seen;
    // The loop checks each built-in slot by comparing its image with every earlier one.
    for (int slot = 0; slot < TRzDBNavigatorExImageIndexes::Count; ++slot) {
        const QImage img = TRzDBNavigatorEx::builtInImage(slot).toImage();
        QVERIFY(!img.isNull());
        QVERIFY2(!seen.contains(img),
                 qPrintable(QStringLiteral("picture %1 repeats another").arg(slot)));
        seen << img;
    }
    TRzDBNavigatorEx nav;
    auto iconImage = [&](TRzNavigatorButton b, QIcon::Mode mode) {
        return nav.button(b)->icon().pixmap(QSize(16, 16), 1.0, mode).toImage();
    };
    QCOMPARE(iconImage(nbInsert, QIcon::Normal), seen[2 * nbInsert]);
    QCOMPARE(iconImage(nbInsert, QIcon::Disabled), seen[2 * nbInsert + 1]);

    // An external list is used for the buttons whose enabled index is set.
    auto *list = new TRzImageList;
    // Two plain colors make the external pictures easy to tell from the built-in ones.
    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    list->setImages({red, blue});
    nav.setImages(list);
    // Setting a list alone changes nothing: no button has an index into it yet.
    QCOMPARE(iconImage(nbInsert, QIcon::Normal), seen[2 * nbInsert]);
    // Insert's enabled slot now uses image 0 of the list, and its disabled slot image 1.
    nav.setImageIndex(2 * nbInsert, 0);
    nav.setImageIndex(2 * nbInsert + 1, 1);
    // The normal icon now shows image 0 (red) and the disabled icon image 1 (blue).
    QCOMPARE(iconImage(nbInsert, QIcon::Normal), red.toImage());
    QCOMPARE(iconImage(nbInsert, QIcon::Disabled), blue.toImage());
    // Swapping the list's images updates the icon without setting the index again.
    list->setImages({blue, red});
    QCOMPARE(iconImage(nbInsert, QIcon::Normal), blue.toImage());
    // The list is deleted while the bar still refers to it.
    delete list;
    // The bar drops its reference to the deleted list.
    QCOMPARE(nav.Images(), nullptr);
    nav.setImageIndex(2 * nbDelete, 0);  // re-applies: the list is gone, built-in pictures show
    QCOMPARE(iconImage(nbDelete, QIcon::Normal), seen[2 * nbDelete]);
}

// Each row gives the requested size, the visible-button bits, the aligned flag and the expected
// layout.
void TestNavigator::layout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("visible");
    QTest::addColumn<bool>("aligned");
    QTest::addColumn<int>("buttonWidth");
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<QList<int>>("lefts");  // of the visible buttons
    // 241 / 10 gives buttons 24 pixels wide; unaligned, the panel shrinks to 10 * 24 = 240.
    QTest::newRow("as created") << 241 << 25 << 0x3FF << false << 24 << 240 << 25
                                << QList<int> {0, 24, 48, 72, 96, 120, 144, 168, 192, 216};
    // Aligned, the panel keeps 241 and one button gets the extra pixel: the lefts jump from 120 to
    // 145, so the button at 120 is 25 wide.
    QTest::newRow("aligned keeps one extra pixel")
        << 241 << 25 << 0x3FF << true << 24 << 241 << 25
        << QList<int> {0, 24, 48, 72, 96, 120, 145, 169, 193, 217};
    // Width 100 and height 10 grow to buttons 20 wide and a panel 18 high, so the panel becomes
    // 200 wide.
    QTest::newRow("too narrow and too low")
        << 100 << 10 << 0x3FF << false << 20 << 200 << 18
        << QList<int> {0, 20, 40, 60, 80, 100, 120, 140, 160, 180};
    // Bits 1, 4 and 128 are buttons 0, 2 and 7. 100 / 3 gives 33 per button, so the panel is 99
    // wide.
    QTest::newRow("three buttons")
        << 100 << 25 << (1 | 4 | 128) << false << 33 << 99 << 25 << QList<int> {0, 33, 66};
    // With no buttons visible, the width is divided by one: a single 50-pixel button width, and no
    // lefts.
    QTest::newRow("none visible counts as one")
        << 50 << 25 << 0 << false << 50 << 50 << 25 << QList<int> {};
}

void TestNavigator::layout()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, visible);
    QFETCH(bool, aligned);
    QFETCH(int, buttonWidth);
    QFETCH(int, panelWidth);
    QFETCH(int, panelHeight);
    QFETCH(QList<int>, lefts);
    // computeLayout is static, so the rule can be checked without a widget.
    const auto l =
        TRzDBNavigatorEx::computeLayout(width, height, TRzNavigatorButtons(visible), aligned);
    QCOMPARE(l.buttonWidth, buttonWidth);
    QCOMPARE(l.width, panelWidth);
    QCOMPARE(l.height, panelHeight);
    QList<int> got;
    for (int n = 0; n < RzNavigatorButtonCount; ++n) {
        // Bit n of visible is button n; a visible button spans the panel's full height.
        if (visible & (1 << n)) {
            got << l.rects[n].left();
            QCOMPARE(l.rects[n].height(), panelHeight);
        } else {
            // A hidden button is placed one pixel past the right edge, out of sight.
            QCOMPARE(l.rects[n].left(), panelWidth + 1);  // just beyond the right edge
        }
    }
    QCOMPARE(got, lefts);

    // The widget itself follows the same rule when it is not in a layout.
    if (aligned)
        return;
    // Here the bar is on its own, not in a layout, and the aligned rows are skipped.
    TRzDBNavigatorEx nav;
    nav.setVisibleButtons(TRzNavigatorButtons(visible));
    nav.show();
    // resize is asked for the requested size, and the bar adjusts it to the computed width.
    nav.resize(width, height);
    // The width settles after event processing, so the comparison is retried until it matches.
    QTRY_COMPARE(nav.width(), panelWidth);
    QCOMPARE(nav.ButtonWidth(), buttonWidth);
}

// For every width from 200 to 260, the ten aligned buttons must fill the bar exactly.
void TestNavigator::layoutSpreadsTheRemainderEvenly()
{
    for (int width = 200; width <= 260; ++width) {
        // All ten buttons are visible and aligned, at height 25.
        const auto l = TRzDBNavigatorEx::computeLayout(width, 25, RzAllNavigatorButtons, true);
        int x = 0;
        int wider = 0;
        for (const QRect &r : l.rects) {
            QCOMPARE(r.left(), x);
            // Each button is the base width or one pixel wider.
            QVERIFY(r.width() == l.buttonWidth || r.width() == l.buttonWidth + 1);
            wider += r.width() > l.buttonWidth;
            x += r.width();
        }
        // The buttons sit edge to edge from 0 and their widths add up to exactly the requested
        // width.
        QCOMPARE(x, width);
        // width % 10 buttons get one extra pixel: at 247, 7 buttons of 25 and 3 of 24 add up to
        // 175 + 72 = 247.
        QCOMPARE(wider, width % 10);
    }
    // Placed in a layout, the bar keeps the width it is given.
    QWidget host;
    // Zero margins give the bar the host's full width.
    auto *row = new QHBoxLayout(&host);
    row->setContentsMargins(0, 0, 0, 0);
    auto *nav = new TRzDBNavigatorEx(&host);
    // Expanding horizontally, the bar is sized by the layout instead of by its own rule.
    nav->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(nav);
    host.resize(245, 30);
    host.show();
    // At 245, the bar keeps the full width rather than shrinking to 10 * 24 = 240.
    QTRY_COMPARE(nav->width(), 245);
    // QRect::right is left + width - 1, so 244 means Refresh reaches the last pixel.
    QCOMPARE(nav->button(nbRefresh)->geometry().right(), 244);
}

void TestNavigator::hiddenButtonsLeaveTheRow()
{
    TRzDBNavigatorEx nav;
    // Only First, Last and Post are visible.
    nav.setVisibleButtons(navButtonBit(nbFirst) | navButtonBit(nbLast) | navButtonBit(nbPost));
    nav.show();
    for (int n = 0; n < RzNavigatorButtonCount; ++n) {
        auto *b = nav.button(TRzNavigatorButton(n));
        const bool shown = n == nbFirst || n == nbLast || n == nbPost;
        QCOMPARE(b->isVisible(), shown);
        if (!shown)
            QVERIFY(b->geometry().left() > nav.width());
    }
    // The bar is exactly as wide as its three visible buttons.
    QCOMPARE(nav.width(), 3 * nav.ButtonWidth());
}

void TestNavigator::keyboard()
{
    Dataset ds(QStringLiteral("view"));
    fill(ds, 5);
    TRzDBNavigatorEx nav;
    nav.setDataSource(&ds);
    // Prior is hidden, so keyboard moves have to skip it.
    nav.setVisibleButtons(RzAllNavigatorButtons & ~navButtonBit(nbPrior));
    // At the start, focus is on the first button.
    QCOMPARE(nav.focusedButton(), nbFirst);
    QTest::keyClick(&nav, Qt::Key_Left);
    // Left at the first button stays there.
    QCOMPARE(nav.focusedButton(), nbFirst);  // not past the first
    QTest::keyClick(&nav, Qt::Key_Right);
    // Right from First lands on Next, skipping the hidden Prior.
    QCOMPARE(nav.focusedButton(), nbNext);  // skips the hidden Prior
    QTest::keyClick(&nav, Qt::Key_Space);
    // Space clicks the focused Next; recNo counts from 0, so the cursor is on the second of five
    // rows.
    QCOMPARE(ds.recNo(), 1);
    QTest::keyClick(&nav, Qt::Key_Right);
    QTest::keyClick(&nav, Qt::Key_Space);
    QCOMPARE(nav.focusedButton(), nbLast);
    QCOMPARE(ds.recNo(), 4);
    QTest::keyClick(&nav, Qt::Key_Left);
    QCOMPARE(nav.focusedButton(), nbNext);
    // Next is disabled at the last row, so Space does nothing.
    QTest::keyClick(&nav, Qt::Key_Space);  // Next is disabled at the end: nothing
    QCOMPARE(ds.recNo(), 4);
    // Twelve steps right are more than the buttons left, so focus stops at the last one.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(&nav, Qt::Key_Right);
    QCOMPARE(nav.focusedButton(), nbRefresh);  // not past the last
    QTest::keyClick(&nav, Qt::Key_Left);
    QTest::keyClick(&nav, Qt::Key_Left);
    // Two steps left from Refresh pass Cancel and land on Post.
    QCOMPARE(nav.focusedButton(), nbPost);
    int clicks = 0;
    nav.setOnClick([&](TRzDBNavigatorEx *, TRzNavigatorButton) { ++clicks; });
    // Post is disabled while browsing, so Space does not even reach OnClick.
    QTest::keyClick(&nav, Qt::Key_Space);  // Post is disabled while browsing
    QCOMPARE(clicks, 0);
}

void TestNavigator::pressFocusesTheButton()
{
    Dataset ds(QStringLiteral("view"));
    fill(ds, 3);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *other = new QLineEdit(&window);
    auto *nav = new TRzDBNavigatorEx(&window);
    row->addWidget(other);
    row->addWidget(nav);
    nav->setDataSource(&ds);
    window.show();
    // The window has to be active before the focus changes below take effect.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    // A mouse click both moves the bar's keyboard focus to the clicked button and runs it.
    QTest::mouseClick(nav->button(nbLast), Qt::LeftButton);
    QCOMPARE(nav->focusedButton(), nbLast);
    QTRY_VERIFY(nav->hasFocus());
    // Last on three rows puts the cursor at recNo 2.
    QCOMPARE(ds.recNo(), 2);
    // The focused button carries a focus rectangle only while the bar has the focus.
    const QImage focused = nav->button(nbLast)->grab().toImage();
    other->setFocus();
    QTRY_VERIFY(!nav->hasFocus());
    // Once the bar loses focus, the button is drawn differently, without its focus rectangle.
    QVERIFY(nav->button(nbLast)->grab().toImage() != focused);
}

// The first part checks the repeat settings of every button; the second holds Next down on a real
// view.
void TestNavigator::priorAndNextRepeatWhileHeld()
{
    TRzDBNavigatorEx nav;
    for (int n = 0; n < RzNavigatorButtonCount; ++n) {
        auto *b = nav.button(TRzNavigatorButton(n));
        const bool repeats = n == nbPrior || n == nbNext;
        // Only Prior and Next repeat, and the nbsAllowTimer style flag agrees with that for every
        // button.
        QCOMPARE(b->autoRepeat(), repeats);
        QCOMPARE(bool(b->NavStyle() & nbsAllowTimer), repeats);
        if (repeats) {
            // A 400 ms wait before the first repeat, then one every 100 ms.
            QCOMPARE(b->autoRepeatDelay(), 400);
            QCOMPARE(b->autoRepeatInterval(), 100);
        }
    }
    // Held down, Next keeps moving; released, it stops.
    Dataset ds(QStringLiteral("view"));
    // A thousand rows leave room for many repeats without reaching the end.
    fill(ds, 1000);
    nav.setDataSource(&ds);
    nav.show();
    // Holding the button down has to move the cursor more than once, at least to recNo 3.
    QTest::mousePress(nav.button(nbNext), Qt::LeftButton);
    // The wait allows up to 10 seconds for the repeats to start.
    QTRY_VERIFY_WITH_TIMEOUT(ds.recNo() >= 3, 10000);
    QTest::mouseRelease(nav.button(nbNext), Qt::LeftButton);
    const int stopped = ds.recNo();
    // 300 ms is three repeat intervals; the cursor must not move during that time after the
    // release.
    QTest::qWait(300);
    QCOMPARE(ds.recNo(), stopped);
}

QTEST_MAIN(TestNavigator)
#include "test_navigator.moc"
