/*
 * Builds the quick-open tab, which has three frames of fixed folder and file buttons, sixteen drop
 * buttons and a version chooser. A fixed button keeps its relative path as a property. Its click
 * handler rebuilds a QuickOpen::Target from the button, resolves it against Setup().MirPath,
 * performs the open and shows any message returned. Drop buttons store what was dropped on them
 * under numbered settings keys. The chooser searches the selected drive for server folders and,
 * when one is checked or double-clicked, sets Setup().MirPath. m_settingChecks keeps changes the
 * code makes to check states from reaching the itemChanged handler.
 */
#include "quickopentab.h"

#include "MyButton.h"
#include "drives.h"
#include "errors.h"
#include "guard.h"
#include "messages.h"
#include "settingsstore.h"
#include "setup.h"
#include "targets.h"
#include "versions.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// These hints also serve as the labels' tooltips, and Button24Click restores the labels from those
// tooltips. Changing one tooltip without the other would break that reset.
const QString kVersionHint = QStringLiteral("当前版本：未选择");
const QString kPathHint = QStringLiteral("版本路径：未选择");

// Which fixed targets a frame holds (buildTargetFrame's kind).
enum Frame { DirFrame, PellmarkFrame, FileFrame };

// Any kind other than the first two falls through to the file targets.
const QList<QuickOpen::Target> &targetsOf(int frame)
{
    switch (frame) {
    case DirFrame: return QuickOpen::dirTargets();
    case PellmarkFrame: return QuickOpen::pellmarkTargets();
    default: return QuickOpen::fileTargets();
    }
}

// The relative path a fixed button stands for, kept on the button as its hint.
const char kRelative[] = "relative";

}  // namespace

void VersionList::mouseDoubleClickEvent(QMouseEvent *ev)
{
    // The base handler runs first, so the current row already reflects the click when
    // doubleClicked reaches CheckListBox1DblClick.
    QListWidget::mouseDoubleClickEvent(ev);
    emit doubleClicked();
}

QuickOpenTab::QuickOpenTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet6"));
    // The frames side by side need more width than a small screen offers: they
    // scroll inside the tab instead of making the whole window wider.
    auto *content = new QWidget;
    auto *scroll = new QScrollArea(this);
    // The content is resized to the viewport's width and scrolls only when the frames cannot fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scroll);
    auto *outer = new QHBoxLayout(content);
    auto *left = new QVBoxLayout;
    auto *topRow = new QHBoxLayout;
    // Two rows of folder buttons: in one row they and the chooser beside them
    // are wider than a 1366-pixel screen.
    topRow->addWidget(buildTargetFrame(QStringLiteral("目录"), QStringLiteral("目录"), DirFrame, 4),
                      4);
    // The 4:2 stretch matches the two frames' column counts, so buttons in both frames get about
    // the same width.
    topRow->addWidget(buildTargetFrame(QStringLiteral("GroupBox14"), QStringLiteral("Pellmark目录"),
                                       PellmarkFrame, 2),
                      2);
    left->addLayout(topRow);
    left->addWidget(
        buildTargetFrame(QStringLiteral("GroupBox12"), QStringLiteral("文件"), FileFrame, 7));
    // Stretch 1, together with the drop buttons' Expanding policy, hands the leftover height to
    // the drop grid.
    left->addWidget(buildDropButtons(), 1);
    outer->addLayout(left, 1);
    outer->addWidget(buildVersionChooser());
    scroll->setWidget(content);
}

