#include "suitcolors.h"

#include <array>

namespace {

std::array<quint32, 256> buildTable()
{
    std::array<quint32, 256> t {};
    // The dark primaries and silver, as the client has them.
    const quint32 fixed[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                               0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xF0F0F0};
    for (int i = 0; i < 16; ++i)
        t[size_t(i)] = fixed[i];
    // A 6x6x6 cube on levels that none of the fixed entries use, then a ramp of
    // greys between the cube's levels, so every entry differs from every other.
    const quint32 levels[6] = {0x08, 0x38, 0x68, 0x98, 0xC8, 0xF8};
    int i = 16;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                t[size_t(i++)] = (levels[r] << 16) | (levels[g] << 8) | levels[b];
    for (int k = 0; i < 255; ++i, ++k) {
        const quint32 v = 0x0D + 10u * quint32(k);
        t[size_t(i)] = (v << 16) | (v << 8) | v;
    }
    t[215] = 0x10FF00;  // the default green of an active set
    t[255] = 0xFFFFFF;
    return t;
}

}  // namespace

quint32 suitColor(int index)
{
    static const std::array<quint32, 256> table = buildTable();
    if (index < 0 || index > 255)
        return 0;
    return table[size_t(index)];
}
