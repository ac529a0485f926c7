/*
 * Builds the in-memory sample model of items, monsters, skills and a game name from the options,
 * with every value drawn from Random streams seeded by options.seed, so one seed always gives the
 * same tables. generate checks the options and then runs the three table generators, each on its
 * own stream. Items get one of each kind first and weighted kinds after that; makeItem sets
 * stdMode and any trigger number before naming and fillStats. Monsters get stats first, then fixed
 * castle and backslash rows, then names. Each table then gains deliberate irregularities such as
 * repeated names, shared trigger numbers, zero-life rows and a repeated skill ID.
 */
#include "samplemodel.h"

#include <algorithm>
#include <stdexcept>

#include "samplenames.h"

namespace SampleTree::detail {
namespace {

    // How often each kind appears after the first pass (which has one of each).
    int kindWeight(ItemKind kind)
    {
        // Weights are relative: a kind's share is its weight over the sum computed in
        // weightedKind, so Misc at 100 is ten times as likely as Drum at 10. Kinds not listed
        // weigh 25.
        switch (kind) {
        case ItemKind::Weapon: return 90;
        case ItemKind::Clothes: return 70;
        case ItemKind::Helmet: return 40;
        case ItemKind::Necklace:
        case ItemKind::Bracelet: return 50;
        case ItemKind::Ring: return 55;
        case ItemKind::PotionNormal: return 50;
        case ItemKind::PotionQuick: return 30;
        case ItemKind::Trigger:
        case ItemKind::Book: return 60;
        case ItemKind::Scroll: return 40;
        case ItemKind::Misc: return 100;
        case ItemKind::Drum:
        case ItemKind::Horse: return 10;
        case ItemKind::Hat:
        case ItemKind::Medal:
        case ItemKind::Title: return 15;
        default: break;
        }
        return 25;
    }

    ItemKind weightedKind(Random &random)
    {
        // The sum of all weights is computed once, on the first call.
        static const int total = [] {
            int sum = 0;
            for (int k = 0; k < int(ItemKind::Count); ++k)
                sum += kindWeight(ItemKind(k));
            return sum;
        }();
        // The roll walks the kinds in enum order, subtracting each weight until it goes negative.
        // If the first two kinds weighed 90 and 70, a roll of 95 would pass the first (95 - 90 =
        // 5) and land in the second (5 - 70 < 0).
        int roll = random.range(0, total - 1);
        for (int k = 0; k < int(ItemKind::Count); ++k) {
            roll -= kindWeight(ItemKind(k));
            if (roll < 0)
                return ItemKind(k);
        }
        return ItemKind::Misc;
    }

    // Uniform pick from the listed values; every call passes a non-empty list.
    int pickOf(Random &random, std::initializer_list<int> values)
    {
        return *(values.begin() + random.range(0, int(values.size()) - 1));
    }

    // Double-click trigger numbers are handed out in order, so the script file has
    // one section per number; AniCount must stay within what the StdMode allows.
    struct TriggerCounter {
        // Starts at 1, so a counter never hands out 0, and hands out each number once.
        int next = 1;
        // A number is stored split as reserved = number / 256 and aniCount = number % 256, so
        // numbers whose low byte is below minAniCount are skipped. With next at 256, take(4) skips
        // to 260 and returns it (reserved 1, aniCount 4), while take(1) would return 257.
        int take(int minAniCount)
        {
            while (next % 256 < minAniCount)
                ++next;
            return next++;
        }
    };

