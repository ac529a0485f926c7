#pragma once
// The operator's hands on the real main window: clicks go through the window
// system at a widget's position (so focus moves as a click moves it and a
// right click opens the context menu), keys go into the focused widget, menus
// are chosen by clicking their entries, and the window is closed by its close
// event. The window is active at 1366×768, as on a small laptop screen.
#include "suitsession.h"

#include "recordview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QWindow>

namespace SuitTest {

struct Journey : Session {
    explicit Journey(const QStringList &suitLines = {}) : Session(suitLines)
    {
        form->resize(1366, 768);
        QApplication::setActiveWindow(form.get());
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the main window did not become active");
        messages.clear();
    }

    // A click at a point of a widget (its centre by default), delivered to the
    // window the widget is in, as the mouse delivers it.
    static void click(QWidget *w, QPoint at = QPoint(-1, -1), Qt::MouseButton b = Qt::LeftButton)
    {
        QWidget *top = w->window();
        const QPoint p = w->mapTo(top, at == QPoint(-1, -1) ? w->rect().center() : at);
        QTest::mouseClick(top->windowHandle(), b, {}, p);
        QApplication::processEvents();
    }
    static void doubleClick(QWidget *w, QPoint at)
    {
        QWidget *top = w->window();
        const QPoint p = w->mapTo(top, at);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    }
    // The centre of a cell of a grid, scrolled into view, in its viewport.
    static QPoint cellPoint(DataGrid *grid, int row, int column, QWidget **viewport)
    {
        QTableView *v =
            grid->frozenView()->isColumnHidden(column) ? grid->view() : grid->frozenView();
        const QModelIndex i = v->model()->index(row, column);
        v->scrollTo(i);
        *viewport = v->viewport();
        return v->visualRect(i).center();
    }
    static void clickCell(DataGrid *grid, int row, int column, Qt::MouseButton b = Qt::LeftButton)
    {
        QWidget *viewport = nullptr;
        const QPoint p = cellPoint(grid, row, column, &viewport);
        click(viewport, p, b);
    }
    // The value of a suit column on the record view.
    void clickRecordLine(int suitColumn) const
    {
        auto *view = find<RecordView>(QStringLiteral("DBVertGridEh2"));
        for (int line = 0; line < view->recordModel()->rowCount(); ++line) {
            if (view->recordModel()->datasetColumn(line) != suitColumn)
                continue;
            const QModelIndex i = view->model()->index(line, 1);
            view->scrollTo(i);
            click(view->viewport(), view->visualRect(i).center());
            return;
        }
        qWarning("no line for column %d", suitColumn);
    }

    // Text typed into whatever has the focus; characters the test keyboard
    // lacks go as key events carrying the text, as an input method sends them.
    static void type(const QString &text)
    {
        for (QChar c : text) {
            QWidget *w = QApplication::focusWidget();
            if (!w) {
                qWarning("nothing has the focus");
                return;
            }
            if (c.unicode() < 0x80 && c.isPrint())
                QTest::keyClick(w, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget *w = QApplication::focusWidget();
        if (!w) {
            qWarning("nothing has the focus");
            return;
        }
        QTest::keyClick(w, k, m);
    }

    // Clicks the entry of an open popup menu.
    static bool choose(QMenu *menu, const QString &text)
    {
        if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
            return false;
        for (QAction *a : menu->actions()) {
            if (a->text() == text) {
                click(menu, menu->actionGeometry(a).center());
                return true;
            }
        }
        return false;
    }

    // The window's close event, as the title bar's close button sends it.
    bool closeWindow() const { return form->close(); }
    bool askedToSave() const
    {
        for (const ScriptedMessages::Shown &m : messages.shown)
            if (m.kind == u"question" &&
                m.text == QStringLiteral("套装已修改，尚未保存，是否开始保存"))
                return true;
        return false;
    }
    SuitIni saved() const { return SuitIni::readFile(tree.path(kFile)); }
};

}  // namespace SuitTest
