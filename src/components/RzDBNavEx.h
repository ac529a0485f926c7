#pragma once
// TRzDBNavigatorEx: a bar of ten buttons that moves through a Dataset's rows and
// edits them. Insert and Delete do nothing by themselves: after every button's
// own action the bar raises AfterSaveDBDate (when SaveDate is on) and the host
// decides what inserting, deleting and saving mean for its table.
//
// Events are plain callbacks rather than signals so that an error thrown by a
// host handler travels back through BtnClick to the guard of the click that
// started it, and so that "assigned or not" keeps its meaning.
#include "navigatorbutton.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QToolButton>
#include <QVector>
#include <QWidget>
#include <array>
#include <functional>

class Dataset;
class TRzDBNavigatorEx;

// An external image list the navigator may show instead of its own pictures.
// The navigator follows its changes and forgets it when it is destroyed.
class TRzImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QList<QPixmap> &images() const { return m_images; }
    void setImages(const QList<QPixmap> &images);
    int count() const { return int(m_images.size()); }
    QPixmap image(int i) const;

signals:
    void changed();

private:
    QList<QPixmap> m_images;
};

// Per-button indexes into the external image list: slot 2n is the enabled
// picture of ordinal n, 2n+1 its disabled picture; -1 means "use the built-in one".
class TRzDBNavigatorExImageIndexes {
public:
    static constexpr int Count = 2 * RzNavigatorButtonCount;
    int index(int slot) const { return m_index[slot]; }
    void setIndex(int slot, int value) { m_index[slot] = value; }

private:
    std::array<int, Count> m_index {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

class TRzNavigatorToolButton : public QToolButton {
    Q_OBJECT
public:
    TRzNavigatorToolButton(TRzDBNavigatorEx *navigator, TRzNavigatorButton navBtn);
    TRzNavigatorButton NavBtn() const { return m_navBtn; }
    TRzNavigatorButtonStyle NavStyle() const { return m_navStyle; }
    void setNavStyle(TRzNavigatorButtonStyle style);

protected:
    void mousePressEvent(QMouseEvent *ev) override;
    void paintEvent(QPaintEvent *ev) override;

private:
    TRzDBNavigatorEx *m_navigator;
    TRzNavigatorButton m_navBtn;
    TRzNavigatorButtonStyle m_navStyle = nbsFocusRect;
};

class TRzDBNavigatorEx : public QWidget {
    Q_OBJECT
public:
    using ClickEvent = std::function<void(TRzDBNavigatorEx *sender, TRzNavigatorButton button)>;
    using ButtonEvent = std::function<void(TRzNavigatorButton button)>;

    static constexpr int MinButtonWidth = 20;
    static constexpr int MinButtonHeight = 18;

    explicit TRzDBNavigatorEx(QWidget *parent = nullptr);
    ~TRzDBNavigatorEx() override;

    // ---- data source --------------------------------------------------------
    void setDataSource(Dataset *ds);
    Dataset *DataSource() const { return m_ds; }

    // ---- behaviour ----------------------------------------------------------
    bool SaveDate() const { return m_saveDate; }
    void setSaveDate(bool on) { m_saveDate = on; }
    bool BatchDel() const { return m_batchDel; }
    void setBatchDel(bool on) { m_batchDel = on; }
    // Carries no behaviour; kept for hosts that set it.
    int DBMode() const { return m_dbMode; }
    void setDBMode(int mode) { m_dbMode = mode; }
    bool ConfirmDelete() const { return m_confirmDelete; }
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    TRzNavigatorEnablementStyle EnablementStyle() const { return m_enablementStyle; }
    void setEnablementStyle(TRzNavigatorEnablementStyle style);
    TRzNavigatorButtons VisibleButtons() const { return m_visible; }
    void setVisibleButtons(TRzNavigatorButtons buttons);
    bool Flat() const { return m_flat; }
    void setFlat(bool flat);

    // ---- hints --------------------------------------------------------------
    // The user's hints; a non-empty line n (n < 10) replaces button n's built-in hint.
    QStringList Hints() const { return m_hints; }
    void setHints(const QStringList &hints);
    static QStringList defaultHints();
    // The hint a button shows at this moment.
    QString hintOf(TRzNavigatorButton b) const;

    // ---- pictures -----------------------------------------------------------
    const TRzDBNavigatorExImageIndexes &ImageIndexes() const { return m_imageIndexes; }
    void setImageIndex(int slot, int index);
    TRzImageList *Images() const { return m_images; }
    void setImages(TRzImageList *images);
    // The built-in pictures: 2n enabled, 2n+1 disabled picture of ordinal n.
    static QPixmap builtInImage(int slot);

    // ---- events -------------------------------------------------------------
    void setBeforeAction(ClickEvent e) { m_beforeAction = std::move(e); }
    void setAfterAction(ButtonEvent e) { m_afterAction = std::move(e); }
    void setAfterSaveDBDate(ButtonEvent e) { m_afterSaveDBDate = std::move(e); }
    void setOnClick(ClickEvent e) { m_onClick = std::move(e); }
    // Stored for hosts that set it; never raised.
    void setButtonEnabled(ButtonEvent e) { m_buttonEnabled = std::move(e); }

    // ---- operations ---------------------------------------------------------
    // Performs one button's action and raises the events in their order.
    // Errors of the data-set action or of a handler are thrown to the caller.
    void BtnClick(TRzNavigatorButton navBtn);
    TRzNavigatorToolButton *button(TRzNavigatorButton b) const { return m_buttons[b]; }
    TRzNavigatorButton focusedButton() const { return m_focused; }
    void setFocusedButton(TRzNavigatorButton b);
    int ButtonWidth() const { return m_buttonWidth; }

    // The size fitter's rule, for a panel of the given size: the width of each
    // visible button, the panel's resulting width and every button's place
    // (hidden ones just beyond the right edge).
    struct Layout {
        int buttonWidth = 0;
        int width = 0;
        int height = 0;
        std::array<QRect, RzNavigatorButtonCount> rects;
    };
    static Layout computeLayout(int width, int height, TRzNavigatorButtons visible, bool aligned);
    // Re-fits the buttons to the panel (and the panel to them when it is free).
    void AdjustSize();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *ev) override;
    void resizeEvent(QResizeEvent *ev) override;
    void changeEvent(QEvent *ev) override;
    void focusInEvent(QFocusEvent *ev) override;
    void focusOutEvent(QFocusEvent *ev) override;

private:
    friend class TRzNavigatorToolButton;
    void ActiveChanged();
    void DataChanged();
    void EditingChanged();
    bool linked() const;
    bool editing() const;
    void applyHints();
    void applyImages(int ordinal);
    void applyAllImages();
    void buttonPressed(TRzNavigatorToolButton *b);
    bool alignedToParent() const;

    Dataset *m_ds = nullptr;
    QList<QMetaObject::Connection> m_dsConnections;
    std::array<TRzNavigatorToolButton *, RzNavigatorButtonCount> m_buttons {};
    TRzNavigatorButtons m_visible = RzAllNavigatorButtons;
    QStringList m_hints;
    int m_buttonWidth = 0;
    bool m_saveDate = false;
    bool m_batchDel = false;
    int m_dbMode = 0;
    bool m_confirmDelete = true;
    bool m_flat = true;
    TRzNavigatorEnablementStyle m_enablementStyle = nesTraditional;
    TRzNavigatorButton m_focused = nbFirst;
    TRzDBNavigatorExImageIndexes m_imageIndexes;
    QPointer<TRzImageList> m_images;
    QMetaObject::Connection m_imagesConnection;
    ClickEvent m_onClick;
    ClickEvent m_beforeAction;
    ButtonEvent m_afterAction;
    ButtonEvent m_afterSaveDBDate;
    ButtonEvent m_buttonEnabled;
    bool m_fitting = false;
};
