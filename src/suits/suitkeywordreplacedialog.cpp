/*
 * A dialog with two text boxes for replacing keywords in suits. Its button splits both boxes into
 * lines and has checkSuitReplace vet them; on any result but Ok it shows suitReplaceMessage and
 * stops. Otherwise it takes the grid's view on loan, returns it to its remembered place, and runs
 * SuitKeywordReplace over the stored rows the view shows, with the grid's updates held throughout.
 */
#include "suitkeywordreplacedialog.h"

#include "datagrid.h"
#include "dataset.h"
#include "guard.h"
#include "messages.h"
#include "suitedit.h"
#include "viewloan.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

SuitKeywordReplaceDialog::SuitKeywordReplaceDialog(DataGrid *suitGrid, QWidget *parent)
    : QDialog(parent), m_grid(suitGrid)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("套装关键字替换"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("被替换关键字"), this), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("替换为"), this), 0, 1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    for (QPlainTextEdit *m : {Memo1, Memo2})
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(Memo1, 1, 0);
    layout->addWidget(Memo2, 1, 1);
    Button1 = new QPushButton(QStringLiteral("开始替换"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Button1, 2, 0, 1, 2);
    setFixedSize(420, 360);
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

void SuitKeywordReplaceDialog::Button1Click()
{
    Dataset *view = m_grid->dataset();
    // Each box is split at line feeds only, so an empty box still gives a one-item list holding an
    // empty line.
    const QStringList keys = Memo1->toPlainText().split(u'\n');
    const QStringList repl = Memo2->toPlainText().split(u'\n');
    if (const SuitReplaceCheck check = checkSuitReplace(keys, repl);
        check != SuitReplaceCheck::Ok) {
        Messages::instance().information(suitReplaceMessage(check));
        return;
    }
    // With the view inactive nothing is replaced, yet the completion message below is still shown.
    if (view->isActive()) {
        m_grid->beginUpdate();
        try {
            // The category filter stays: only the suits it shows are handled.
            ViewLoan loan(*view, {.search = true});
            loan.returnTo(loan.remembered(), ViewLoan::Otherwise::First);
            SuitKeywordReplace(view->table(), view->shownStoredRows(), keys, repl);
        } catch (...) {
            m_grid->endUpdate();
            throw;
        }
        m_grid->endUpdate();
    }
    Messages::instance().information(QStringLiteral("替换完成！"));
}
