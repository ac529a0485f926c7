// Drop-rate files, the suit list and Config.ini of the sample tree.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringEncoder>

#include <stdexcept>

#include "samplemodel.h"
#include "samplenames.h"

namespace SampleTree::detail {

// Both separator kinds become a hyphen, so a name holding a slash or backslash still gives one
// file directly in the folder: "A\B" becomes "A-B". Two names that differ only in those characters
// map to the same file, and writeDropFiles then keeps just the first.
QString safeFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('\\'), QLatin1Char('-'));
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    return safe;
}

// The two Unicode encodings put their byte order mark (EF BB BF for UTF-8, FF FE for UTF-16LE)
// before the encoded text. GBK has no mark and is handled after the switch.
QByteArray encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16LeBom: {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));
    }
    // GBK leaves the switch and shares the code below with any value that no case returns for.
    case Encoding::Gbk: break;
    }
    QStringEncoder encoder("GBK");
    // Whether a GBK codec exists depends on how Qt was built, so a missing codec throws rather
    // than writing other bytes.
    if (!encoder.isValid())
        throw std::runtime_error("sample tree: this Qt has no GBK codec");
    QByteArray bytes = encoder.encode(text);
    // A character with no GBK form sets the error flag, and throwing here keeps substitute bytes
    // out of the files. writeSuits relies on this throw for any item name outside GBK.
    if (encoder.hasError())
        throw std::runtime_error("sample tree: text not encodable in GBK: " + text.toStdString());
    return bytes;
}

// Parent folders are created first. Truncate makes a rewrite of a longer existing file leave no
// old tail. A folder that cannot be created, a failed open, or a write of fewer bytes than given
// throws with the path and Qt's error text.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("sample tree: cannot create the folder of " + path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("sample tree: cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    file.close();
}

// Lines are joined with CRLF. The trailing CRLF is added only on request and only if there is a
// line, so {"a","b"} with finalBreak gives "a\r\nb\r\n", while an empty list gives only the
// encoding's byte order mark, or nothing for GBK.
void writeLines(const QString &path, const QStringList &lines, Encoding encoding, bool finalBreak)
{
    QString text = lines.join(QLatin1String("\r\n"));
    if (finalBreak && !lines.isEmpty())
        text += QLatin1String("\r\n");
    writeBytes(path, encode(text, encoding));
}

// Relative paths arrive in backslash form as the server writes them. Turning them into slashes and
// stripping the leading ones keeps QDir::filePath from treating the tail as absolute and ignoring
// root: "\BOSS\x.txt" becomes "BOSS/x.txt" under root.
QString underRoot(const QString &root, const QString &relative)
{
    QString tail = relative;
    tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    return QDir(root).filePath(tail);
}

namespace {

    // Kept in backslash form and joined to the list paths before underRoot converts the whole
    // string.
    const QString monItemsRelative = QStringLiteral("Mir200\\Envir\\MonItems\\");

    // Rates by what is dropped: potions are common, gear is rare.
    int denominatorFor(ItemKind kind, Random &random)
    {
        // Potions and food get the smallest denominators, misc items and scrolls middling ones,
        // and books, triggers and bundles larger ones.
        switch (kind) {
        case ItemKind::PotionNormal:
        case ItemKind::PotionQuick:
        case ItemKind::Food: return random.range(2, 100);
        case ItemKind::Misc:
        case ItemKind::Scroll: return random.range(10, 500);
        case ItemKind::Book:
        case ItemKind::Trigger:
        case ItemKind::Bundle: return random.range(50, 3000);
        default: break;
        }
        // Every other kind, gear included, gets a multiple of 100, so a roll of 37 gives 1/3700.
        return random.range(2, 500) * 100;
    }

