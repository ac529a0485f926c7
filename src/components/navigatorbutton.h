#pragma once
// The buttons of the record navigator, shared by the navigator widget and the
// table logic that decides what a host does for each button. Ordinal order
// indexes the button array, the hint list and the image list.
#include <QtGlobal>

enum TRzNavigatorButton {
    nbFirst = 0,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
};
constexpr int RzNavigatorButtonCount = 10;

// A set of buttons: bit n for ordinal n.
using TRzNavigatorButtons = quint16;
constexpr TRzNavigatorButtons RzAllNavigatorButtons = 0x3FF;
constexpr TRzNavigatorButtons navButtonBit(TRzNavigatorButton b)
{
    return TRzNavigatorButtons(1u << int(b));
}

enum TRzNavigatorButtonStyleFlag { nbsAllowTimer = 0x1, nbsFocusRect = 0x2 };
using TRzNavigatorButtonStyle = int;

enum TRzNavigatorEnablementStyle { nesTraditional = 0, nesNoBrowseOnEdit = 1 };
