// The import window's text box: what is pasted into it comes back byte for
// byte, wherever it goes in and whatever is edited, cut or undone around it.
#include "exactmemo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>
#include <memory>

namespace {
// Rows as a spreadsheet copies them: CR LF between them; inside quoted values
// a CR LF, a lone CR, an LF, a paragraph separator, a line separator and a
// no-break space.
const QString kPasted = QStringLiteral("a;\"1\r\n2\";x\r\n"
                                       "b;\"3\r4\";y\n"
                                       "c;\"5\u20296\u20287\u00A08\";z\r\n");
}  // namespace

class TestExactMemo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pasteWhereTheCursorIs_data();
    void pasteWhereTheCursorIs();
    void editsUndoAndRedoKeepPastedBreaks();
    void cutAndPasteMovesLinesWithTheirBreaks();
    void typedBreaksAreLineFeeds();

private:
    void paste(const QString &text);
    void select(int from, int to);

    std::unique_ptr<ExactMemo> memo;
};

void TestExactMemo::init()
{
    memo = std::make_unique<ExactMemo>();
    memo->show();
}

void TestExactMemo::cleanup()
{
    memo.reset();
}

void TestExactMemo::paste(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
}

void TestExactMemo::select(int from, int to)
{
    QTextCursor c = memo->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
}

void TestExactMemo::pasteWhereTheCursorIs_data()
{
    QTest::addColumn<QString>("before");  // pasted into the empty box first
    QTest::addColumn<int>("from");  // document positions: a break counts as one
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty box") << QString() << 0 << 0 << kPasted << kPasted;
    QTest::newRow("inside a line") << "ab" << 1 << 1 << kPasted << "a" + kPasted + "b";
    QTest::newRow("at a line's start after a lone CR")
        << "ab\rcd" << 3 << 3 << kPasted << "ab\r" + kPasted + "cd";
    QTest::newRow("after a final CR LF") << "ab\r\n" << 3 << 3 << kPasted << "ab\r\n" + kPasted;
    QTest::newRow("over a selection across a CR LF and a CR")
        << "ab\r\ncd\ref" << 1 << 7 << kPasted << "a" + kPasted + "f";
    QTest::newRow("a lone CR over a selection across a CR LF") << "ab\r\ncd" << 1 << 4 << "\r"
                                                               << "a\rd";
    QTest::newRow("breaks at both ends") << "ab" << 2 << 2 << "\r\nq\r"
                                         << "ab\r\nq\r";
}

void TestExactMemo::pasteWhereTheCursorIs()
{
    QFETCH(QString, before);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    paste(before);
    QCOMPARE(memo->exactText(), before);
    select(from, to);
    paste(text);
    QCOMPARE(memo->exactText(), expected);
}

void TestExactMemo::editsUndoAndRedoKeepPastedBreaks()
{
    paste(kPasted);
    QTest::keyClicks(memo.get(), QStringLiteral("d;q;w"));
    QCOMPARE(memo->exactText(), kPasted + "d;q;w");
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(memo.get(), Qt::Key_Backspace);
    QCOMPARE(memo->exactText(), kPasted);

    // Joining the first two rows: the CR LF between them goes, the rest stays.
    select(9, 9);  // the end of the second line, `2";x`
    QTest::keyClick(memo.get(), Qt::Key_Delete);
    QString joined = kPasted;
    joined.remove(10, 2);
    QCOMPARE(memo->exactText(), joined);
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->exactText(), kPasted);

    QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_Delete);
    QCOMPARE(memo->exactText(), QString());
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->exactText(), kPasted);
    memo->redo();
    QCOMPARE(memo->exactText(), QString());
    memo->undo();
    QCOMPARE(memo->exactText(), kPasted);
}

void TestExactMemo::cutAndPasteMovesLinesWithTheirBreaks()
{
    paste(kPasted);
    // From the start of the `b` row to the start of the `c` row.
    select(10, 20);
    QTest::keyClick(memo.get(), Qt::Key_X, Qt::ControlModifier);
    const QString moved = QStringLiteral("b;\"3\r4\";y\n");
    QCOMPARE(QGuiApplication::clipboard()->text(), moved);
    QString rest = kPasted;
    rest.remove(rest.indexOf(moved), moved.size());
    QCOMPARE(memo->exactText(), rest);
    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(memo->exactText(), rest + moved);
}

void TestExactMemo::typedBreaksAreLineFeeds()
{
    QTest::keyClicks(memo.get(), QStringLiteral("a"));
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QTest::keyClicks(memo.get(), QStringLiteral("b"));
    QTest::keyClick(memo.get(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo.get(), QStringLiteral("c"));
    QCOMPARE(memo->exactText(), QStringLiteral("a\nb\nc"));
    memo->setPlainText(QStringLiteral("x\r\ny"));
    QCOMPARE(memo->exactText(), QStringLiteral("x\ny"));

    // Typed among pasted CR LF lines, a break is still an LF, and one undo
    // takes it back whole.
    memo->clear();
    paste(QStringLiteral("x\r\ny"));
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QCOMPARE(memo->exactText(), QStringLiteral("x\r\ny\n"));
    select(1, 1);
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QCOMPARE(memo->exactText(), QStringLiteral("x\n\r\ny\n"));
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->exactText(), QStringLiteral("x\r\ny\n"));
    // Text pasted or typed at the start of a line after a CR LF does not pass
    // that break on to the next one typed after it.
    select(2, 2);
    paste(QStringLiteral("p"));
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QTest::keyClicks(memo.get(), QStringLiteral("t"));
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QCOMPARE(memo->exactText(), QStringLiteral("x\r\np\nt\ny\n"));
    // Nor does an empty line after one.
    memo->clear();
    paste(QStringLiteral("x\r\n"));
    QTest::keyClick(memo.get(), Qt::Key_Return);
    QCOMPARE(memo->exactText(), QStringLiteral("x\r\n\n"));
    QTest::keyClick(memo.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->exactText(), QStringLiteral("x\r\n"));
}

int runExactMemoTests(int argc, char **argv)
{
    TestExactMemo t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_exactmemo.moc"