QGroupBox *QuickOpenTab::buildTargetFrame(const QString &name, const QString &caption, int kind,
                                          int columns)
{
    auto *box = new QGroupBox(caption, this);
    box->setObjectName(name);
    auto *grid = new QGridLayout(box);
    const QList<QuickOpen::Target> &targets = targetsOf(kind);
    for (int i = 0; i < targets.size(); ++i) {
        const QuickOpen::Target &t = targets.at(i);
        auto *b = new QPushButton(t.caption, box);
        b->setObjectName(t.control);
        // The relative path is stored on the button because the click handlers rebuild the Target
        // from the button's name, text and this property rather than capturing it.
        b->setProperty(kRelative, t.relative);
        b->setToolTip(t.relative);
        b->setMinimumHeight(30);
        // Row and column come from the index: with 4 columns, the sixth target (i = 5) lands in
        // row 1, column 1.
        grid->addWidget(b, i / columns, i % columns);
        switch (t.kind) {
        case QuickOpen::TargetKind::Folder:
            connect(b, &QPushButton::clicked, this, guarded([this, b] { Dir1Click(b); }));
            break;
        case QuickOpen::TargetKind::DriveFolder:
            // The button is not passed on: Pellmark4Click always opens the last pellmark target,
            // whichever DriveFolder button was clicked.
            connect(b, &QPushButton::clicked, this, guarded([this] { Pellmark4Click(); }));
            break;
        case QuickOpen::TargetKind::File:
            connect(b, &QPushButton::clicked, this, guarded([this, b] { File1Click(b); }));
            break;
        }
    }
    return box;
}

QGroupBox *QuickOpenTab::buildDropButtons()
{
    auto *box = new QGroupBox(QStringLiteral("快捷打开(支持所有文件及目录，需自行拖入)"), this);
    box->setObjectName(QStringLiteral("GroupBox13"));
    auto *grid = new QGridLayout(box);
    // Tags 1 to 16 are the slot numbers that loadDropButtons indexes setup.FilePath and FileName
    // by and that DrapButton1DropFiles uses in its settings keys. In the 4-by-4 grid, n = 6 goes
    // to row 1, column 1.
    for (int n = 1; n <= 16; ++n) {
        auto *b = new TMyButton(box);
        b->setObjectName(QStringLiteral("DrapButton%1").arg(n));
        b->setTag(n);
        b->setMinimumHeight(44);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        grid->addWidget(b, (n - 1) / 4, (n - 1) % 4);
        connect(b, &QPushButton::clicked, this, guarded([this, b] { DrapButton1Click(b); }));
        // The inner lambda runs at once inside runGuarded, so capturing sender by reference is
        // enough.
        connect(b, &TMyButton::OnDropFiles, this,
                [this](TMyButton *sender) { runGuarded([&] { DrapButton1DropFiles(sender); }); });
        // Index n - 1 holds the button tagged n, which is what dropButton relies on.
        m_dropButtons.append(b);
    }
    return box;
}

QGroupBox *QuickOpenTab::buildVersionChooser()
{
    auto *box = new QGroupBox(QStringLiteral("版本选择"), this);
    box->setObjectName(QStringLiteral("GroupBox15"));
    // As wide as its buttons need in the font at hand, not a fixed width that cuts them.
    box->setMinimumWidth(380);
    auto *column = new QVBoxLayout(box);
    auto *row = new QHBoxLayout;
    Label51 = new QLabel(QStringLiteral("磁盘："), box);
    Label51->setObjectName(QStringLiteral("Label51"));
    ComboBox2 = new QComboBox(box);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(false);
    ComboBox2->setMinimumWidth(90);
    Button23 = new QPushButton(QStringLiteral("开始搜索"), box);
    Button23->setObjectName(QStringLiteral("Button23"));
    Button24 = new QPushButton(QStringLiteral("默认目录"), box);
    Button24->setObjectName(QStringLiteral("Button24"));
    row->addWidget(Label51);
    row->addWidget(ComboBox2, 1);
    row->addWidget(Button23);
    row->addWidget(Button24);
    column->addLayout(row);

    // Both labels start with the hint as text and as tooltip.
    Label52 = new QLabel(kVersionHint, box);
    Label52->setObjectName(QStringLiteral("Label52"));
    Label52->setToolTip(kVersionHint);
    Label53 = new QLabel(kPathHint, box);
    Label53->setObjectName(QStringLiteral("Label53"));
    Label53->setToolTip(kPathHint);
    for (QLabel *l : {Label52, Label53}) {
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(l);
    }

    CheckListBox1 = new VersionList(box);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    column->addWidget(CheckListBox1, 1);

    connect(Button23, &QPushButton::clicked, this, guarded([this] { Button23Click(); }));
    connect(Button24, &QPushButton::clicked, this, guarded([this] { Button24Click(); }));
    // itemChanged also fires when the code sets check states. The flag lets only the user's own
    // toggles through, so chooseVersion does not trigger itself again.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_settingChecks)
            runGuarded([&] { CheckListBox1ClickCheck(CheckListBox1->row(item)); });
    });
    connect(CheckListBox1, &VersionList::doubleClicked, this,
            guarded([this] { CheckListBox1DblClick(); }));
    return box;
}