    // A second roll picks how the line is spelled. Below 85 it uses one space, 85 to 92 a tab, 93
    // to 95 three spaces, and 96 and 97 a numerator of 2. On 98 or 99 one of the two fixed special
    // denominators replaces the drawn one. With denominator 40 and a roll of 90, item X gives
    // "1/40\tX". The denominator is drawn before the form roll even when the special case discards
    // it.
    QString rateLine(const Item &item, Random &random)
    {
        const int denominator = denominatorFor(item.kind, random);
        const int form = random.range(0, 99);
        if (form < 85)
            return QStringLiteral("1/%1 %2").arg(denominator).arg(item.name);
        if (form < 93)
            return QStringLiteral("1/%1\t%2").arg(denominator).arg(item.name);
        if (form < 96)
            return QStringLiteral("1/%1   %2").arg(denominator).arg(item.name);
        if (form < 98)
            return QStringLiteral("2/%1 %2").arg(denominator).arg(item.name);
        // Lines the server treats specially; adjusting rates must leave them alone.
        return QStringLiteral("1/%1 %2").arg(form == 98 ? 99999998 : 99999999).arg(item.name);
    }

    // One shared drop list that monster lists pull in with #CALL.
    struct SharedList {
        const char *relative;  // as written inside "#CALL [...]"
        // Section label written after the bracketed path. It starts with '@', and the text after
        // that character becomes the list's header comment.
        const char *label;
        ItemKind kinds[3];
        // Used only when mixedEncodings is set; otherwise every shared list is written as GBK.
        Encoding encoding;
    };

    // The order matters: includeLine picks an entry by a roll modulo 4, and the BOSS entry's
    // nested include refers to index 1.
    const SharedList sharedLists[] = {
        {"\\公共爆率\\通用药品.txt",
         "@药品",
         {ItemKind::PotionNormal, ItemKind::PotionQuick, ItemKind::Food},
         Encoding::Gbk},
        {"\\公共爆率\\通用首饰.txt",
         "@首饰",
         {ItemKind::Necklace, ItemKind::Bracelet, ItemKind::Ring},
         Encoding::Gbk},
        {"\\公共爆率\\书页卷轴.txt",
         "@书卷",
         {ItemKind::Book, ItemKind::Scroll},
         Encoding::Utf8Bom},
        {"\\BOSS\\高级装备.txt",
         "@BOSS",
         {ItemKind::Weapon, ItemKind::Clothes, ItemKind::Helmet},
         Encoding::Gbk},
    };
    // Named by some includes but never written: servers carry such stale references.
    const char *const missingList = "\\公共爆率\\节日活动.txt";

    // Each item is added once even if its kind appears twice in kinds, and the result keeps table
    // order. The pointers point into model.items and stay valid only while that vector is not
    // resized.
    std::vector<const Item *> itemsOfKinds(const Model &model, const ItemKind (&kinds)[3])
    {
        std::vector<const Item *> found;
        for (const Item &item : model.items) {
            for (ItemKind kind : kinds) {
                if (item.kind == kind) {
                    found.push_back(&item);
                    break;
                }
            }
        }
        return found;
    }

    // Each list gets a header, a random number of rate lines and, for the BOSS list only, one
    // nested include. The count has a floor of 3 to 5 whatever the options say: dropLinesMin 0
    // with dropLinesMax 2 still gives range(3, 5).
    void writeSharedLists(const QString &root, const Model &model, const SampleTreeOptions &options,
                          Random &random)
    {
        for (const SharedList &list : sharedLists) {
            std::vector<const Item *> pool = itemsOfKinds(model, list.kinds);
            // With no items of the list's kinds the whole table is used, so a list has no rate
            // lines only when the table itself is empty.
            if (pool.empty())
                for (const Item &item : model.items)
                    pool.push_back(&item);
            QStringList lines;
            // A ';', then the label without its '@', then a fixed suffix.
            lines << QStringLiteral(";") + QString::fromUtf8(list.label).mid(1) +
                         QString::fromUtf8("公共爆率");
            const int count =
                random.range(std::max(3, options.dropLinesMin), std::max(5, options.dropLinesMax));
            for (int i = 0; i < count && !pool.empty(); ++i)
                lines << rateLine(*random.pick(pool), random);
            // Only the BOSS list nests, and only one level deep, pointing at the second entry's
            // file and label.
            if (QByteArray(list.label) == "@BOSS")  // one level only: the server ignores this
                lines << QStringLiteral("#CALL [%1] @首饰")
                             .arg(QString::fromUtf8(sharedLists[1].relative));
            const Encoding encoding = options.mixedEncodings ? list.encoding : Encoding::Gbk;
            writeLines(underRoot(root, monItemsRelative + QString::fromUtf8(list.relative)), lines,
                       encoding);
        }
    }

