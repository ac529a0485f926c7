#pragma once
// The invented game data, generated in memory first so that the database and
// the text files (drop lists, suits, trigger scripts) name the same things.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

#include "sampletree.h"

namespace SampleTree::detail {

// A small deterministic generator (splitmix64): the same seed gives the same
// tree on every platform and standard library, which std::uniform_* does not promise.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed) { }
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Inclusive on both ends.
    int range(int lo, int hi)
    {
        if (hi <= lo)
            return lo;
        return lo + int(next() % quint64(qint64(hi) - lo + 1));
    }
    bool chance(int percent) { return range(0, 99) < percent; }
    template <typename T> const T &pick(const std::vector<T> &list)
    {
        return list[size_t(range(0, int(list.size()) - 1))];
    }

private:
    quint64 m_state;
};

// What an item is for; decides its StdMode, its name list and its stats.
enum class ItemKind {
    Weapon,
    Clothes,
    Helmet,
    Hat,
    Medal,
    Necklace,
    Bracelet,
    Ring,
    Charm,
    Belt,
    Boots,
    Gem,
    Drum,
    Horse,
    Fashion,
    BloodStone,
    Title,
    Inlay,
    PotionNormal,
    PotionQuick,
    Food,
    Trigger,
    Scroll,
    Book,
    Bundle,
    Chest,
    Misc,
    Count
};

struct Item {
    QString name;
    ItemKind kind = ItemKind::Misc;
    int stdMode = 0, shape = 0, aniCount = 0, reserved = 0;
    int weight = 1, looks = 0, duraMax = 0;
    int ac = 0, acMax = 0, mac = 0, macMax = 0, dc = 0, dcMax = 0;
    int mc = 0, mcMax = 0, sc = 0, scMax = 0;
    int need = 0, needLevel = 0, price = 0, stackMax = 1;
    int nameColor = 0;
    QString desc;
    // Double-click trigger number (Reserved * 256 + AniCount), -1 for items without one.
    int trigger() const
    {
        if ((stdMode == 2 && aniCount >= 1) || (stdMode == 31 && aniCount >= 4))
            return reserved * 256 + aniCount;
        return -1;
    }
};

struct Monster {
    QString name;
    int race = 0, raceImg = 0, appr = 0, lvl = 1, undead = 0, coolEye = 0;
    int hp = 0, mp = 0, ac = 0, acMax = 0, mac = 0, macMax = 0, dc = 0, dcMax = 0;
    int speed = 0, hit = 0, walkSpd = 0, walkWait = 0, attackSpd = 0, exp = 0, nameColor = 0;
    bool dropFile = true;  // whether the tree holds a drop-rate file for it
    bool humanoid() const { return race == 60 || race == 61; }
};

struct Skill {
    int skillId = 0;
    QString skillType;
    QString name;
    int job = 0, effectType = 0, effect = 0, spell = 0, power = 0, maxPower = 0;
    int defSpell = 0, defPower = 0, defMaxPower = 0, delay = 0, minR = 0, maxR = 0;
    int needL[3] = {0, 0, 0};
    int train[3] = {0, 0, 0};
    QString desc;
};

struct Model {
    std::vector<Item> items;
    std::vector<Monster> monsters;
    std::vector<Skill> skills;
    QString gameName;
};

Model generate(const SampleTreeOptions &options);

// Writes the rows of the model into a database created with the schema.
void writeDatabase(const QString &file, const Model &model);

// Text files of the tree, each in its own encoding.
enum class Encoding { Gbk, Utf8Bom, Utf16LeBom };
QByteArray encode(const QString &text, Encoding encoding);
void writeBytes(const QString &path, const QByteArray &bytes);
// Lines joined with CR LF (and one after the last when finalBreak), encoded, written.
void writeLines(const QString &path, const QStringList &lines, Encoding encoding,
                bool finalBreak = true);
// root + relative, relative written with backslashes as the server names it.
QString underRoot(const QString &root, const QString &relative);

// Drop-rate files, the suit list and Config.ini.
void writeTextFiles(const QString &root, const Model &model, const SampleTreeOptions &options);
// Trigger script, humanoid equipment files and a few other server files.
void writeScripts(const QString &root, const Model &model, Random &random);

// The drop-rate file name rule of the editor: no name can leave its folder.
QString safeFileName(const QString &name);

}  // namespace SampleTree::detail