TMyButton *QuickOpenTab::dropButton(int n) const
{
    // Returns nullptr outside 1 to 16, and for every n before buildDropButtons has run.
    return n >= 1 && n <= m_dropButtons.size() ? m_dropButtons.at(n - 1) : nullptr;
}

void QuickOpenTab::loadDropButtons(const TSetup &setup)
{
    // Assumes all sixteen buttons exist: the dropButton result is used without a null check.
    for (int n = 1; n <= 16; ++n) {
        TMyButton *b = dropButton(n);
        b->setFilesPath(setup.FilePath[n]);
        b->setFilesName(setup.FileName[n]);
        b->setText(setup.FileName[n]);
        b->setToolTip(setup.FilePath[n]);
    }
}

void QuickOpenTab::FillFixedDrives()
{
    ComboBox2->clear();
    ComboBox2->addItems(QuickOpen::FixedDrives());
    // The starting selection is left to initialDriveIndex, which is given only the number of
    // entries.
    ComboBox2->setCurrentIndex(QuickOpen::initialDriveIndex(ComboBox2->count()));
}

void QuickOpenTab::showVersionLabels(const QString &v)
{
    Label52->setText(QStringLiteral("当前版本：") + QuickOpen::ReadGameName(v));
    Label53->setText(QStringLiteral("版本路径：") + v);
}

void QuickOpenTab::showMessageFor(const QString &boxText)
{
    // An empty result means the open succeeded and shows no box.
    if (!boxText.isEmpty())
        Messages::instance().openError(boxText);
}

void QuickOpenTab::Dir1Click(QAbstractButton *sender)
{
    // The kind is always Folder because only Folder buttons are connected here. An empty mount
    // list is passed to targetPath.
    const QuickOpen::Target t {sender->objectName(), sender->text(),
                               sender->property(kRelative).toString(),
                               QuickOpen::TargetKind::Folder};
    showMessageFor(
        QuickOpen::perform(QuickOpen::folderClick(QuickOpen::targetPath(t, Setup().MirPath, {}))));
}

void QuickOpenTab::Pellmark4Click()
{
    // pellmarkTargets must not be empty. This is the only click that gives targetPath the current
    // mount roots.
    const QuickOpen::Target &t = QuickOpen::pellmarkTargets().back();
    const QString path = QuickOpen::targetPath(t, Setup().MirPath, QuickOpen::mountRoots());
    showMessageFor(QuickOpen::perform(QuickOpen::folderClick(path)));
}

void QuickOpenTab::File1Click(QAbstractButton *sender)
{
    const QuickOpen::Target t {sender->objectName(), sender->text(),
                               sender->property(kRelative).toString(), QuickOpen::TargetKind::File};
    showMessageFor(
        QuickOpen::perform(QuickOpen::fileClick(QuickOpen::targetPath(t, Setup().MirPath, {}))));
}

