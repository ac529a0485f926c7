// The window-driven lines of the benchmark.
#include "windowops.h"

#include "benchcontext.h"
#include "datagrid.h"
#include "errors.h"
#include "gamedata.h"
#include "mainwindow.h"
#include "settingsstore.h"
#include "setup.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Writes one line to stdout and flushes it straight away, so the parent, reading line by line, can
// time "painted" and "shown" as they come rather than when the child exits.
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
    // Posted events go first so the layout and update requests queued by a model change are
    // handled before processEvents runs; repaint then paints at once instead of scheduling an
    // update, so the time of the paint falls inside whatever is being measured.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    grid->view()->viewport()->repaint();
    if (QTableView *frozen = grid->frozenView())
        frozen->viewport()->repaint();
}

// Asks the sqlite3 tool for the item table's column names and builds one LIKE term per column,
// joined with " or ". For example, columns Name and Price with text "刀" give "Name" like '%刀%' or
// "Price" like '%刀%'. The text is put between the percent signs as given.
QString likeCondition(const QString &database, const QString &text)
{
    const QByteArray info =
        SqliteCli::run({QStringLiteral("-batch"), database,
                        QStringLiteral("select name from pragma_table_info('item')")});
    QStringList terms;
    for (const QByteArray &name : info.split('\n')) {
        const QString n = QString::fromUtf8(name.trimmed());
        // The tool's output ends in a newline, so the split yields an empty last piece; it and any
        // other blank names are skipped here.
        if (!n.isEmpty())
            terms << QStringLiteral("\"%1\" like '%%2%'").arg(n, text);
    }
    return terms.join(QStringLiteral(" or "));
}

// Indexed by StallPhase value; used in the wait messages and in the per-phase detail line.
const char *const kPhaseNames[StallPhaseCount] = {"items", "monsters", "skills"};

// How long the event loop goes without turning: a precise 5 ms timer notes the
// gap between its ticks, so an idle loop shows about 5 ms and a loop held by a
// read shows the read. What the child itself does between turns of the loop
// (showing the window, choosing a tab, forcing a paint) is work a handler
// would do inside the loop, so it counts too: mark() closes such a stretch.
class StallWatch {
public:
    // The timeout lambda uses the timer itself as its context object, so the connection goes away
    // with the timer.
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { mark(); });
    }
    // A phase can be started more than once. The maxima are never reset, so each start only picks
    // which slot later gaps may raise and restarts the clock.
    void start(StallPhase phase)
    {
        m_phase = phase;
        m_since.start();
        m_timer.start();
    }
    void mark()
    {
        // The gap since the last mark, in milliseconds. A tick 5.2 ms after the previous one
        // records 5.2; a tick that comes after a 120 ms blocking read records about 120, and only
        // the largest value is kept for the phase.
        m_longest[m_phase] = std::max(m_longest[m_phase], double(m_since.nsecsElapsed()) / 1e6);
        m_since.start();
    }
    void stop()
    {
        // Marking before stopping counts the stretch from the last tick to now, such as the
        // closing settle, which no tick would otherwise cover.
        mark();
        m_timer.stop();
    }
    double longest(StallPhase phase) const { return m_longest[phase]; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    StallPhase m_phase = ItemsPhase;
    // Zero-initialised, so a phase that never ran reports 0.
    double m_longest[StallPhaseCount] = {};
};

// Runs the event loop until done() holds. It is asked whenever the loop is
// about to wait and every 5 ms, so asking never keeps the loop busy.
void waitUntil(const std::function<bool()> &done, const QString &what)
{
    // Returns at once when the condition already holds, so no event loop is spun for nothing.
    if (done())
        return;
    QEventLoop loop;
    auto check = [&] {
        if (done())
            loop.quit();
    };
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    // aboutToBlock fires each time the dispatcher is about to sleep. A condition met by the last
    // event handled is therefore seen before the loop waits, not up to 5 ms later.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &loop, check);
    QTimer deadline;
    deadline.setSingleShot(true);
    // exit(1) marks the timeout; quit() from check returns 0, so exec's result tells the two
    // apart.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    poll.start();
    // 600000 ms is the ten minutes the error message names.
    deadline.start(600000);
    if (loop.exec() != 0)
        throw AppError(QStringLiteral("waited ten minutes for ") + what);
}

// Every row of the table read into the view (a view still waiting for its
// first use holds none; asking it would read it).
bool holdsAll(const Dataset &view, int rows)
{
    // openPending is checked first so that recordCount is never asked of a view still waiting for
    // its first use. The count is compared with ">=" against the count the parent passed on the
    // command line.
    return !view.openPending() && view.isActive() && view.recordCount() >= rows;
}

}  // namespace