    // A roll below 4 points at the list that is never written, under its own label. Any other roll
    // uses entry roll % 4, so 9 picks the second list. A second roll writes the keyword in lower
    // or mixed case, or drops the path's leading backslash; otherwise the standard form is kept.
    // Callers only include when options.includes is set, which also writes the shared lists.
    QString includeLine(Random &random)
    {
        const int which = random.range(0, 99);
        QString path = which < 4 ? QString::fromUtf8(missingList)
                                 : QString::fromUtf8(sharedLists[which % 4].relative);
        QString label = which < 4 ? QString::fromUtf8("@节日")
                                  : QString::fromUtf8(sharedLists[which % 4].label);
        QString keyword = QStringLiteral("#CALL");
        const int form = random.range(0, 19);
        if (form == 0)
            keyword = QStringLiteral("#call");
        else if (form == 1)
            keyword = QStringLiteral("#Call");
        else if (form == 2)
            path.remove(0, 1);  // without the leading separator; resolves to the same file
        return keyword + QStringLiteral(" [") + path + QStringLiteral("] ") + label;
    }

    // A list may open with a comment naming the monster, then an include. The rate lines and a
    // possible gold line follow. A closing include is possible only when the opening one was
    // written. Rate lines draw items uniformly from the whole table, so the same item can repeat.
    QStringList dropLines(const Monster &monster, int index, const Model &model,
                          const SampleTreeOptions &options, Random &random)
    {
        QStringList lines;
        if (random.chance(50))
            lines << QStringLiteral(";") + monster.name + QString::fromUtf8(" 爆率");
        // The first list always includes one, so even a small tree has an include to follow.
        const bool withIncludes = options.includes && (index == 0 || random.chance(30));
        if (withIncludes)
            lines << includeLine(random);
        const int count = random.range(options.dropLinesMin, options.dropLinesMax);
        // The separator position is drawn from 0 to count. If it equals count the loop never
        // reaches it, and no separator is written.
        const int commentAt = random.chance(20) ? random.range(0, count) : -1;
        for (int i = 0; i < count && !model.items.empty(); ++i) {
            if (i == commentAt)
                lines << QString::fromUtf8(";-----装备-----");
            lines << rateLine(model.items[size_t(random.range(0, int(model.items.size()) - 1))],
                              random);
            // Occasional blank lines between entries.
            if (random.chance(3))
                lines << QString();
        }
        if (random.chance(20))
            lines << QString::fromUtf8("1/1 金币 %1").arg(random.range(1, 50) * 100);
        if (withIncludes && random.chance(30))
            lines << includeLine(random);
        return lines;
    }