void QuickOpenTab::DrapButton1Click(TMyButton *sender)
{
    showMessageFor(QuickOpen::perform(QuickOpen::dropTargetClick(sender->FilesPath())));
}

void QuickOpenTab::DrapButton1DropFiles(TMyButton *sender)
{
    // The tag names the slot, so the path and the name are written under CustomFile<n> and
    // CustomName<n>.
    const int n = sender->Tag();
    const QString key = SettingsStore::keyPath();
    SettingsStore::RegWriteString(key, QStringLiteral("CustomFile%1").arg(n), sender->FilesPath());
    SettingsStore::RegWriteString(key, QStringLiteral("CustomName%1").arg(n), sender->FilesName());
    sender->setToolTip(sender->FilesPath());
}

void QuickOpenTab::Button23Click()
{
    // Cleared first, so a refused or failed search leaves an empty list rather than the previous
    // results.
    CheckListBox1->clear();
    if (ComboBox2->currentIndex() < 0) {
        Messages::instance().information(QStringLiteral("请先选择要搜索的磁盘！"));
        return;
    }
    QStringList found;
    QStringList tooLarge;
    try {
        // tooLarge collects Config.ini files over kIniSizeLimit, which the search skips instead of
        // reading.
        QuickOpen::GetDirs(QuickOpen::searchRoot(ComboBox2->currentText()), found, &tooLarge);
    } catch (const AppError &e) {
        // A drive that cannot be listed is said so, not shown as an empty list.
        Messages::instance().openError(e.text());
        return;
    }
    // Set around the fill because adding checkable items triggers itemChanged.
    m_settingChecks = true;
    for (const QString &dir : found) {
        auto *item = new QListWidgetItem(dir, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_settingChecks = false;
    // Otherwise a folder the operator knows to hold a server would be missing without a word.
    if (!tooLarge.isEmpty()) {
        QStringList shown;
        for (const QString &file : std::as_const(tooLarge))
            shown.append(QDir::toNativeSeparators(file));
        Messages::instance().information(
            QStringLiteral("以下 Config.ini 超过 %1 MB，已跳过未读：\r\n")
                .arg(QuickOpen::kIniSizeLimit / (1024 * 1024)) +
            shown.join(QStringLiteral("\r\n")));
    }
}

void QuickOpenTab::Button24Click()
{
    TSetup &s = Setup();
    // MirPath is set before the folder is checked and keeps that value even when the folder is
    // missing. Only the labels go back to their hints.
    s.MirPath = s.Path + QDir::separator();
    if (QFileInfo(s.MirPath).isDir()) {
        showVersionLabels(s.MirPath);
    } else {
        Label52->setText(Label52->toolTip());
        Label53->setText(Label53->toolTip());
    }
}

void QuickOpenTab::chooseVersion(int index)
{
    m_settingChecks = true;
    // Makes the checks behave as a single choice: every item is unchecked except index, and index
    // -1 unchecks all of them.
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        QListWidgetItem *item = CheckListBox1->item(i);
        item->setCheckState(i == index ? Qt::Checked : Qt::Unchecked);
        item->setSelected(i == index);
    }
    m_settingChecks = false;
    // An out-of-range index clears the checks but leaves MirPath as it was.
    if (index < 0 || index >= CheckListBox1->count())
        return;
    CheckListBox1->setCurrentRow(index);
    // MirPath takes the listed folder text exactly as the search produced it.
    Setup().MirPath = CheckListBox1->item(index)->text();
    showVersionLabels(Setup().MirPath);
}

void QuickOpenTab::CheckListBox1ClickCheck(int index)
{
    // Unchecking the checked item also arrives here with its own row, so it is checked again: a
    // checked version cannot be unchecked by a click.
    chooseVersion(index);
}

void QuickOpenTab::CheckListBox1DblClick()
{
    // With no current row, currentRow is -1, which clears every check and changes nothing else.
    chooseVersion(CheckListBox1->currentRow());
}
