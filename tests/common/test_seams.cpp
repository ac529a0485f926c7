/*
 * Exercises the program's replaceable seams one at a time: the error hook with its guarded
 * runners, the scripted message boxes, the scripted file dialogs, the clock source, and the
 * recording and real shells. Most tests swap a process-wide instance for a recorder through a
 * scoped object whose destructor puts the earlier one back, so later slots still see the
 * originals. init empties the last reported error before every slot. QtTest runs slots in
 * declaration order, so the unattended-refusal test sees the defaults before installDesktopSeams
 * replaces them, and the real-shell tests after it run against the desktop shell.
 */
#include "clock.h"
#include "dialogs.h"
#include "errors.h"
#include "guard.h"
#include "guiseams.h"
#include "messages.h"
#include "scopedenv.h"
#include "shell.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

// Registers Messages::Button so the _data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(Messages::Button)

namespace {

// Installs a handler for the lifetime of the object and puts back whatever install returned. The
// restore happens even when a QVERIFY returns early from the test.
class ScopedHook {
public:
    explicit ScopedHook(ErrorHook::Handler h) { m_prev = ErrorHook::install(std::move(h)); }
    ~ScopedHook() { ErrorHook::install(m_prev); }

private:
    ErrorHook::Handler m_prev;
};
}  // namespace

class TestSeams : public QObject {
    Q_OBJECT

private slots:
    // Without this, a report left over from an earlier slot would satisfy or spoil this slot's
    // checks on ErrorHook::last().
    void init() { ErrorHook::clearLast(); }

