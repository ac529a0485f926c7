/*
 * Binds a row of ten tool buttons to a Dataset. TRzImageList holds pixmaps and signals when they
 * are replaced. Each TRzNavigatorToolButton reports left presses to its bar and draws the bar's
 * dotted focus mark. TRzDBNavigatorEx listens to the dataset's signals and, on every one of them,
 * works out again which buttons are enabled. It routes clicks and the Space key through runGuarded
 * to BtnClick, which moves or edits the dataset and then calls the host's hooks. It also fits the
 * buttons across its width, giving leftover pixels to buttons spread along the row.
 */
#include "RzDBNavEx.h"

#include "dataset.h"
#include "guard.h"
#include "messages.h"
#include "saveview.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Indexed by the button's enum value; the constructor names each button from this table, so the
// order must match the enum.
const char *const kButtonNames[RzNavigatorButtonCount] = {
    "nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
    "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh",
};

// Same order as kButtonNames; defaultHints() builds the list from this, and setHints() compares
// against it.
const char *const kDefaultHints[RzNavigatorButtonCount] = {
    "Go to First record",  "Go to Previous record",  "Go to Next record",    "Go to Last record",
    "Insert a new record", "Delete selected record", "Edit selected record", "Post Changes",
    "Cancel Changes",      "Refresh record data",
};

constexpr int kIconSize = 16;

// Whether w sits somewhere in the layout tree of its parent.
bool layoutHolds(QLayout *layout, QWidget *w)
{
    // item->layout() is null for a plain widget item, so the recursion ends here.
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w)
            return true;
        if (layoutHolds(item->layout(), w))
            return true;
    }
    return false;
}

}  // namespace

// ---- TRzImageList ----------------------------------------------------------

void TRzImageList::setImages(const QList<QPixmap> &images)
{
    // The navigator connects changed() to applyAllImages, so replacing the list redraws every icon
    // at once.
    m_images = images;
    emit changed();
}

QPixmap TRzImageList::image(int i) const
{
    // An index out of range, including -1, gives a null pixmap rather than failing.
    return i >= 0 && i < m_images.size() ? m_images[i] : QPixmap();
}

// ---- TRzNavigatorToolButton ------------------------------------------------