    // Shared lists are written before the monster lists and draw from the same stream, so
    // switching includes changes every later random value. Monsters without a drop file or a name
    // are skipped. A file name already written, from a repeated name or from names that are equal
    // after safeFileName, is kept by the first monster only. index counts written files only and
    // drives the encoding and line-ending choices.
    void writeDropFiles(const QString &root, const Model &model, const SampleTreeOptions &options,
                        Random &random)
    {
        const QString folder = underRoot(root, monItemsRelative);
        // Makes sure the folder exists even when no list lands in it.
        QDir().mkpath(folder);
        if (options.includes)
            writeSharedLists(root, model, options, random);
        QSet<QString> written;
        int index = 0;
        for (const Monster &monster : model.monsters) {
            const QString fileName = safeFileName(monster.name) + QStringLiteral(".txt");
            if (!monster.dropFile || monster.name.isEmpty() || written.contains(fileName))
                continue;
            written.insert(fileName);
            // The second and third files are always the other encodings, so even a
            // small tree has one of each.
            Encoding encoding = Encoding::Gbk;
            if (options.mixedEncodings) {
                // The roll is drawn for every file, the first three included, so their fixed
                // choices do not shift the stream.
                const int roll = random.range(0, 99);
                // File 0 is GBK, file 1 UTF-8 and file 2 UTF-16. Later files take UTF-8 on rolls
                // below 12, UTF-16 on 96 and up, and GBK otherwise.
                if (index == 1 || (index > 2 && roll < 12))
                    encoding = Encoding::Utf8Bom;
                else if (index == 2 || (index > 2 && roll >= 96))
                    encoding = Encoding::Utf16LeBom;
            }
            // The fourth file always ends without a line break, and the chance(3) roll is skipped
            // for it. Other files lose the final break only on that roll.
            const bool finalBreak = index != 3 && !random.chance(3);
            writeLines(QDir(folder).filePath(fileName),
                       dropLines(monster, index, model, options, random), encoding, finalBreak);
            ++index;
        }
        // A list left behind by a monster that was deleted from the table.
        if (!model.monsters.empty() && !written.contains(QString::fromUtf8("旧版怪物.txt")) &&
            !model.items.empty())
            writeLines(QDir(folder).filePath(QString::fromUtf8("旧版怪物.txt")),
                       {QString::fromUtf8(";已删除的怪物"), rateLine(model.items.front(), random)},
                       Encoding::Gbk);
    }

    // Slot order of "UseItems" and the kind of item each slot takes.
    const ItemKind suitSlots[17] = {
        ItemKind::Clothes, ItemKind::Weapon,   ItemKind::Medal,    ItemKind::Necklace,
        ItemKind::Helmet,  ItemKind::Bracelet, ItemKind::Bracelet, ItemKind::Ring,
        ItemKind::Ring,    ItemKind::Charm,    ItemKind::Belt,     ItemKind::Boots,
        ItemKind::Gem,     ItemKind::Hat,      ItemKind::Drum,     ItemKind::Horse,
        ItemKind::Fashion,
    };

    // Appends one INI section, numbered by number, to out. SuiteName comes from the NameBook
    // shared by all suits, so no two suits get the same name. UseItems holds 17 entries in
    // suitSlots order and Attribute holds 40 values, each followed by a comma, so both end with
    // one. With no skills in the model, SkillPlus is left empty.
    void suitSection(int number, const Model &model,
                     const std::vector<std::vector<const Item *>> &bySlot, NameBook &names,
                     Random &random, bool dropPercentKey, QStringList &out)
    {
        out << QStringLiteral("[%1]").arg(number);
        out << QStringLiteral("SuiteName=") + names.unique(suitBaseName(random), random);
        out << QStringLiteral("ItemColor=%1").arg(random.range(0, 255));
        out << QStringLiteral("AbilColor=%1").arg(random.range(0, 255));
        out << QStringLiteral("ClientShow=%1").arg(random.chance(85) ? 1 : 0);
        if (!dropPercentKey)
            out << QStringLiteral("CalcByPercent=%1").arg(random.chance(20) ? 1 : 0);
        out << QStringLiteral("Hint=") +
                   QString::fromUtf8("集齐%1件激活套装属性").arg(random.range(2, 8));
        QString useItems;
        int filled = 0;
        for (int slot = 0; slot < 17; ++slot) {
            // Slots 0 to 11, apart from 2 and 9, are filled often; the rest rarely.
            const bool common = slot <= 11 && slot != 2 && slot != 9;
            const auto &pool = bySlot[size_t(slot)];
            // The belt slot (10) is forced when fewer than two slots were filled before it and
            // belts exist. A suit that has only a weapon by slot 10 thus gains a belt as its
            // second item.
            const bool fill =
                !pool.empty() && (random.chance(common ? 60 : 10) || (filled < 2 && slot == 10));
            if (fill) {
                useItems += random.pick(pool)->name;
                ++filled;
            } else {
                useItems += QStringLiteral("NULL");
            }
            useItems += QLatin1Char(',');
        }
        out << QStringLiteral("UseItems=") + useItems;
        QString attribute;
        for (int a = 1; a <= 40; ++a) {
            int value = 0;
            // Values 1 and 2 go up to 500 and values 3 to 14 up to 20. Values 15 to 30 are 0/1
            // flags, and 31 to 40 go up to 20.
            if (a <= 14)
                value = random.chance(25) ? random.range(1, a <= 2 ? 500 : 20) : 0;
            else if (a <= 30)
                value = random.chance(5) ? 1 : 0;
            else
                value = random.chance(15) ? random.range(1, 20) : 0;
            // Applies to even-numbered suits, 0 included.
            if (a == 5 && number % 2 == 0 && value == 0)
                value = random.range(1, 10);  // every other suit at least adds attack
            attribute += QString::number(value) + QLatin1Char(',');
        }
        out << QStringLiteral("Attribute=") + attribute;
        QStringList skills;
        if (!model.skills.empty() && random.chance(50)) {
            // One or two entries joined by '|'. The picks are independent, so the same skill may
            // appear twice.
            const int count = random.range(1, 2);
            for (int s = 0; s < count; ++s) {
                const Skill &skill =
                    model.skills[size_t(random.range(0, int(model.skills.size()) - 1))];
                skills << QStringLiteral("%1,%2,%3,%4")
                              .arg(skill.skillId)
                              .arg(random.range(0, 5))
                              .arg(random.range(0, 50))
                              .arg(random.range(0, 20));
            }
        }
        out << QStringLiteral("SkillPlus=") + skills.join(QLatin1Char('|'));
        out << QString();
    }

