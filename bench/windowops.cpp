// The window-driven lines of the benchmark.
#include "windowops.h"

#include "benchcontext.h"
#include "datagrid.h"
#include "datamodule.h"
#include "errors.h"
#include "mainwindow.h"
#include "settingsstore.h"
#include "setup.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Until the grid has painted what it holds now: posted events (layout,
// update requests) run, then both halves paint at once.
void settle(DataGrid *grid)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    grid->view()->viewport()->repaint();
    if (QTableView *frozen = grid->frozenView())
        frozen->viewport()->repaint();
}

QString likeCondition(const QString &database, const QString &text)
{
    const QByteArray info =
        SqliteCli::run({QStringLiteral("-batch"), database,
                        QStringLiteral("select name from pragma_table_info('item')")});
    QStringList terms;
    for (const QByteArray &name : info.split('\n')) {
        const QString n = QString::fromUtf8(name.trimmed());
        if (!n.isEmpty())
            terms << QStringLiteral("\"%1\" like '%%2%'").arg(n, text);
    }
    return terms.join(QStringLiteral(" or "));
}

}  // namespace

int windowChild(int argc, char **argv, const QString &searchText)
{
    QApplication app(argc, argv);
    ResetSetup();
    TDataModule1 dm;
    setDataModule1(&dm);
    TForm1 form(&dm);
    form.show();
    DataGrid *grid = form.findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
    if (!grid)
        throw AppError(QStringLiteral("no item grid"));
    QElapsedTimer waited;
    waited.start();
    while (grid->view()->model()->rowCount() == 0) {
        if (waited.elapsed() > 120000)
            throw AppError(QStringLiteral("the item grid stayed empty"));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    settle(grid);
    say("shown");

    QLineEdit *edit = grid->searchEdit();
    edit->setFocus();
    for (const QChar c : searchText) {
        QElapsedTimer t;
        t.start();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
        settle(grid);
        say("key " + QByteArray::number(double(t.nsecsElapsed()) / 1e6, 'f', 3));
    }
    if (edit->text() != searchText)
        throw AppError(QStringLiteral("the search box holds \"%1\"").arg(edit->text()));
    say("rows " + QByteArray::number(grid->view()->model()->rowCount()));
    say("peak " + QByteArray::number(peakResidentBytes()));
    say("files " + QByteArray::number(residentFileBytes()));
    setDataModule1(nullptr);
    return 0;
}

int bareWindowChild(int argc, char **argv)
{
    // What the toolkit costs before any data: a main window of the program's
    // size with a tab holding a page of a table in Chinese and Latin text.
    QApplication app(argc, argv);
    QMainWindow window;
    auto *tabs = new QTabWidget;
    auto *model = new QStandardItemModel(40, 12, &window);
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            model->setItem(r, c,
                           new QStandardItem(c % 2 ? QStringLiteral("屠龙刀%1").arg(r)
                                                   : QStringLiteral("Item_%1").arg(r)));
    auto *table = new QTableView;
    table->setModel(model);
    tabs->addTab(table, QStringLiteral("物品"));
    window.setCentralWidget(tabs);
    window.statusBar()->showMessage(QStringLiteral("就绪"));
    window.menuBar()->addMenu(QStringLiteral("文件"));
    window.resize(1311, 731 + window.menuBar()->sizeHint().height() +
                            window.statusBar()->sizeHint().height());
    window.show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    table->viewport()->repaint();
    say("peak " + QByteArray::number(peakResidentBytes()));
    return 0;
}

WindowResults runWindowOperations(BenchContext &ctx, const QString &searchText, int repetitions)
{
    // The child starts as the operator's program would: the settings name the root.
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), ctx.root);
    const QString condition = likeCondition(ctx.database, searchText);

    WindowResults r;
    r.startup.name = QStringLiteral("startup");
    r.keystroke.name = QStringLiteral("keystroke");
    for (int i = 0; i < repetitions; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--window-child"), searchText});
        while (!child.canReadLine()) {
            if (!child.waitForReadyRead(180000))
                throw AppError(QStringLiteral("the window did not start: ") +
                               QString::fromLocal8Bit(child.readAllStandardError()));
        }
        const QByteArray first = child.readLine();
        const double startupMs = double(t.nsecsElapsed()) / 1e6;
        if (first.trimmed() != "shown")
            throw AppError(QStringLiteral("unexpected window output: ") + QString::fromUtf8(first));
        if (!child.waitForFinished(600000) || child.exitCode() != 0)
            throw AppError(QStringLiteral("the window child failed: ") +
                           QString::fromLocal8Bit(child.readAllStandardError()));
        std::vector<double> keys;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> w = line.trimmed().split(' ');
            if (w.value(0) == "key")
                keys.push_back(w.value(1).toDouble());
            else if (w.value(0) == "peak")
                r.peakBytes = w.value(1).toLongLong();
            else if (w.value(0) == "files")
                r.fileBytes = w.value(1).toLongLong();
        }
        if (keys.size() != size_t(searchText.size()))
            throw AppError(QStringLiteral("the window child typed %1 keys").arg(keys.size()));
        for (double k : keys)
            r.worstKeyMs = std::max(r.worstKeyMs, k);
        r.startup.korvelMs.push_back(startupMs);
        r.keystroke.korvelMs.push_back(median(keys));

        QElapsedTimer b;
        b.start();
        SqliteCli::run(
            {QStringLiteral("-batch"), ctx.database,
             QStringLiteral("select * from item; select * from monster; select * from skill")},
            {}, QProcess::nullDevice());
        r.startup.baselineMs.push_back(double(b.nsecsElapsed()) / 1e6);
        b.restart();
        SqliteCli::run({QStringLiteral("-batch"), ctx.database,
                        QStringLiteral("select count(*) from item where ") + condition});
        r.keystroke.baselineMs.push_back(double(b.nsecsElapsed()) / 1e6);
        std::fprintf(stderr, "window run %d: startup %.0f ms, median key %.1f ms\n", i + 1,
                     startupMs, median(keys));
    }

    QProcess bare;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bare.setProcessEnvironment(env);
    bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window-child")});
    if (!bare.waitForFinished(120000) || bare.exitCode() != 0)
        throw AppError(QStringLiteral("the bare window child failed: ") +
                       QString::fromLocal8Bit(bare.readAllStandardError()));
    for (const QByteArray &line : bare.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> w = line.trimmed().split(' ');
        if (w.value(0) == "peak")
            r.bareWindowPeakBytes = w.value(1).toLongLong();
    }
    return r;
}