// argv[2] is the search text and argv[3..5] are the row counts of the item, monster and skill
// tables. A missing count becomes 0, and any view that is open and active then meets it. For
// example, argc 4 gives the item count and two zeros.
int windowChild(int argc, char **argv)
{
    const QString searchText = QString::fromUtf8(argv[2]);
    int rows[StallPhaseCount] = {};
    for (int i = 0; i < StallPhaseCount; ++i)
        rows[i] = 3 + i < argc ? std::atoi(argv[3 + i]) : 0;
    QApplication app(argc, argv);
    ResetSetup();
    GameData dm;
    MainWindow form(&dm);
    // The grid and tabs are found by object name; the child stops with an error if either is
    // missing.
    DataGrid *grid = form.findChild<DataGrid *>(QStringLiteral("DBGridEh1"));
    auto *tabs = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    if (!grid || !tabs)
        throw AppError(QStringLiteral("no item grid or no tabs"));

    // From the show on the operator has a window that should answer.
    StallWatch watch;
    // The watch starts before show, so showing and laying out the window count in the items phase.
    watch.start(ItemsPhase);
    form.show();
    QTableView *view = grid->view();
    waitUntil(
        [&] {
            // Rows down to the bottom of the grid, or every row when fewer fit.
            const int shown = view->model()->rowCount();
            // True once some rows are in the model and either all expected rows are there or a row
            // covers the viewport's bottom pixel. With 30 expected rows and a grid that fits 25,
            // it holds as soon as row 25's slot is filled.
            return shown > 0 &&
                   (shown >= rows[ItemsPhase] || view->rowAt(view->viewport()->height() - 1) >= 0);
        },
        QStringLiteral("the item grid's first screenful"));
    settle(grid);
    // Kept so that the second settle runs only when more rows arrived after the first paint.
    const int paintedRows = view->model()->rowCount();
    say("painted");
    waitUntil([&] { return holdsAll(dm.UniStdItems, rows[ItemsPhase]); },
              QStringLiteral("every item row"));
    if (view->model()->rowCount() != paintedRows)
        settle(grid);
    say("shown");
    // The items phase ends only after every row is held and shown; the key timings that follow are
    // outside any phase.
    watch.stop();

    QLineEdit *edit = grid->searchEdit();
    edit->setFocus();
    // Each key is sent synchronously, so the line edit's handlers, and whatever filtering they
    // start, run inside sendEvent. The time per key covers those handlers plus the settle that
    // paints the result.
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
    // Checks that the synthetic events really typed the whole text; the parent also counts one
    // "key" line per character.
    if (edit->text() != searchText)
        throw AppError(QStringLiteral("the search box holds \"%1\"").arg(edit->text()));
    // These lines and the ones after them are read by the parent only after the child exits.
    say("rows " + QByteArray::number(view->model()->rowCount()));
    say("peak " + QByteArray::number(peakResidentBytes()));
    say("files " + QByteArray::number(residentFileBytes()));

    // The monster and skill tables open on demand: chosen as an operator
    // chooses their tab, each until its rows are held and shown.
    const struct {
        StallPhase phase;
        const char *tab;
        Dataset *view;
    } others[] = {{MonstersPhase, "TabSheet2", &dm.UniMonster},
                  {SkillsPhase, "TabSheet3", &dm.UniMagic}};
    // Each grid on the tab is checked, so the grid bound to this view is found before timing.
    // Without one, the phase waits for the rows only.
    for (const auto &o : others) {
        QWidget *tab = form.findChild<QWidget *>(QString::fromLatin1(o.tab));
        if (!tab)
            throw AppError(QStringLiteral("no tab %1").arg(QString::fromLatin1(o.tab)));
        DataGrid *tabGrid = nullptr;
        for (DataGrid *g : tab->findChildren<DataGrid *>())
            if (g->dataset() == o.view)
                tabGrid = g;
        watch.start(o.phase);
        // Choosing the tab is what opens the view on demand, so the opening runs inside the phase
        // the watch has just started.
        tabs->setCurrentWidget(tab);
        waitUntil([&] { return holdsAll(*o.view, rows[o.phase]); },
                  QStringLiteral("every row of ") + QString::fromLatin1(kPhaseNames[o.phase]));
        if (tabGrid)
            settle(tabGrid);
        watch.stop();
    }
    // One line of three values in phase order, such as "stall 5.1 230.4 48.0".
    QByteArray stalls = "stall";
    for (int i = 0; i < StallPhaseCount; ++i)
        stalls += ' ' + QByteArray::number(watch.longest(StallPhase(i)), 'f', 3);
    say(stalls);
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
    // The menu and status bar heights are added so that the area between them is 1311 by 731.
    window.resize(1311, 731 + window.menuBar()->sizeHint().height() +
                            window.statusBar()->sizeHint().height());
    window.show();
    // The same steps as settle: posted events, then pending events, then a forced paint, before
    // the peak is read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    table->viewport()->repaint();
    say("peak " + QByteArray::number(peakResidentBytes()));
    return 0;
}

