// The Config.ini reader, on files made from the fuzzer's text:
// - the same text gives the same value in every encoding the reader knows
//   (the code page without a mark, UTF-8 and UTF-16 with one), with every kind
//   of line break, for section and key names in any case, and after a section
//   of another name put in front of it;
// - the value is text of the file, on one line;
// - a value written plainly (or in quotes) as the first section's GameName
//   reads back exactly, whatever follows it.
#include "fuzzsupport.h"
#include "textfile.h"
#include "versions.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

QString iniFile()
{
    static QTemporaryDir dir {fuzzTempTemplate()};
    static const QString file = QDir(dir.path()).filePath(QStringLiteral("Config.ini"));
    return file;
}

enum class Form { CodePage, Utf8, Utf16LE, Utf16BE };

// The file's bytes for text in a form; empty when the code page cannot hold it.
QByteArray encoded(const QString &text, Form form, bool &ok)
{
    ok = true;
    switch (form) {
    case Form::CodePage: {
        QStringEncoder e(TextFile::codePageName().constData());
        const QByteArray b = e.encode(text);
        ok = !e.hasError();
        return b;
    }
    case Form::Utf8: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Form::Utf16LE: {
        QStringEncoder e(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE", 2) + QByteArray(e.encode(text));
    }
    case Form::Utf16BE: {
        QStringEncoder e(QStringConverter::Utf16BE);
        return QByteArray("\xFE\xFF", 2) + QByteArray(e.encode(text));
    }
    }
    return {};
}

// The value as read from the text in that form; false when the form cannot hold it.
bool readAs(const QString &text, Form form, QString &value,
            const QString &section = QStringLiteral("GameConf"),
            const QString &key = QStringLiteral("GameName"))
{
    bool ok = false;
    const QByteArray bytes = encoded(text, form, ok);
    if (!ok)
        return false;
    QFile f(iniFile());
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
    f.close();
    value = QuickOpen::ReadIniString(iniFile(), section, key);
    return true;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

bool blankEnd(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace();
}

// A text that a reader could only give back changed: blanks at its ends,
// quotes around it or a line break in it.
bool plainValue(const QString &v)
{
    if (v.isEmpty() || blankEnd(v.front()) || blankEnd(v.back()))
        return false;
    if (v.contains(u'\r') || v.contains(u'\n'))
        return false;
    return !(v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text = fuzzText(data, size);
    // A mark at the start belongs to the encoding, not to the text.
    while (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QString value;
    bool any = false;
    for (Form form : {Form::CodePage, Form::Utf8, Form::Utf16LE, Form::Utf16BE}) {
        QString v;
        if (!readAs(text, form, v))
            continue;
        if (any)
            FUZZ_CHECK(v == value);
        value = v;
        any = true;
    }
    FUZZ_CHECK(any);
    FUZZ_CHECK(!value.contains(u'\r') && !value.contains(u'\n'));
    FUZZ_CHECK(value.isEmpty() || text.contains(value));

    const QStringList lines = splitLines(text);
    for (const char *br : {"\r\n", "\n", "\r"}) {
        QString v;
        FUZZ_CHECK(readAs(lines.join(QLatin1String(br)), Form::Utf16LE, v));
        FUZZ_CHECK(v == value);
    }
    QString v;
    FUZZ_CHECK(readAs(text, Form::Utf16LE, v, QStringLiteral("gAMEcONF"), QStringLiteral("GAMENAME")));
    FUZZ_CHECK(v == value);
    FUZZ_CHECK(readAs(QStringLiteral("[Other]\r\nGameName=other\r\n") + text, Form::Utf16LE, v));
    FUZZ_CHECK(v == value);

    // The first line as the value of a file that starts with its section.
    const QString first = lines.value(0);
    if (plainValue(first)) {
        const QString rest = lines.mid(1).join(QStringLiteral("\r\n"));
        for (const QString &written : QStringList {first, u'"' + first + u'"'}) {
            const QString file = QStringLiteral("[GameConf]\r\nGameName=") + written +
                                 QStringLiteral("\r\n") + rest;
            if (!readAs(file, Form::CodePage, v))
                FUZZ_CHECK(readAs(file, Form::Utf16LE, v));
            FUZZ_CHECK(v == first);
        }
    }
    return 0;
}