    // Each row pairs a kind of throw with the text the hook must receive: an AppError hands over
    // its own text, a std::exception its what(), and any other thrown value (an int here) gets a
    // fixed fallback text.
    void guardReportsEveryKindOfError_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("AppError") << 0 << "数据库已锁定";
        QTest::newRow("std::exception") << 1 << "bad thing";
        QTest::newRow("anything else") << 2 << "未知错误";
    }
    void guardReportsEveryKindOfError()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QStringList seen;
        // seen collects every call to the handler, so comparing it with a one-element list proves
        // the error was reported exactly once.
        ScopedHook hook([&](const QString &t) { seen.append(t); });
        bool after = false;
        // runGuarded must catch whatever the body throws, report it and return false instead of
        // rethrowing.
        const bool ok = runGuarded([&] {
            if (kind == 0)
                throw AppError(QStringLiteral("数据库已锁定"));
            if (kind == 1)
                throw std::runtime_error("bad thing");
            throw 42;
            after = true;
        });
        QVERIFY(!ok);
        // Every branch throws before the assignment, so after must stay false.
        QVERIFY(!after);
        QCOMPARE(seen, QStringList {text});
        // last() keeps the reported text until clearLast() empties it.
        QCOMPARE(ErrorHook::last(), text);
        ErrorHook::clearLast();
        QVERIFY(ErrorHook::last().isEmpty());
    }

    void guardWithoutError()
    {
        QStringList seen;
        ScopedHook hook([&](const QString &t) { seen.append(t); });
        int ran = 0;
        // A body that finishes makes runGuarded return true after running it exactly once, with
        // nothing reported.
        QVERIFY(runGuarded([&] { ++ran; }));
        QCOMPARE(ran, 1);
        QVERIFY(seen.isEmpty());
        QVERIFY(ErrorHook::last().isEmpty());

        // The connect helper swallows the signal's arguments and guards the body.
        auto slot = guarded([] { throw AppError(QStringLiteral("x")); });
        // Two arbitrary arguments stand in for a signal's. The AppError thrown inside still
        // reaches the hook instead of leaving the call.
        slot(true, 3);
        QCOMPARE(seen, QStringList {"x"});
    }

    // Only row 0 may announce success. Any report made during the same guarded call blocks the
    // notice: one caught by an inner runGuarded, one made after an inner runOperation that
    // finished, or one from an inner runOperation that threw.
    void operationSuccessIsToldOnlyWithoutErrors_data()
    {
        QTest::addColumn<int>("body");
        QTest::addColumn<bool>("told");
        QTest::newRow("ends well") << 0 << true;
        QTest::newRow("throws") << 1 << false;
        QTest::newRow("reports without throwing") << 2 << false;
        QTest::newRow("inner operation ends well, outer reports") << 3 << false;
        QTest::newRow("inner operation fails, outer ends well") << 4 << false;
    }
    void operationSuccessIsToldOnlyWithoutErrors()
    {
        QFETCH(int, body);
        QFETCH(bool, told);
        // A handler that does nothing absorbs the reports made by rows 1 to 4.
        ScopedHook hook([](const QString &) {});
        int successes = 0;
        // installSuccess returns the handler it replaced, and that handler is put back right after
        // the slot runs.
        ErrorHook::SuccessHandler previous = ErrorHook::installSuccess([&] { ++successes; });
        // The guarded slot counts as one operation: its success handler fires when it ends without
        // a report.
        auto slot = guarded([body] {
            switch (body) {
            case 1: throw AppError(QStringLiteral("x"));
            case 2: runGuarded([] { throw AppError(QStringLiteral("refused")); }); break;
            case 3:
                runOperation([] {});  // a modal dialog's button inside the operation
                ErrorHook::report(QStringLiteral("later"));
                break;
            case 4: runOperation([] { throw AppError(QStringLiteral("inner")); }); break;
            default: break;
            }
        });
        slot();
        ErrorHook::installSuccess(previous);
        QCOMPARE(successes, told ? 1 : 0);
        // A plain guarded run is no operation of the operator's.
        ErrorHook::installSuccess([&] { ++successes; });
        runGuarded([] {});
        ErrorHook::installSuccess(previous);
        QCOMPARE(successes, told ? 1 : 0);
    }

    void hookInstallReturnsPrevious()
    {
        QStringList first, second;
        ScopedHook outer([&](const QString &t) { first.append(t); });
        // install returns the handler it replaced. "a" therefore goes to the temporary handler,
        // and after the returned one is reinstalled, "b" goes back to the outer handler.
        ErrorHook::Handler previous =
            ErrorHook::install([&](const QString &t) { second.append(t); });
        ErrorHook::report("a");
        ErrorHook::install(previous);
        ErrorHook::report("b");
        QCOMPARE(first, QStringList {"b"});
        QCOMPARE(second, QStringList {"a"});
    }

    void failingHookDoesNotEscape()
    {
        // The handler itself throws. runGuarded must still return false without letting the
        // handler's exception out, the text must appear as a Qt warning, and last() must still
        // record it.
        ScopedHook hook([](const QString &) { throw std::runtime_error("hook"); });
        QTest::ignoreMessage(QtWarningMsg, "boom");
        QVERIFY(!runGuarded([] { throw AppError(QStringLiteral("boom")); }));
        QCOMPARE(ErrorHook::last(), QStringLiteral("boom"));
    }

    void noHookWarns()
    {
        // With no handler installed, report must fall back to a Qt warning and still remember the
        // text.
        ScopedHook hook(nullptr);
        QTest::ignoreMessage(QtWarningMsg, "无法写入");
        ErrorHook::report(QStringLiteral("无法写入"));
        QCOMPARE(ErrorHook::last(), QStringLiteral("无法写入"));
    }

    // Default answers when nothing is scripted: Yes is preferred, then Ok, then Cancel, and No is
    // chosen only when it is the sole button offered. For example, Yes|Ok gives Yes and No|Cancel
    // gives Cancel.
    void scriptedDefaultAnswer_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<Messages::Button>("answer");
        QTest::newRow("yes/no") << int(Messages::Yes | Messages::No) << Messages::Yes;
        QTest::newRow("ok/cancel") << int(Messages::Ok | Messages::Cancel) << Messages::Ok;
        QTest::newRow("yes/ok") << int(Messages::Yes | Messages::Ok) << Messages::Yes;
        QTest::newRow("no/cancel") << int(Messages::No | Messages::Cancel) << Messages::Cancel;
        QTest::newRow("no only") << int(Messages::No) << Messages::No;
    }
    void scriptedDefaultAnswer()
    {
        QFETCH(int, buttons);
        QFETCH(Messages::Button, answer);
        ScopedScriptedMessages messages;
        QCOMPARE(Messages::instance().question("t", "q", buttons), answer);
    }

    void scriptedRecordsAndAnswersInOrder()
    {
        // The address taken before the scope lets the test prove the original instance comes back
        // once the scripted one is destroyed.
        Messages *before = &Messages::instance();
        {
            ScopedScriptedMessages messages;
            QCOMPARE(&Messages::instance(), static_cast<Messages *>(&messages));
            // Queued answers are used in order, one per question: the first question gets No and
            // the second gets Cancel.
            messages.setNextAnswer(Messages::No);
            messages.setNextAnswer(Messages::Cancel);
            Messages::instance().information("排序完成！");
            QCOMPARE(Messages::instance().question("提示", "覆盖？", Messages::Yes | Messages::No),
                     Messages::No);
            QCOMPARE(
                Messages::instance().question("提示", "继续？", Messages::Ok | Messages::Cancel),
                Messages::Cancel);
            Messages::instance().openError("文件不存在");
            // texts() lists the text of every call in order, whatever its kind. shown keeps the
            // kind and title of each call, and openError supplies its own title rather than taking
            // one from the caller.
            QCOMPARE(messages.texts(),
                     (QStringList {"排序完成！", "覆盖？", "继续？", "文件不存在"}));
            QCOMPARE(messages.shown.at(1).kind, QStringLiteral("question"));
            QCOMPARE(messages.shown.at(1).title, QStringLiteral("提示"));
            QCOMPARE(messages.shown.at(3).kind, QStringLiteral("openError"));
            QCOMPARE(messages.shown.at(3).title, QStringLiteral("打开错误"));
            QCOMPARE(messages.shown.at(0).kind, QStringLiteral("information"));
        }
        QCOMPARE(&Messages::instance(), before);
    }

    void dialogsAnswerFromScript()
    {
        // The folder and the file name are scripted separately. The folder set here is still
        // returned after two file dialogs have run, and an empty name makes the open dialog return
        // an empty string.
        FileDialogs::setNextFolder("/srv/folder");
        FileDialogs::setNextFileName("/srv/a.txt");
        QCOMPARE(FileDialogs::getOpenFileName(nullptr, "c", "/", "*.txt"),
                 QStringLiteral("/srv/a.txt"));
        FileDialogs::setNextFileName("/srv/b.csv");
        QCOMPARE(FileDialogs::getSaveFileName(nullptr, "c", "/", "*.csv"),
                 QStringLiteral("/srv/b.csv"));
        QCOMPARE(FileDialogs::getExistingDirectory(nullptr, "c", "/"),
                 QStringLiteral("/srv/folder"));
        FileDialogs::setNextFileName(QString());
        QVERIFY(FileDialogs::getOpenFileName(nullptr, "c", "/", "*").isEmpty());
    }

    void clockSource()
    {
        const QDateTime fixed(QDate(2025, 10, 3), QTime(13, 17, 9));
        // Pins now() to one moment. Setting an empty function afterwards must restore a clock that
        // no longer returns that moment.
        Clock::setSource([fixed] { return fixed; });
        QCOMPARE(Clock::now(), fixed);
        Clock::setSource({});
        QVERIFY(Clock::now().date().year() > 2025 || Clock::now() != fixed);
    }

    void recordingShell()
    {
        Shell *before = &Shell::instance();
        {
            // While in scope, every shell request is recorded in calls as a verb and a path.
            // startCalculator takes no path and is recorded with the verb "calc".
            ScopedRecordingShell shell;
            Shell::instance().openInEditor("/a/爆率错误.txt");
            Shell::instance().explore("/a");
            Shell::instance().openExternally("/a/b.txt");
            Shell::instance().startCalculator();
            QCOMPARE(shell.calls.size(), 4);
            QCOMPARE(shell.calls.at(0).verb, QStringLiteral("editor"));
            QCOMPARE(shell.calls.at(0).path, QStringLiteral("/a/爆率错误.txt"));
            QCOMPARE(shell.calls.at(1).verb, QStringLiteral("explore"));
            QCOMPARE(shell.calls.at(2).verb, QStringLiteral("open"));
            QCOMPARE(shell.calls.at(3).verb, QStringLiteral("calc"));
        }
        QCOMPARE(&Shell::instance(), before);
    }

    // Before main() installs the desktop's seams, nothing is started and no
    // question is answered with a yes nobody gave.
    void unattendedSeamsRefuse()
    {
        // Before GuiSeams::install, questions fall back to the refusing answer (No or Cancel), and
        // shell actions throw AppError.
        QCOMPARE(Messages::instance().question("提示", "覆盖？", Messages::Yes | Messages::No),
                 Messages::No);
        QCOMPARE(Messages::instance().question("提示", "继续？", Messages::Ok | Messages::Cancel),
                 Messages::Cancel);
        QVERIFY_THROWS_EXCEPTION(AppError, Shell::instance().openInEditor("/a/b.txt"));
        QVERIFY_THROWS_EXCEPTION(AppError, Shell::instance().startCalculator());
    }

    void installDesktopSeams()
    {
        // After install, neither instance may be the recording or scripted double. The real-shell
        // tests below rely on the shell installed here.
        GuiSeams::install();
        QVERIFY(dynamic_cast<RecordingShell *>(&Shell::instance()) == nullptr);
        QVERIFY(dynamic_cast<ScriptedMessages *>(&Messages::instance()) == nullptr);
    }

