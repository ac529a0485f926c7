#pragma once
// The game client's 256-colour table, used to preview the two colour indexes
// of a suit (装备激活颜色, 属性激活颜色). Values are 0xRRGGBB.
#include <QtGlobal>

// The colour of an index; indexes outside 0..255 give black.
quint32 suitColor(int index);