    // Sets level, price, weight and looks for every item, then the kind-specific fields. Kinds not
    // listed keep only those four plus whatever makeItem set, such as a blood stone's duraMax.
    // Weapons overwrite the common weight and price, after the common draws were already taken.
    void fillStats(Item &item, Random &random)
    {
        const int level = random.range(1, 60);
        item.needLevel = level;
        item.price = random.range(1, 50) * 100;
        item.weight = random.range(1, 30);
        item.looks = random.range(1, 3000);
        switch (item.kind) {
        case ItemKind::Weapon: {
            item.shape = random.range(0, 60);
            item.duraMax = random.range(10, 35) * 1000;
            // Level 30 with a roll of 5 gives power 15. School 0 then sets dc 7 and dcMax 15;
            // school 1 sets mc 5, mcMax 15 and dcMax 3.
            const int power = level / 3 + random.range(1, 10);
            const int school = random.range(0, 2);  // which attribute the weapon favours
            if (school == 0) {
                item.dc = power / 2;
                item.dcMax = power;
            }
            if (school == 1) {
                item.mc = power / 3;
                item.mcMax = power;
                item.dcMax = power / 4;
            }
            if (school == 2) {
                item.sc = power / 3;
                item.scMax = power;
                item.dcMax = power / 4;
            }
            item.weight = random.range(10, 60);
            item.price = random.range(10, 500) * 100;
            break;
        }
        case ItemKind::Clothes:
        case ItemKind::Fashion:
        case ItemKind::Helmet:
        case ItemKind::Hat:
        case ItemKind::Belt:
        case ItemKind::Boots:
            item.duraMax = random.range(5, 30) * 1000;
            item.ac = level / 10;
            item.acMax = level / 5 + random.range(1, 5);
            item.mac = level / 15;
            item.macMax = level / 8 + random.range(0, 3);
            break;
        case ItemKind::Necklace:
        case ItemKind::Bracelet:
        case ItemKind::Ring:
        case ItemKind::Medal:
        case ItemKind::Charm:
        case ItemKind::Gem:
        case ItemKind::Drum:
        case ItemKind::Horse:
        case ItemKind::Inlay:
            item.duraMax = random.range(3, 20) * 1000;
            // At level 60 each of these gets a value from 0 to 8.
            item.dcMax = random.range(0, level / 8 + 1);
            item.mcMax = random.range(0, level / 8 + 1);
            item.scMax = random.range(0, level / 8 + 1);
            break;
        case ItemKind::PotionNormal:
        case ItemKind::PotionQuick:
            item.ac = random.range(2, 50) * 10;  // life restored
            item.mac = random.range(0, 30) * 10;  // mana restored
            item.needLevel = 0;
            item.weight = 1;
            item.stackMax = 100;
            break;
        case ItemKind::Food:
        case ItemKind::Misc:
        case ItemKind::Scroll:
            item.needLevel = 0;
            item.weight = 1;
            item.stackMax = random.chance(50) ? 100 : 1;
            break;
        default: break;
        }
    }

    // stdMode is set first because itemBaseName takes it along with the kind, and fillStats runs
    // after naming. Triggers and bundles take their number from the shared counter. A bundle asks
    // for a low byte of at least 4, so its aniCount starts at 4. Count shares the Misc branch, so
    // every enumerator has a case.
    Item makeItem(ItemKind kind, Random &random, TriggerCounter &triggers, NameBook &names)
    {
        Item item;
        item.kind = kind;
        switch (kind) {
        case ItemKind::Weapon: item.stdMode = pickOf(random, {5, 6}); break;
        case ItemKind::Clothes: item.stdMode = pickOf(random, {10, 11}); break;
        case ItemKind::Helmet: item.stdMode = 15; break;
        case ItemKind::Hat: item.stdMode = 16; break;
        case ItemKind::Medal: item.stdMode = 30; break;
        case ItemKind::Necklace: item.stdMode = pickOf(random, {19, 20, 21}); break;
        case ItemKind::Bracelet: item.stdMode = pickOf(random, {24, 26}); break;
        case ItemKind::Ring: item.stdMode = pickOf(random, {22, 23}); break;
        case ItemKind::Charm: item.stdMode = 25; break;
        case ItemKind::Belt: item.stdMode = 27; break;
        case ItemKind::Boots: item.stdMode = 28; break;
        case ItemKind::Gem: item.stdMode = 29; break;
        case ItemKind::Drum: item.stdMode = 17; break;
        case ItemKind::Horse: item.stdMode = 18; break;
        case ItemKind::Fashion: item.stdMode = pickOf(random, {12, 13}); break;
        case ItemKind::BloodStone:
            if (random.chance(75)) {
                item.stdMode = 7;
                item.shape = random.range(1, 3);
            } else {
                item.stdMode = 53;
                item.aniCount = random.range(1, 3);
            }
            item.duraMax = random.range(10, 100) * 1000;  // the stone's store of life or mana
            break;
        case ItemKind::Title: item.stdMode = 51; break;
        case ItemKind::Inlay: item.stdMode = 48; break;
        case ItemKind::PotionNormal:
            item.stdMode = 0;
            item.shape = 0;
            break;
        case ItemKind::PotionQuick:
            item.stdMode = 0;
            item.shape = 1;
            break;
        case ItemKind::Food: item.stdMode = 1; break;
        case ItemKind::Trigger: {
            item.stdMode = 2;
            // Stones that do not vanish get a free aniCount and take no counter number.
            if (random.chance(3)) {
                item.reserved = 255;  // a stone that does not vanish when used
                item.aniCount = random.range(1, 255);
            } else {
                const int number = triggers.take(1);
                item.reserved = number / 256;
                item.aniCount = number % 256;
            }
            break;
        }
        case ItemKind::Scroll:
            item.stdMode = 3;
            item.shape = random.range(1, 10);
            break;
        case ItemKind::Book:
            item.stdMode = 4;
            item.shape = random.range(0, 2);
            break;
        case ItemKind::Bundle: {
            item.stdMode = 31;
            const int number = triggers.take(4);
            item.reserved = number / 256;
            item.aniCount = number % 256;
            break;
        }
        case ItemKind::Chest: item.stdMode = pickOf(random, {55, 56, 57, 58, 59, 46}); break;
        case ItemKind::Misc:
        case ItemKind::Count: item.stdMode = pickOf(random, {41, 42, 43, 44, 45, 49}); break;
        }
        // NameBook keeps names distinct within the item table; the repeats are added by
        // generateItems afterwards.
        item.name = names.unique(itemBaseName(kind, item.stdMode, random), random);
        fillStats(item, random);
        if (random.chance(20))
            item.desc = itemDescription(kind, random);
        if (random.chance(10))
            item.nameColor = random.range(1, 255);
        return item;
    }

