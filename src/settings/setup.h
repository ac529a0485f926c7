#pragma once
// TSetup: the process-wide settings record, and LoadSetup which fills it.
#include <QString>

struct TSetup {
    int Mode = 0;
    QString Path;
    QString MirPath;
    QString SuitePath;
    int AddMode = 0;
    QString AddStart;
    QString Addend;
    int OutMode = 0;
    int OutType = 0;
    bool OutClose = false;
    bool OutOpenFile = false;
    QString ItemCategoryExpression;
    QString SuitCategoryExpression;
    bool ItemClass = false;
    bool MonClass = false;
    bool SkillClass = false;
    bool ItemLanguage = false;
    bool MonLanguage = false;
    bool SkillLanguage = false;
    QString SelectList;
    QString FilePath[17];  // 1..16 used
    QString FileName[17];  // 1..16 used
};

// The one record of the process.
TSetup &Setup();
// Zero-fills the record (process start; tests).
void ResetSetup();

// Reads the 46 stored values into Setup(); on a missing or wrong integer/boolean
// writes the defaults of the values that are missing or wrong (keeping every
// value already stored) and reads once more. Sets MirPath to Path + the platform's separator ("\"
// on Windows). The caller puts Path into the server-root field.
void LoadSetup();