TRzNavigatorToolButton::TRzNavigatorToolButton(TRzDBNavigatorEx *navigator,
                                               TRzNavigatorButton navBtn)
    : QToolButton(navigator), m_navigator(navigator), m_navBtn(navBtn)
{
    // The object name comes from the table, e.g. nbNext for the third button.
    setObjectName(QString::fromLatin1(kButtonNames[navBtn]));
    setFocusPolicy(Qt::NoFocus);  // the bar takes the focus, the buttons show it
    setIconSize(QSize(kIconSize, kIconSize));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TRzNavigatorToolButton::setNavStyle(TRzNavigatorButtonStyle style)
{
    m_navStyle = style;
    // Held down, Prior and Next repeat: first after 400 ms, then every 100 ms.
    const bool repeat = (style & nbsAllowTimer) != 0;
    setAutoRepeat(repeat);
    setAutoRepeatDelay(400);
    setAutoRepeatInterval(100);
}

void TRzNavigatorToolButton::mousePressEvent(QMouseEvent *ev)
{
    // The bar learns of the press before the base class handles it, so the focused button and the
    // bar's focus are set before clicked() fires on release.
    if (ev->button() == Qt::LeftButton)
        m_navigator->buttonPressed(this);
    QToolButton::mousePressEvent(ev);
}

void TRzNavigatorToolButton::paintEvent(QPaintEvent *ev)
{
    QToolButton::paintEvent(ev);
    // The mark is drawn only when the style asks for it, the bar has focus, and this is the bar's
    // focused button.
    if (!(m_navStyle & nbsFocusRect) || !m_navigator->hasFocus() ||
        m_navigator->focusedButton() != m_navBtn)
        return;
    QPainter p(this);
    // The mark is inset from the edge and shifts one pixel when the button is down, following the
    // pressed look.
    QRect r = rect().adjusted(3, 3, -4, -4);
    if (isDown())
        r.translate(1, 1);
    p.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// ---- TRzDBNavigatorEx ------------------------------------------------------

TRzDBNavigatorEx::TRzDBNavigatorEx(QWidget *parent) : QWidget(parent)
{
    // Tab gives focus; a mouse press gives it through buttonPressed().
    setFocusPolicy(Qt::TabFocus);
    resize(241, 25);
    for (int n = 0; n < RzNavigatorButtonCount; ++n) {
        auto b = static_cast<TRzNavigatorButton>(n);
        auto *btn = new TRzNavigatorToolButton(this, b);
        // Only Prior and Next get nbsAllowTimer; every button gets the focus mark.
        btn->setNavStyle(b == nbPrior || b == nbNext ? (nbsAllowTimer | nbsFocusRect)
                                                     : nbsFocusRect);
        btn->setAutoRaise(m_flat);
        connect(btn, &QToolButton::clicked, this, [this, btn] {
            // When the action fails, a button held down for auto-repeat is released so the failure
            // does not repeat.
            const bool ok = runGuarded([this, btn] { BtnClick(btn->NavBtn()); });
            // A repeated click that fails stops the repetition.
            if (!ok && btn->isDown())
                btn->setDown(false);
        });
        m_buttons[n] = btn;
    }
    // Hints and icons come first, then the layout; ActiveChanged() then disables every button,
    // since no dataset is linked yet.
    applyHints();
    applyAllImages();
    AdjustSize();
    ActiveChanged();
}

TRzDBNavigatorEx::~TRzDBNavigatorEx()
{
    for (const auto &c : m_dsConnections)
        disconnect(c);
}

void TRzDBNavigatorEx::setDataSource(Dataset *ds)
{
    // Setting the same source again must not add a second set of connections.
    if (ds == m_ds)
        return;
    for (const auto &c : m_dsConnections)
        disconnect(c);
    m_dsConnections.clear();
    m_ds = ds;
    if (ds) {
        // Every notification of the view re-evaluates the whole bar: it is ten
        // flags, and evaluating all of them never leaves one stale.
        auto update = [this] { ActiveChanged(); };
        // The connections are kept so that a new source, or the destructor, can drop them.
        m_dsConnections << connect(ds, &Dataset::activeChanged, this, update)
                        << connect(ds, &Dataset::rowsReset, this, update)
                        << connect(ds, &Dataset::rowChanged, this, update)
                        << connect(ds, &Dataset::rowInserted, this, update)
                        << connect(ds, &Dataset::currentChanged, this, update)
                        << connect(ds, &Dataset::stateChanged, this, update)
                        << connect(ds, &QObject::destroyed, this, [this] {
                               // After the dataset is gone, the pointer is cleared so that
                               // linked() and BtnClick never reach it.
                               m_ds = nullptr;
                               m_dsConnections.clear();
                               ActiveChanged();
                           });
    }
    ActiveChanged();
}

void TRzDBNavigatorEx::setEnablementStyle(TRzNavigatorEnablementStyle style)
{
    m_enablementStyle = style;
    ActiveChanged();
}

void TRzDBNavigatorEx::setVisibleButtons(TRzNavigatorButtons buttons)
{
    // Bits beyond the ten buttons are dropped.
    m_visible = buttons & RzAllNavigatorButtons;
    AdjustSize();
    updateGeometry();
}

void TRzDBNavigatorEx::setFlat(bool flat)
{
    m_flat = flat;
    for (auto *b : m_buttons)
        b->setAutoRaise(flat);
}

// ---- hints -----------------------------------------------------------------

QStringList TRzDBNavigatorEx::defaultHints()
{
    QStringList l;
    for (const char *h : kDefaultHints)
        l << QString::fromLatin1(h);
    return l;
}

void TRzDBNavigatorEx::setHints(const QStringList &hints)
{
    // The built-in list itself is not stored as a user list.
    m_hints = hints == defaultHints() ? QStringList() : hints;
    applyHints();
}

QString TRzDBNavigatorEx::hintOf(TRzNavigatorButton b) const
{
    // The tool tip holds the hint in effect: the user's hint or the default.
    return m_buttons[b]->toolTip();
}

void TRzDBNavigatorEx::applyHints()
{
    const QStringList defs = defaultHints();
    for (int n = 0; n < RzNavigatorButtonCount; ++n) {
        QString hint = defs[n];
        // An empty entry, or a list that is too short, falls back to the default; e.g. a list of
        // three hints leaves buttons 3 to 9 with their defaults.
        if (n < m_hints.size() && !m_hints[n].isEmpty())
            hint = m_hints[n];
        m_buttons[n]->setToolTip(hint);
    }
}

// ---- pictures --------------------------------------------------------------

void TRzDBNavigatorEx::setImageIndex(int slot, int index)
{
    // There are two slots per button: the even slot is the enabled picture, the odd slot the
    // disabled one, so slot 5 is button 2's disabled picture.
    if (slot < 0 || slot >= TRzDBNavigatorExImageIndexes::Count)
        return;
    m_imageIndexes.setIndex(slot, index);
    applyImages(slot / 2);
}

void TRzDBNavigatorEx::setImages(TRzImageList *images)
{
    if (m_imagesConnection)
        disconnect(m_imagesConnection);
    m_images = images;
    if (images)
        m_imagesConnection =
            connect(images, &TRzImageList::changed, this, &TRzDBNavigatorEx::applyAllImages);
    applyAllImages();
}

void TRzDBNavigatorEx::applyImages(int ordinal)
{
    QPixmap enabled, disabled;
    const int e = m_imageIndexes.index(2 * ordinal);
    // The image list is used only when the enabled index is set; otherwise both pictures are the
    // built-in ones.
    if (m_images && e != -1) {
        enabled = m_images->image(e);
        disabled = m_images->image(m_imageIndexes.index(2 * ordinal + 1));
    } else {
        enabled = builtInImage(2 * ordinal);
        disabled = builtInImage(2 * ordinal + 1);
    }
    QIcon icon;
    icon.addPixmap(enabled, QIcon::Normal);
    // Without a disabled picture, the icon has only the normal pixmap, and Qt derives the disabled
    // look from it.
    if (!disabled.isNull())
        icon.addPixmap(disabled, QIcon::Disabled);
    m_buttons[ordinal]->setIcon(icon);
}

void TRzDBNavigatorEx::applyAllImages()
{
    for (int n = 0; n < RzNavigatorButtonCount; ++n)
        applyImages(n);
}

// ---- enabling --------------------------------------------------------------

bool TRzDBNavigatorEx::linked() const
{
    // A disabled widget counts as unlinked; changeEvent re-runs ActiveChanged when that changes.
    return isEnabled() && m_ds && m_ds->isActive();
}

bool TRzDBNavigatorEx::editing() const
{
    return m_ds &&
           (m_ds->state() == Dataset::State::Edit || m_ds->state() == Dataset::State::Insert);
}

void TRzDBNavigatorEx::ActiveChanged()
{
    if (!linked()) {
        for (auto *b : m_buttons)
            b->setEnabled(false);
        return;
    }
    DataChanged();
    EditingChanged();
}

void TRzDBNavigatorEx::DataChanged()
{
    const bool on = linked();
    // Under nesNoBrowseOnEdit a pending edit also locks browsing and deleting.
    const bool browse = on && !(m_enablementStyle == nesNoBrowseOnEdit && editing());
    // At the first row bof() holds, so First and Prior go off; eof() does the same for Next and
    // Last.
    const bool up = browse && !m_ds->bof();
    const bool down = browse && !m_ds->eof();
    m_buttons[nbFirst]->setEnabled(up);
    m_buttons[nbPrior]->setEnabled(up);
    m_buttons[nbNext]->setEnabled(down);
    m_buttons[nbLast]->setEnabled(down);
    // bof() and eof() together mean there are no rows, so there is nothing to delete.
    m_buttons[nbDelete]->setEnabled(browse && m_ds->canModify() && !(m_ds->bof() && m_ds->eof()));
}

void TRzDBNavigatorEx::EditingChanged()
{
    const bool canModify = linked() && m_ds->canModify();
    const bool pending = editing();
    // Insert is locked by a pending edit only under nesNoBrowseOnEdit; Edit needs nothing pending,
    // while Post and Cancel need a pending edit.
    m_buttons[nbInsert]->setEnabled(canModify &&
                                    !(m_enablementStyle == nesNoBrowseOnEdit && pending));
    m_buttons[nbEdit]->setEnabled(canModify && !pending);
    m_buttons[nbPost]->setEnabled(canModify && pending);
    m_buttons[nbCancel]->setEnabled(canModify && pending);
    m_buttons[nbRefresh]->setEnabled(canModify);
}

// ---- click -----------------------------------------------------------------

void TRzDBNavigatorEx::BtnClick(TRzNavigatorButton navBtn)
{
    // Without an active dataset, only the onClick hook runs.
    if (m_ds && m_ds->isActive()) {
        if (m_beforeAction)
            m_beforeAction(this, navBtn);
        bool go = true;
        switch (navBtn) {
        case nbFirst: m_ds->first(); break;
        case nbPrior: m_ds->prior(); break;
        case nbNext: m_ds->next(); break;
        case nbLast: m_ds->last(); break;
        // Insert and Refresh do nothing here; Refresh reloads below, after the hooks.
        case nbInsert: break;  // the host inserts
        case nbDelete:
            if (m_confirmDelete) {
                const auto answer = Messages::instance().question(
                    QStringLiteral(" 删除数据"),
                    QStringLiteral(
                        "批量删除需整行选择，否则仅删除单行数据\r\n是否继续删除选中的数据? "),
                    Messages::Yes | Messages::No, Messages::Question);
                // This case removes no row itself: answering No sets go to false and skips the
                // hooks that follow.
                go = answer == Messages::Yes;
            }
            break;
        case nbEdit:
            // Edit starts only from browsing, and only when there is at least one row.
            if (m_ds->state() == Dataset::State::Browse && m_ds->recordCount() > 0)
                m_ds->edit();
            break;
        case nbPost:
            // A refused row is reported and ends the click; it stays as typed.
            if (editing() && !SaveView(*m_ds))
                return;
            break;
        case nbCancel:
            if (editing())
                m_ds->cancel();
            break;
        case nbRefresh: break;  // after the host has saved
        }
        if (go) {
            // The hooks run in a fixed order: the date hook (only with m_saveDate), then
            // afterAction, then the refresh. The dataset is checked again before the refresh,
            // since a hook may have closed it or cleared it.
            if (m_saveDate && m_afterSaveDBDate)
                m_afterSaveDBDate(navBtn);
            if (m_afterAction)
                m_afterAction(navBtn);
            if (navBtn == nbRefresh && m_ds && m_ds->isActive())
                m_ds->refresh();
        }
    }
    // onClick runs after a cancelled delete too; only a refused Post skips it, through the return
    // above.
    if (m_onClick)
        m_onClick(this, navBtn);
}

// ---- keyboard and focus ----------------------------------------------------

void TRzDBNavigatorEx::setFocusedButton(TRzNavigatorButton b)
{
    if (b == m_focused)
        return;
    // Both the old and the new button repaint, so the focus mark moves from one to the other.
    const TRzNavigatorButton old = m_focused;
    m_focused = b;
    m_buttons[old]->update();
    m_buttons[b]->update();
}

void TRzDBNavigatorEx::buttonPressed(TRzNavigatorToolButton *b)
{
    setFocusedButton(b->NavBtn());
    // The bar takes focus on a press only when its policy allows Tab focus.
    if ((focusPolicy() & Qt::TabFocus) && !hasFocus())
        setFocus(Qt::MouseFocusReason);
}

void TRzDBNavigatorEx::keyPressEvent(QKeyEvent *ev)
{
    switch (ev->key()) {
    case Qt::Key_Space: {
        TRzNavigatorToolButton *b = m_buttons[m_focused];
        // Space acts like a click, but only on a visible, enabled button.
        if (b->isEnabled() && (m_visible & navButtonBit(m_focused)))
            runGuarded([this] { BtnClick(m_focused); });
        return;
    }
    case Qt::Key_Left:
        // Left moves to the nearest visible button before this one; when there is none, focus
        // stays where it is. Right does the same in the other direction.
        for (int n = int(m_focused) - 1; n >= nbFirst; --n) {
            if (m_visible & navButtonBit(TRzNavigatorButton(n))) {
                setFocusedButton(TRzNavigatorButton(n));
                break;
            }
        }
        return;
    case Qt::Key_Right:
        for (int n = int(m_focused) + 1; n <= nbRefresh; ++n) {
            if (m_visible & navButtonBit(TRzNavigatorButton(n))) {
                setFocusedButton(TRzNavigatorButton(n));
                break;
            }
        }
        return;
    default: QWidget::keyPressEvent(ev);
    }
}

void TRzDBNavigatorEx::focusInEvent(QFocusEvent *ev)
{
    QWidget::focusInEvent(ev);
    m_buttons[m_focused]->update();
}

void TRzDBNavigatorEx::focusOutEvent(QFocusEvent *ev)
{
    QWidget::focusOutEvent(ev);
    m_buttons[m_focused]->update();
}

void TRzDBNavigatorEx::changeEvent(QEvent *ev)
{
    QWidget::changeEvent(ev);
    if (ev->type() == QEvent::EnabledChange)
        ActiveChanged();
}

// ---- layout ----------------------------------------------------------------

TRzDBNavigatorEx::Layout TRzDBNavigatorEx::computeLayout(int width, int height,
                                                         TRzNavigatorButtons visible, bool aligned)
{
    Layout l;
    int count = 0;
    for (int n = 0; n < RzNavigatorButtonCount; ++n)
        if (visible & (1u << n))
            ++count;
    // At least one, so the division below never divides by zero.
    if (count == 0)
        count = 1;
    width = qMax(width, count * MinButtonWidth);
    height = qMax(height, MinButtonHeight);
    l.buttonWidth = width / count;
    const int used = count * l.buttonWidth;
    // When the bar is not in its parent's layout, it shrinks to whole buttons and no pixels are
    // left over.
    if (!aligned)
        width = used;
    l.width = width;
    l.height = height;
    // The pixels left over go one each to some buttons, spread evenly along the
    // row by a running error term.
    const int remainder = width - used;
    // Example: width 245 with ten buttons gives buttonWidth 24 and remainder 5. The error term
    // starts at 5 and alternates between 0 and 5, so every second button gets one extra pixel, and
    // 240 + 5 fills 245.
    int error = count / 2;
    int x = 0;
    for (int n = 0; n < RzNavigatorButtonCount; ++n) {
        if (visible & (1u << n)) {
            int extra = 0;
            if (remainder != 0) {
                error -= remainder;
                if (error < 0) {
                    error += count;
                    extra = 1;
                }
            }
            l.rects[n] = QRect(x, 0, l.buttonWidth + extra, height);
            x += l.buttonWidth + extra;
        } else {
            // Hidden buttons are placed just past the right edge; AdjustSize also hides them.
            l.rects[n] = QRect(width + 1, 0, l.buttonWidth, height);
        }
    }
    return l;
}

bool TRzDBNavigatorEx::alignedToParent() const
{
    // Inside a layout, the bar keeps the size it is given; otherwise it fits itself.
    return parentWidget() &&
           layoutHolds(parentWidget()->layout(), const_cast<TRzDBNavigatorEx *>(this));
}

void TRzDBNavigatorEx::AdjustSize()
{
    // resize() below raises resizeEvent, which calls AdjustSize again; the flag stops that nested
    // call.
    if (m_fitting)
        return;
    m_fitting = true;
    const bool aligned = alignedToParent();
    const Layout l = computeLayout(width(), height(), m_visible, aligned);
    if (l.width != width() || l.height != height())
        resize(l.width, l.height);
    m_buttonWidth = l.buttonWidth;
    for (int n = 0; n < RzNavigatorButtonCount; ++n) {
        m_buttons[n]->setGeometry(l.rects[n]);
        m_buttons[n]->setVisible((m_visible & (1u << n)) != 0);
    }
    m_fitting = false;
}

void TRzDBNavigatorEx::resizeEvent(QResizeEvent *ev)
{
    QWidget::resizeEvent(ev);
    AdjustSize();
}

QSize TRzDBNavigatorEx::sizeHint() const
{
    int count = 0;
    for (int n = 0; n < RzNavigatorButtonCount; ++n)
        if (m_visible & (1u << n))
            ++count;
    // Twenty-four pixels per visible button, and room for one button when all are hidden.
    return QSize(qMax(count, 1) * 24, 25);
}

QSize TRzDBNavigatorEx::minimumSizeHint() const
{
    int count = 0;
    for (int n = 0; n < RzNavigatorButtonCount; ++n)
        if (m_visible & (1u << n))
            ++count;
    // The smallest bar that still holds MinButtonWidth for each visible button.
    return QSize(qMax(count, 1) * MinButtonWidth, MinButtonHeight);
}