#ifndef Q_OS_WIN
    // The real shell hands the file to the user's editor, arguments and all.
    void realEditorGetsTheFile()
    {
        // The script prints each argument followed by "|" into a file named after itself, then
        // moves that file onto out. out therefore appears only once it is complete, and the
        // polling never reads half a file.
        QTemporaryDir dir;
        const QString script = dir.filePath("editor.sh");
        const QString out = dir.filePath("out.txt");
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" +
                    out.toUtf8() + "\"\n");
        }
        QVERIFY(
            QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner));
        ScopedEnv visual("VISUAL", "");
        ScopedEnv editor("EDITOR", (script + " --wait").toUtf8());
        const QString file = dir.filePath("爆率 错误.txt");
        Shell::instance().openInEditor(file);
        // The editor may start asynchronously, so the test polls for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(result.readAll()), "--wait|" + file + "|");
    }

    void realCalculatorMissing()
    {
        QTemporaryDir empty;
        // With PATH pointing at an empty folder, no calculator can be found, and the AppError must
        // list the programs the user can install.
        ScopedEnv path("PATH", empty.path().toUtf8());
        try {
            Shell::instance().startCalculator();
            QFAIL("a calculator was started");
        } catch (const AppError &e) {
            // The user learns what to install.
            QCOMPARE(e.text(),
                     QStringLiteral("找不到计算器程序：请安装 gnome-calculator、kcalc、mate-calc、"
                                    "galculator、qalculate-gtk、xcalc 之一"));
        }
    }
#endif
};

// Runs every slot of TestSeams with the given command-line arguments and returns qExec's result,
// which is zero when all slots pass.
int runSeamsTests(int argc, char **argv)
{
    TestSeams t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_seams.moc"