    // The first Count items are one per kind in enum order, and later ones use weighted kinds. If
    // count is no larger than Count, the table stays regular. Otherwise the oddities below are
    // applied, and only to items after the first pass.
    void generateItems(Model &model, int count, Random &random)
    {
        NameBook names;
        TriggerCounter triggers;
        model.items.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            // One of each kind first, so even a tiny table covers every category.
            const ItemKind kind = i < int(ItemKind::Count) ? ItemKind(i) : weightedKind(random);
            model.items.push_back(makeItem(kind, random, triggers, names));
        }
        // Oddities an operator meets in real tables: repeated names, an item of the
        // trigger kinds that has no trigger, two items sharing a trigger number.
        const int first = int(ItemKind::Count);
        if (count <= first)
            return;
        // One duplicate per 200 items, at least one, so 1000 items give 5. The target takes the
        // name of the nearest earlier item of its own kind.
        const int duplicates = std::max(1, count / 200);
        for (int d = 0; d < duplicates; ++d) {
            const int j = random.range(first, count - 1);
            Item &target = model.items[size_t(j)];
            int source = -1;
            for (int s = j - 1; s >= 0; --s) {
                if (model.items[size_t(s)].kind == target.kind) {
                    source = s;
                    break;
                }
            }
            if (source >= 0)
                target.name = model.items[size_t(source)].name;
            else
                target = model.items[size_t(random.range(0, first - 1))];
        }
        for (int i = first; i < count; ++i) {
            Item &item = model.items[size_t(i)];
            // A trigger may lose its number through aniCount 0, and a bundle may get aniCount 3,
            // below the 4 that take gives it. Otherwise, an item with a trigger may copy the
            // reserved and aniCount of a random earlier item that also has one, so two items share
            // a number.
            if (item.kind == ItemKind::Trigger && random.chance(4))
                item.aniCount = 0;
            else if (item.kind == ItemKind::Bundle && random.chance(4))
                item.aniCount = 3;
            else if (item.trigger() >= 0 && random.chance(2)) {
                const Item &other = model.items[size_t(random.range(0, i - 1))];
                if (other.trigger() >= 0) {
                    item.reserved = other.reserved;
                    item.aniCount = other.aniCount;
                }
            }
        }
    }