namespace {

// The environment of a window child: offscreen unless told otherwise.
QProcessEnvironment childEnvironment()
{
    // A platform the caller already set, for example to watch the window, is kept; only an unset
    // one becomes offscreen.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Times the whole run of the tool, process start included, with the null device passed as its
// output.
double sqliteMs(const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    SqliteCli::run(args, {}, QProcess::nullDevice());
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

// For each repetition a window child is started; its "painted" and "shown" lines are timed live,
// and the rest of its output is parsed after it exits. The three sqlite3 baselines run right after
// each child, and one bare window child at the end gives the toolkit's own peak.
WindowResults runWindowOperations(BenchContext &ctx, const QString &searchText, int repetitions)
{
    // The child starts as the operator's program would: the settings name the root.
    SettingsStore::RegWriteString(SettingsStore::keyPath(), QStringLiteral("Path"), ctx.root);
    const QString condition = likeCondition(ctx.database, searchText);
    // The child waits for every row of each table: it is told how many there are.
    const QList<QByteArray> counts =
        SqliteCli::run({QStringLiteral("-batch"), QStringLiteral("-separator"), QStringLiteral(" "),
                        ctx.database,
                        QStringLiteral("select (select count(*) from item), (select count(*) "
                                       "from monster), (select count(*) from skill)")})
            .trimmed()
            .split(' ');
    if (counts.size() != StallPhaseCount)
        throw AppError(QStringLiteral("cannot count the rows of the three tables"));
    QStringList childArgs {QStringLiteral("--window-child"), searchText};
    for (const QByteArray &n : counts)
        childArgs << QString::fromLatin1(n);

    WindowResults r;
    r.startup.name = QStringLiteral("startup");
    r.firstPaint.name = QStringLiteral("first-paint");
    r.keystroke.name = QStringLiteral("keystroke");
    for (int i = 0; i < repetitions; ++i) {
        QProcess child;
        child.setProcessEnvironment(childEnvironment());
        QElapsedTimer t;
        t.start();
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        // Each milestone is timed as its line arrives.
        double paintedMs = -1, shownMs = -1;
        // Only "painted" and then "shown" are accepted here, in that order. Any other line before
        // "shown" throws, because the rest of the output is meant for parsing after exit.
        while (shownMs < 0) {
            // waitForReadyRead may deliver part of a line, so it is called again until a whole
            // line can be read.
            while (!child.canReadLine()) {
                if (!child.waitForReadyRead(600000))
                    throw AppError(QStringLiteral("the window did not start: ") +
                                   QString::fromLocal8Bit(child.readAllStandardError()));
            }
            const QByteArray line = child.readLine().trimmed();
            // Measured from just before the process start, so process launch and window creation
            // are included.
            const double at = double(t.nsecsElapsed()) / 1e6;
            if (line == "painted" && paintedMs < 0)
                paintedMs = at;
            else if (line == "shown" && paintedMs >= 0)
                shownMs = at;
            else
                throw AppError(QStringLiteral("unexpected window output: ") +
                               QString::fromUtf8(line));
        }
        // Twenty minutes for the typing and the two on-demand tabs after "shown".
        if (!child.waitForFinished(1200000) || child.exitCode() != 0)
            throw AppError(QStringLiteral("the window child failed: ") +
                           QString::fromLocal8Bit(child.readAllStandardError()));
        std::vector<double> keys;
        std::vector<double> stalls;
        // The peak and file figures are overwritten on each repetition, so the last run's values
        // are reported.
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> w = line.trimmed().split(' ');
            if (w.value(0) == "key")
                keys.push_back(w.value(1).toDouble());
            else if (w.value(0) == "peak")
                r.peakBytes = w.value(1).toLongLong();
            else if (w.value(0) == "files")
                r.fileBytes = w.value(1).toLongLong();
            else if (w.value(0) == "stall")
                for (int p = 1; p < w.size(); ++p)
                    stalls.push_back(w[p].toDouble());
        }
        // One key time per QChar of the text, matching the child's loop over QChar.
        if (keys.size() != size_t(searchText.size()))
            throw AppError(QStringLiteral("the window child typed %1 keys").arg(keys.size()));
        if (stalls.size() != size_t(StallPhaseCount))
            throw AppError(
                QStringLiteral("the window child measured %1 stall phases").arg(stalls.size()));
        for (double k : keys)
            r.worstKeyMs = std::max(r.worstKeyMs, k);
        for (int p = 0; p < StallPhaseCount; ++p)
            r.longestStallMs[p] = std::max(r.longestStallMs[p], stalls[size_t(p)]);
        // A run's stall figure is the largest of its three phases; the per-phase maxima over all
        // runs are kept apart.
        r.stallMs.push_back(*std::max_element(stalls.begin(), stalls.end()));
        r.firstPaint.korvelMs.push_back(paintedMs);
        r.startup.korvelMs.push_back(shownMs);
        r.keystroke.korvelMs.push_back(median(keys));

        // The baselines run after each child has exited, so the two sides never run at the same
        // time.
        r.startup.baselineMs.push_back(sqliteMs(
            {QStringLiteral("-batch"), ctx.database,
             QStringLiteral("select * from item; select * from monster; select * from skill")}));
        r.firstPaint.baselineMs.push_back(sqliteMs(
            {QStringLiteral("-batch"), ctx.database, QStringLiteral("select * from item")}));
        r.keystroke.baselineMs.push_back(
            sqliteMs({QStringLiteral("-batch"), ctx.database,
                      QStringLiteral("select count(*) from item where ") + condition}));
        std::fprintf(stderr,
                     "window run %d: first paint %.0f ms, startup %.0f ms, median key %.1f ms, "
                     "longest stall %.0f ms\n",
                     i + 1, paintedMs, shownMs, median(keys), r.stallMs.back());
    }

    // Started once, outside the repetitions; only its "peak" line is used.
    QProcess bare;
    bare.setProcessEnvironment(childEnvironment());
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

namespace {

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

}  // namespace

QStringList windowDetailLines(const WindowResults &r, const QString &searchText)
{
    QStringList lines;
    for (const BenchResult *b : {&r.firstPaint, &r.startup, &r.keystroke}) {
        QStringList runs;
        // Each repetition pushes one value to both lists, so they have the same length and index i
        // pairs the same run.
        for (size_t i = 0; i < b->korvelMs.size(); ++i)
            runs << QStringLiteral("%1/%2")
                        .arg(b->korvelMs[i], 0, 'f', 1)
                        .arg(b->baselineMs[i], 0, 'f', 1);
        lines << QStringLiteral("  %1: runs (korvel/baseline ms) %2").arg(b->name, runs.join(u' '));
    }
    lines << QStringLiteral("  first-paint: process start until the item grid has painted rows "
                            "down to its bottom; baseline reads the item table");
    lines << QStringLiteral("  keystroke: \"%1\" typed into the item grid's search box, median per "
                            "key; baseline counts the items with any column LIKE the text")
                 .arg(searchText);
    QStringList stallRuns;
    for (double ms : r.stallMs)
        stallRuns << QString::number(ms, 'f', 1);
    QStringList phases;
    for (int p = 0; p < StallPhaseCount; ++p)
        phases << QStringLiteral("%1 %2 ms")
                      .arg(QString::fromLatin1(kPhaseNames[p]))
                      .arg(r.longestStallMs[p], 0, 'f', 1);
    lines << QStringLiteral("  load-stall: runs (ms) %1; longest per phase over the runs: %2 "
                            "(a 5 ms timer, so an idle loop shows about 5 ms)")
                 .arg(stallRuns.join(u' '), phases.join(QStringLiteral(", ")));
    lines << QStringLiteral("  memory-window: of the peak, %1 MB were pages of mapped files "
                            "(libraries, fonts) at the end; the toolkit's own window (a tab "
                            "with a page of a table in Chinese, no data) peaks at %2 MB")
                 .arg(megabytes(r.fileBytes), megabytes(r.bareWindowPeakBytes));
    return lines;
}

QStringList windowTableLines(const WindowResults &r, qint64 databaseBytes)
{
    QStringList lines;
    // Reported in the order startup, first paint, keystroke; only the keystroke line gets the
    // worst single key added.
    for (const BenchResult *b : {&r.startup, &r.firstPaint, &r.keystroke})
        lines << QStringLiteral("%1: korvel %2 ms, baseline %3 ms, ratio %4%5")
                     .arg(b->name)
                     .arg(b->korvelMedian(), 0, 'f', 1)
                     .arg(b->baselineMedian(), 0, 'f', 1)
                     .arg(b->ratio(), 0, 'f', 3)
                     .arg(b == &r.keystroke
                              ? QStringLiteral(", worst key %1 ms").arg(r.worstKeyMs, 0, 'f', 1)
                              : QString());
    // No baseline: the figure is the longest blocked stretch itself.
    lines << QStringLiteral("load-stall: korvel %1 ms").arg(median(r.stallMs), 0, 'f', 1);
    // All three sizes are shown in mebibytes to one decimal, such as 1572864 bytes as 1.5.
    lines << QStringLiteral("memory-window: peak %1 MB, toolkit %2 MB, database %3 MB")
                 .arg(megabytes(r.peakBytes), megabytes(r.bareWindowPeakBytes),
                      megabytes(databaseBytes));
    return lines;
}