    // Sorts the eligible items into pools per slot, then writes the [SuiteItems] header with Count
    // and one section per suit, numbered from 0. A ring or bracelet goes into both slots of its
    // kind. Once there are at least three suits, the last one omits CalcByPercent. With zero suits
    // only the header is written.
    void writeSuits(const QString &root, const Model &model, const SampleTreeOptions &options,
                    Random &random)
    {
        // Slot values hold at most 20 bytes in the code page; longer names would be cut on load.
        std::vector<std::vector<const Item *>> bySlot(17);
        for (const Item &item : model.items) {
            // encode throws for a name with no GBK form, which stops writing the whole tree.
            if (encode(item.name, Encoding::Gbk).size() > 20)
                continue;
            for (int slot = 0; slot < 17; ++slot)
                if (suitSlots[slot] == item.kind)
                    bySlot[size_t(slot)].push_back(&item);
        }
        QStringList lines;
        lines << QStringLiteral("[SuiteItems]") << QStringLiteral("Count=%1").arg(options.suits)
              << QString();
        NameBook names;
        for (int i = 0; i < options.suits; ++i) {
            // One suit written by hand long ago: its CalcByPercent key is missing.
            const bool dropKey = options.suits >= 3 && i == options.suits - 1;
            suitSection(i, model, bySlot, names, random, dropKey, lines);
        }
        writeLines(underRoot(root, QStringLiteral("Mir200\\Envir\\SuiteItemsList.txt")), lines,
                   Encoding::Gbk);
    }

}  // namespace

// Drop lists and suits share one stream, seeded as seed*11+4, and are written in that order.
// Config.ini takes the game name, and the same name with a suffix as the server name. Scripts get
// their own stream, seed*13+5, so the number of values the text files used does not change them.
void writeTextFiles(const QString &root, const Model &model, const SampleTreeOptions &options)
{
    Random random(quint64(options.seed) * 11 + 4);
    writeDropFiles(root, model, options, random);
    writeSuits(root, model, options, random);
    writeLines(underRoot(root, QStringLiteral("Config.ini")),
               {QStringLiteral("[GameConf]"), QStringLiteral("GameName=") + model.gameName,
                QStringLiteral("ServerName=") + model.gameName + QString::fromUtf8("一区"),
                QStringLiteral("DBName=HeroDB")},
               Encoding::Gbk);
    Random scripts(quint64(options.seed) * 13 + 5);
    writeScripts(root, model, scripts);
}

}  // namespace SampleTree::detail