    // Race comes from a fixed list; defence, attack and life grow with the level. Level 20 with a
    // multiplier of 3 gives hp 10 + 400 * 3 = 1210, and exp 605 plus up to 100.
    void fillMonsterStats(Monster &m, Random &random)
    {
        static const std::vector<int> races = {0,  1,  3,  19, 20, 30, 31, 32, 33, 40,
                                               50, 52, 53, 55, 57, 81, 82, 83, 90, 91};
        m.race = random.pick(races);
        m.raceImg = random.range(0, 90);
        m.appr = random.range(0, 300);
        m.lvl = random.range(1, 90);
        m.undead = random.chance(20) ? 1 : 0;
        m.coolEye = random.chance(10) ? random.range(10, 100) : 0;
        m.hp = 10 + m.lvl * m.lvl * random.range(2, 6);
        m.mp = random.range(0, m.lvl * 10);
        m.ac = m.lvl / 6;
        m.acMax = m.lvl / 3 + random.range(0, 5);
        m.mac = m.lvl / 8;
        m.macMax = m.lvl / 4 + random.range(0, 5);
        m.dc = m.lvl / 2;
        m.dcMax = m.lvl + random.range(1, 20);
        m.speed = random.range(10, 30);
        m.hit = random.range(10, 30);
        m.walkSpd = random.range(4, 12) * 100;
        m.walkWait = random.range(0, 15) * 100;
        m.attackSpd = random.range(8, 20) * 100;
        m.exp = m.hp / 2 + random.range(0, 100);
    }

    // Every row gets its stats first, and later passes only overwrite fields, so all stat draws
    // come before any name draw. Castle rows and the backslash row are marked fixed and kept out
    // of every later change.
    void generateMonsters(Model &model, int count, Random &random)
    {
        NameBook names;
        model.monsters.resize(size_t(count));
        for (Monster &m : model.monsters)
            fillMonsterStats(m, random);

        std::vector<bool> fixed(size_t(count), false);
        // Castle doors, walls and guards, spread through the table; they drop nothing.
        const QStringList castle = castleAndGuardNames();
        // At most count / 6 castle rows, spread evenly at (k + 1) * count / (castleCount + 1).
        // With count 60 and at least 10 names, they land at 5, 10, 16, 21 and so on.
        const int castleCount = std::min(int(castle.size()), count / 6);
        for (int k = 0; k < castleCount; ++k) {
            const size_t at = size_t((k + 1) * count / (castleCount + 1));
            Monster &m = model.monsters[at];
            m.name = castle[k];
            // Reserving the name keeps later generated names from repeating it.
            names.take(m.name);
            // Names that contain that character get race 11 or 12 in turn; the others cycle
            // through 110 to 113.
            m.race = m.name.contains(QString::fromUtf8("卫")) ? 11 + k % 2 : 110 + k % 4;
            m.hp = 20000;
            m.dropFile = false;
            fixed[at] = true;
        }
        // One name holds a backslash; its drop list file gets a hyphen in its place.
        if (count >= 20) {
            // Starts a third of the way into the table and takes the first row not already fixed.
            for (size_t at = size_t(count / 3);; ++at) {
                if (!fixed[at]) {
                    model.monsters[at].name = QString::fromUtf8("沃玛教主\\分身");
                    names.take(model.monsters[at].name);
                    fixed[at] = true;
                    break;
                }
            }
        }
        for (int i = 0; i < count; ++i) {
            Monster &m = model.monsters[size_t(i)];
            if (fixed[size_t(i)])
                continue;
            // In tables of 10 or more, rows at 3 and 12 modulo 29 are always humanoid, and other
            // rows depend on a chance(3) roll. That roll is drawn only when neither position
            // matches.
            const bool humanoid = count >= 10 && (i % 29 == 3 || i % 29 == 12 || random.chance(3));
            if (humanoid) {
                m.race = random.chance(50) ? 60 : 61;
                m.name = names.uniqueMonster(humanoidBaseName(random), random);
            } else {
                m.name = names.uniqueMonster(monsterBaseName(random), random);
            }
            // The first four rows get a drop file unless they are fixed; other rows usually do.
            m.dropFile = i < 4 || random.chance(90);
        }
        if (count < 10)
            return;
        // Some rows with no life (placeholders an operator forgot), a repeated name
        // and a monster without a drop list even in a small table.
        const int zeroHp = std::max(1, count / 50);
        for (int k = 0; k < zeroHp; ++k) {
            // k * 7 % count is taken before the subtraction, so with count 100 zeroHp is 2 and
            // rows 99 and 92 get hp 0. Fixed rows are skipped, which can leave fewer such rows.
            const size_t at = size_t(count - 1 - k * 7 % count);
            if (!fixed[at])
                model.monsters[at].hp = 0;
        }
        // The target lies in the second half of the table and the source before it. A pair is
        // retried when either row is fixed or humanoid(), or when the names already match. After
        // 50 failed tries, that duplicate is dropped.
        const int duplicates = std::max(1, count / 200);
        for (int d = 0; d < duplicates; ++d) {
            // Only ordinary monsters repeat; a few tries find a pair even in a small table.
            for (int attempt = 0; attempt < 50; ++attempt) {
                const size_t j = size_t(random.range(count / 2, count - 2));
                const size_t s = size_t(random.range(0, int(j) - 1));
                const Monster &source = model.monsters[s];
                Monster &target = model.monsters[j];
                if (fixed[j] || fixed[s] || target.humanoid() || source.humanoid() ||
                    target.name == source.name)
                    continue;
                target.name = source.name;
                break;
            }
        }
        // The first non-fixed row from three quarters of the way on loses its drop file.
        for (size_t at = size_t(count * 3 / 4); at < size_t(count); ++at) {
            if (!fixed[at]) {
                model.monsters[at].dropFile = false;
                break;
            }
        }
    }

