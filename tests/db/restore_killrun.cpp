// db_restore_killrun: restores a backup into a game database with the call the
// window makes (RestoreBackup) and kills its own process (SIGKILL: no clean-up,
// no destructors) at the n-th operation that changes a file on disk: a write, a
// truncate, a sync or a delete, of the database, its journal or the backup made
// first. "before" kills just before that operation, "after" just after it, the
// way a crash or a power cut would end the restore there.
//   db_restore_killrun <database> <server root> <backup file> before|after <n>
// Exit 3 when the restore ended before the n-th operation came round, 1 when it
// failed (the text on stderr), 2 on a wrong call.
//
// The operations are counted by a file-system layer put in front of the
// engine's own, the only way to stop the engine between two of its writes.
#include "backuprestore.h"
#include "errors.h"
#include "gamedatabase.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace {

sqlite3_vfs *g_real = nullptr;
int g_killAt = 0;
bool g_after = false;
int g_seen = 0;

[[noreturn]] void killNow()
{
#ifdef SIGKILL
    std::raise(SIGKILL);
#endif
    std::_Exit(137);
}

// Runs op, killing the process before or after it when it is the chosen one.
template <typename Op> int counted(Op op)
{
    const bool chosen = ++g_seen == g_killAt;
    if (chosen && !g_after)
        killNow();
    const int rc = op();
    if (chosen)
        killNow();
    return rc;
}

struct KillFile {
    sqlite3_file base;
    sqlite3_file *real;  // the engine's own file, right after this struct
};

sqlite3_file *realOf(sqlite3_file *f)
{
    return reinterpret_cast<KillFile *>(f)->real;
}

int xClose(sqlite3_file *f)
{
    return realOf(f)->pMethods->xClose(realOf(f));
}
int xRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 off)
{
    return realOf(f)->pMethods->xRead(realOf(f), buf, n, off);
}
int xWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 off)
{
    return counted([&] { return realOf(f)->pMethods->xWrite(realOf(f), buf, n, off); });
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return counted([&] { return realOf(f)->pMethods->xTruncate(realOf(f), size); });
}
int xSync(sqlite3_file *f, int flags)
{
    return counted([&] { return realOf(f)->pMethods->xSync(realOf(f), flags); });
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int xLock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int xUnlock(sqlite3_file *f, int level)
{
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int xSectorSize(sqlite3_file *f)
{
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int xDeviceCharacteristics(sqlite3_file *f)
{
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int xShmMap(sqlite3_file *f, int page, int size, int extend, void volatile **out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
}
int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file *f)
{
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int xShmUnmap(sqlite3_file *f, int deleteFlag)
{
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}
int xFetch(sqlite3_file *f, sqlite3_int64 off, int n, void **out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), off, n, out);
}
int xUnfetch(sqlite3_file *f, sqlite3_int64 off, void *p)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), off, p);
}

sqlite3_io_methods g_methods = {3,
                                xClose,
                                xRead,
                                xWrite,
                                xTruncate,
                                xSync,
                                xFileSize,
                                xLock,
                                xUnlock,
                                xCheckReservedLock,
                                xFileControl,
                                xSectorSize,
                                xDeviceCharacteristics,
                                xShmMap,
                                xShmLock,
                                xShmBarrier,
                                xShmUnmap,
                                xFetch,
                                xUnfetch};

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *k = reinterpret_cast<KillFile *>(f);
    k->real = reinterpret_cast<sqlite3_file *>(k + 1);
    k->base.pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, k->real, flags, outFlags);
    // A file the engine could not open is closed by nobody: no methods then.
    if (k->real->pMethods)
        k->base.pMethods = &g_methods;
    return rc;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return counted([&] { return g_real->xDelete(g_real, name, syncDir); });
}

sqlite3_vfs g_vfs;

void installKillingVfs()
{
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.zName = "killrun";
    g_vfs.szOsFile = int(sizeof(KillFile)) + g_real->szOsFile;
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.pNext = nullptr;
    sqlite3_vfs_register(&g_vfs, 1);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 || (args[4] != u"before" && args[4] != u"after"))
        return 2;
    GameDatabase::configureEngine();
    installKillingVfs();
    g_after = args[4] == u"after";
    g_killAt = args[5].toInt();
    try {
        GameDatabase db;
        db.open(args[1]);
        RestoreBackup(db, args[2], args[3]);
    } catch (const AppError &e) {
        std::fprintf(stderr, "%s\n", e.text().toUtf8().constData());
        return 1;
    }
    return 3;
}
