#pragma once
// The column layout of the three table grids, run each time the game database
// has been opened: widths (70, the name column 140), centred titles, the class
// columns hidden while their tab's flag is on, and the two drop-down editors
// bound (the trigger editor on the item grid's AniCount column, the humanoid
// opener on the monster grid's fifth column). A grid whose view is not read
// yet (opened on demand) is laid out on its columns alone.
class DataGrid;

struct TableGrids {
    DataGrid *items = nullptr;  // DBGridEh1
    DataGrid *monsters = nullptr;  // DBGridEh2
    DataGrid *skills = nullptr;  // DBGridEh3
};

struct ClassFlags {
    bool items = false;  // ItemClass
    bool monsters = false;  // MonClass
    bool skills = false;  // SkillClass
};

void ApplyColumnLayout(const TableGrids &grids, const ClassFlags &hideClass);