    // IDs run from 1 to count. Every third skill (index 2, 5, ...) gets a random type from 0 to 4,
    // and the others get type 1. The three need levels step by 3 from one base, so base 10 gives
    // 10, 13 and 16. Training grows with the level index.
    void generateSkills(Model &model, int count, Random &random)
    {
        NameBook names;
        model.skills.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            Skill &s = model.skills[size_t(i)];
            s.skillId = i + 1;
            s.skillType = skillTypeName(i % 3 == 2 ? random.range(0, 4) : 1);
            s.name = names.unique(skillBaseName(random), random);
            s.job = random.range(0, 2);
            s.effectType = random.range(0, 10);
            s.effect = random.range(0, 60);
            s.spell = random.range(0, 60);
            s.power = random.range(0, 30);
            s.maxPower = s.power + random.range(0, 30);
            s.defSpell = random.range(0, 10);
            s.defPower = random.range(0, 10);
            s.defMaxPower = s.defPower + random.range(0, 10);
            s.delay = random.range(0, 20) * 100;
            s.minR = 0;
            s.maxR = random.range(1, 12);
            const int level = random.range(7, 45);
            for (int l = 0; l < 3; ++l) {
                s.needL[l] = level + 3 * l;
                s.train[l] = (l + 1) * random.range(50, 500);
            }
            if (random.chance(30))
                s.desc = QString::fromUtf8("技能说明：") + s.name;
        }
        // A repeated skill name, and a SkillID given twice within one SkillType.
        if (count >= 4)
            model.skills[size_t(count - 1)].name = model.skills[1].name;
        // Together with the name copy above: with 6 skills, skill 5 takes skill 1's name, and
        // skill 4 takes skill 2's SkillID and type. The result is a repeated ID within one type.
        if (count >= 6) {
            model.skills[size_t(count - 2)].skillId = model.skills[2].skillId;
            model.skills[size_t(count - 2)].skillType = model.skills[2].skillType;
        }
    }

}  // namespace

// Negative counts, a negative dropLinesMin or a maximum below the minimum throw before anything is
// built. The tables draw from streams seeded as seed*3+1, seed*5+2 and seed*7+3. The game name is
// drawn from the skill stream after the skills, so a change in the skill count changes it.
Model generate(const SampleTreeOptions &options)
{
    if (options.items < 0 || options.monsters < 0 || options.skills < 0 || options.suits < 0 ||
        options.dropLinesMin < 0 || options.dropLinesMax < options.dropLinesMin)
        throw std::runtime_error("sample tree: invalid options");
    Model model;
    // Separate streams, so that a larger item table does not change the monsters.
    Random itemRandom(quint64(options.seed) * 3 + 1);
    Random monsterRandom(quint64(options.seed) * 5 + 2);
    Random skillRandom(quint64(options.seed) * 7 + 3);
    generateItems(model, options.items, itemRandom);
    generateMonsters(model, options.monsters, monsterRandom);
    generateSkills(model, options.skills, skillRandom);
    model.gameName = gameName(skillRandom);
    return model;
}

}  // namespace SampleTree::detail
