#include "textrules.h"

#include <QStringList>
#include <QtTest>

// The readers that share these rules compare against each other's output
// (the adjuster rewrites what the text file reader split, the suit list is
// saved through the text file writer), so a drift in one rule shows as a
// file that changes on a plain load and save.
class TestTextRules : public QObject {
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("finalBreak");
        QTest::newRow("empty") << "" << QStringList {} << false;
        QTest::newRow("one line, no break") << "a" << QStringList {"a"} << false;
        QTest::newRow("LF") << "a\nb\n" << QStringList {"a", "b"} << true;
        QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList {"a", "b"} << true;
        QTest::newRow("lone CR") << "a\rb\r" << QStringList {"a", "b"} << true;
        QTest::newRow("mixed") << "a\r\nb\rc\nd" << QStringList {"a", "b", "c", "d"} << false;
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList {"a", "", "b"} << false;
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QStringList {"a", "", "b"} << false;
        QTest::newRow("only a break") << "\n" << QStringList {""} << true;
        QTest::newRow("only CR LF") << "\r\n" << QStringList {""} << true;
        QTest::newRow("blank lines kept") << "\n\na\n\n" << QStringList {"", "", "a", ""} << true;
        QTest::newRow("CR at the end") << "a\r" << QStringList {"a"} << true;
        QTest::newRow("other breaks are text")
            << QString::fromUtf16(u"a\u2028b\u0085c\fd")
            << QStringList {QString::fromUtf16(u"a\u2028b\u0085c\fd")} << false;
    }

    void lines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(bool, finalBreak);
        QStringList got;
        const bool ended = forEachLine(text, [&](QStringView line) {
            // Every line is a view into the text itself, not a copy.
            QVERIFY(line.isEmpty() ||
                    (line.data() >= text.constData() &&
                     line.data() + line.size() <= text.constData() + text.size()));
            got.append(line.toString());
        });
        QCOMPARE(got, lines);
        QCOMPARE(ended, finalBreak);
    }

    // A caller that walks part of a text (a block of a larger buffer) must get
    // that part's lines only: a CR at the very end of the part ends its last
    // line and the LF just past the end is not looked at.
    void linesOfAPart()
    {
        const QString whole = QStringLiteral("a\r\nb\r\nc");
        const QStringView part = QStringView(whole).first(4);  // "a\r\nb"
        QStringList got;
        QVERIFY(!forEachLine(part, [&](QStringView line) { got.append(line.toString()); }));
        QCOMPARE(got, (QStringList {"a", "b"}));

        const QStringView toCr = QStringView(whole).first(5);  // "a\r\nb\r"
        got.clear();
        QVERIFY(forEachLine(toCr, [&](QStringView line) { got.append(line.toString()); }));
        QCOMPARE(got, (QStringList {"a", "b"}));
    }

    void trim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << ""
                               << "";
        // Built with its length: a NUL would end a literal read up to its terminator.
        const QString nul(QChar(u'\0'));
        QTest::newRow("only controls") << " \t\r\n" + nul + QChar(u'\u001F') + " "
                                       << "";
        QTest::newRow("blanks and tabs") << " \tkey = value\t "
                                         << "key = value";
        QTest::newRow("NUL and unit separator") << nul + "x" + QChar(u'\u001F') << "x";
        QTest::newRow("inner controls stay") << " a\tb "
                                             << "a\tb";
        // Wider spaces are text to the server's readers: a trim that used
        // Qt's notion of white space would drop them.
        QTest::newRow("ideographic space")
            << QString::fromUtf16(u"\u3000x\u3000") << QString::fromUtf16(u"\u3000x\u3000");
        QTest::newRow("no-break space")
            << QString::fromUtf16(u"\u00A0x\u0085") << QString::fromUtf16(u"\u00A0x\u0085");
        QTest::newRow("DEL is text")
            << QString::fromUtf16(u"\u007Fx") << QString::fromUtf16(u"\u007Fx");
    }

    void trim()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(trimControl(text).toString(), trimmed);
    }

    void pathSeparator_data()
    {
        QTest::addColumn<QChar>("c");
        QTest::addColumn<bool>("separates");
        QTest::newRow("slash") << QChar(u'/') << true;
        QTest::newRow("backslash") << QChar(u'\\') << true;
        QTest::newRow("colon") << QChar(u':') << false;
        QTest::newRow("fullwidth solidus") << QChar(u'\uFF0F') << false;
        QTest::newRow("yen sign") << QChar(u'\u00A5') << false;
    }

    void pathSeparator()
    {
        QFETCH(QChar, c);
        QFETCH(bool, separates);
        QCOMPARE(isPathSeparator(c), separates);
    }
};

int runTextRulesTests(int argc, char **argv)
{
    TestTextRules t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_textrules.moc"
