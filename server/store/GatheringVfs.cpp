#include "store/GatheringVfs.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zorvane::server {
namespace {

// Larger runs of frames (a big transaction) go out in pieces of this size.
// It must stay well below 128 KiB: the platform VFS writes at most that much
// in one call and takes a larger request for a full disk.
constexpr std::size_t kGatherLimit = 64 * 1024;

sqlite3_vfs* platform = nullptr;

thread_local bool logSyncDeferred = false;

// Main database files open through this VFS, by file, and our own
// descriptors of them waiting for the last of those to close.
using FileKey = std::pair<dev_t, ino_t>;
struct OpenDatabaseFile {
    int connections = 0;
    std::vector<int> waitingToClose;
};
std::mutex openFilesMutex;
std::map<FileKey, OpenDatabaseFile>& openFiles()
{
    static std::map<FileKey, OpenDatabaseFile> files;
    return files;
}

void databaseFileOpened(const FileKey& key)
{
    std::lock_guard lock(openFilesMutex);
    ++openFiles()[key].connections;
}

void databaseFileClosed(const FileKey& key)
{
    std::vector<int> toClose;
    {
        std::lock_guard lock(openFilesMutex);
        auto found = openFiles().find(key);
        if (found == openFiles().end() || --found->second.connections > 0)
            return;
        toClose.swap(found->second.waitingToClose);
        openFiles().erase(found);
    }
    for (const int fd : toClose)
        ::close(fd);
}

// What SQLite holds for every open file: ours first, the platform's file
// right after it in the same allocation.
struct File {
    sqlite3_file base;  // first: SQLite only sees this part
    sqlite3_file* real = nullptr;
    // A write-ahead log gathers; a main database file knows its open log, so
    // that the log is written out before the log's new end is published.
    bool gathers = false;
    File* log = nullptr;
    File* owner = nullptr;
    // A gathered write that failed where SQLite could not be told (see
    // fileShmBarrier): every later operation on the file fails, so nothing
    // builds on the missing bytes. Any other failure is returned to SQLite,
    // which then treats it as it treats a failed write.
    int failed = SQLITE_OK;
    sqlite3_int64 pendingOffset = 0;
    std::vector<char> pending;
    // A main database file, counted among the open ones (see DatabaseFileDescriptor).
    bool counted = false;
    FileKey key{};
};

constexpr std::size_t kRealOffset = (sizeof(File) + 7) & ~std::size_t{7};

File* fileOf(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
const sqlite3_io_methods* realMethods(File* f) { return f->real->pMethods; }

int writeOut(File* f)
{
    if (f->failed != SQLITE_OK)
        return f->failed;
    if (f->pending.empty())
        return SQLITE_OK;
    const int rc = realMethods(f)->xWrite(f->real, f->pending.data(), static_cast<int>(f->pending.size()),
                                          f->pendingOffset);
    f->pending.clear();
    return rc;
}

int fileClose(sqlite3_file* file)
{
    File* f = fileOf(file);
    const int written = writeOut(f);
    if (f->owner)
        f->owner->log = nullptr;
    if (f->log)
        f->log->owner = nullptr;
    const int closed = realMethods(f)->xClose(f->real);
    if (f->counted)
        databaseFileClosed(f->key);
    f->~File();
    return written != SQLITE_OK ? written : closed;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    File* f = fileOf(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    return realMethods(f)->xRead(f->real, buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    File* f = fileOf(file);
    if (!f->gathers)
        return realMethods(f)->xWrite(f->real, buffer, amount, offset);
    if (f->failed != SQLITE_OK)
        return f->failed;
    const auto size = static_cast<std::size_t>(amount);
    // Only a run of writes that follow each other is gathered; anything else
    // first writes out what is gathered, so writes reach the file in order.
    const bool follows = offset == f->pendingOffset + static_cast<sqlite3_int64>(f->pending.size());
    if (!f->pending.empty() && (!follows || f->pending.size() + size > kGatherLimit)) {
        if (const int rc = writeOut(f); rc != SQLITE_OK)
            return rc;
    }
    if (size >= kGatherLimit)
        return realMethods(f)->xWrite(f->real, buffer, amount, offset);
    if (f->pending.empty()) {
        f->pendingOffset = offset;
        if (f->pending.capacity() == 0)
            f->pending.reserve(kGatherLimit);
    }
    const auto* bytes = static_cast<const char*>(buffer);
    f->pending.insert(f->pending.end(), bytes, bytes + size);
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    File* f = fileOf(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    return realMethods(f)->xTruncate(f->real, size);
}

int fileSync(sqlite3_file* file, int flags)
{
    File* f = fileOf(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    if (f->gathers && logSyncDeferred)
        return SQLITE_OK;
    return realMethods(f)->xSync(f->real, flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    File* f = fileOf(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    return realMethods(f)->xFileSize(f->real, size);
}

int fileLock(sqlite3_file* file, int level) { return realMethods(fileOf(file))->xLock(fileOf(file)->real, level); }
int fileUnlock(sqlite3_file* file, int level)
{
    return realMethods(fileOf(file))->xUnlock(fileOf(file)->real, level);
}
int fileCheckReservedLock(sqlite3_file* file, int* out)
{
    return realMethods(fileOf(file))->xCheckReservedLock(fileOf(file)->real, out);
}

int fileControl(sqlite3_file* file, int op, void* arg)
{
    File* f = fileOf(file);
    // Whatever a control does to a log, it sees the log as written so far.
    if (f->gathers) {
        if (const int rc = writeOut(f); rc != SQLITE_OK)
            return rc;
    }
    return realMethods(f)->xFileControl(f->real, op, arg);
}

int fileSectorSize(sqlite3_file* file) { return realMethods(fileOf(file))->xSectorSize(fileOf(file)->real); }
int fileDeviceCharacteristics(sqlite3_file* file)
{
    return realMethods(fileOf(file))->xDeviceCharacteristics(fileOf(file)->real);
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    return realMethods(fileOf(file))->xShmMap(fileOf(file)->real, region, size, extend, out);
}
// The first lock of the shared index is the log's write lock, and SQLite
// calls this on the main database file.
constexpr int kLogWriteLock = 0;

int fileShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    File* f = fileOf(file);
    // When the write lock is given up, whatever is still gathered belongs to
    // no commit (a commit's frames went out at its sync or at the barrier),
    // only to a transaction rolled back after it spilled pages. Once the lock
    // is released, the next writer, on any connection, writes its own frames
    // at those same places, so these go to the file now, while the lock is
    // still held, as they would have without gathering; never later over
    // another's commit. A failure is no one's loss: they are no one's frames.
    if ((flags & SQLITE_SHM_UNLOCK) && offset <= kLogWriteLock && kLogWriteLock < offset + n) {
        if (File* log = f->log; log && !log->pending.empty())
            (void)writeOut(log);
    }
    return realMethods(f)->xShmLock(f->real, offset, n, flags);
}

// SQLite calls this on the main database file between writing the two copies
// of the log's index header, which is when other connections may start
// reading the new frames. With synchronous=FULL the commit's sync has written
// everything already; a connection that commits without a sync stops
// gathering here, as gathering would buy it nothing.
void fileShmBarrier(sqlite3_file* file)
{
    File* f = fileOf(file);
    if (File* log = f->log; log && !log->pending.empty()) {
        if (const int rc = writeOut(log); rc != SQLITE_OK)
            log->failed = rc;
        log->gathers = false;
    }
    realMethods(f)->xShmBarrier(f->real);
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realMethods(fileOf(file))->xShmUnmap(fileOf(file)->real, deleteFlag);
}
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    File* f = fileOf(file);
    if (const int rc = writeOut(f); rc != SQLITE_OK)
        return rc;
    return realMethods(f)->xFetch(f->real, offset, amount, out);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return realMethods(fileOf(file))->xUnfetch(fileOf(file)->real, offset, page);
}

constexpr sqlite3_io_methods methodsOfVersion(int version)
{
    return sqlite3_io_methods{version,       fileClose,      fileRead,      fileWrite,    fileTruncate,
                              fileSync,      fileSize,       fileLock,      fileUnlock,   fileCheckReservedLock,
                              fileControl,   fileSectorSize, fileDeviceCharacteristics, fileShmMap,
                              fileShmLock,   fileShmBarrier, fileShmUnmap,  fileFetch,    fileUnfetch};
}

// The version a file offers is the platform file's: SQLite must not call
// shared-memory or fetch methods that the platform file lacks.
const sqlite3_io_methods kMethods[] = {methodsOfVersion(1), methodsOfVersion(2), methodsOfVersion(3)};

bool isOurs(const sqlite3_file* file)
{
    return file && file->pMethods &&
           std::any_of(std::begin(kMethods), std::end(kMethods), [&](const auto& m) { return &m == file->pMethods; });
}

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    File* f = new (file) File{};
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
    std::memset(f->real, 0, static_cast<std::size_t>(platform->szOsFile));
    const int rc = platform->xOpen(platform, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        f->~File();
        file->pMethods = nullptr;
        return rc;
    }
    struct stat opened {};
    if ((flags & SQLITE_OPEN_MAIN_DB) && name && ::stat(name, &opened) == 0) {
        f->counted = true;
        f->key = FileKey{opened.st_dev, opened.st_ino};
        databaseFileOpened(f->key);
    }
    if ((flags & SQLITE_OPEN_WAL) && name) {
        f->gathers = true;
        if (sqlite3_file* main = sqlite3_database_file_object(name); isOurs(main)) {
            f->owner = fileOf(main);
            f->owner->log = f;
        }
    }
    const int version = std::clamp(f->real->pMethods->iVersion, 1, 3);
    file->pMethods = &kMethods[version - 1];
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) { return platform->xDelete(platform, name, syncDir); }
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return platform->xAccess(platform, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return platform->xFullPathname(platform, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return platform->xDlOpen(platform, name); }
void vfsDlError(sqlite3_vfs*, int size, char* out) { platform->xDlError(platform, size, out); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return platform->xDlSym(platform, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle) { platform->xDlClose(platform, handle); }
int vfsRandomness(sqlite3_vfs*, int size, char* out) { return platform->xRandomness(platform, size, out); }
int vfsSleep(sqlite3_vfs*, int micros) { return platform->xSleep(platform, micros); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return platform->xCurrentTime(platform, out); }
int vfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    return platform->xGetLastError ? platform->xGetLastError(platform, size, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return platform->xCurrentTimeInt64(platform, out);
}

sqlite3_vfs makeVfs()
{
    sqlite3_vfs vfs{};
    // Version 2 at most: the system-call overrides of version 3 stay the platform's.
    vfs.iVersion = std::min(platform->iVersion, 2);
    vfs.szOsFile = static_cast<int>(kRealOffset) + platform->szOsFile;
    vfs.mxPathname = platform->mxPathname;
    vfs.zName = "zorvane-gathering";
    vfs.xOpen = vfsOpen;
    vfs.xDelete = vfsDelete;
    vfs.xAccess = vfsAccess;
    vfs.xFullPathname = vfsFullPathname;
    vfs.xDlOpen = vfsDlOpen;
    vfs.xDlError = vfsDlError;
    vfs.xDlSym = vfsDlSym;
    vfs.xDlClose = vfsDlClose;
    vfs.xRandomness = vfsRandomness;
    vfs.xSleep = vfsSleep;
    vfs.xCurrentTime = vfsCurrentTime;
    vfs.xGetLastError = vfsGetLastError;
    if (vfs.iVersion >= 2)
        vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    return vfs;
}

} // namespace

DatabaseFileDescriptor::DatabaseFileDescriptor(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
}

DatabaseFileDescriptor::~DatabaseFileDescriptor()
{
    if (fd_ < 0)
        return;
    struct stat file {};
    if (::fstat(fd_, &file) == 0) {
        std::lock_guard lock(openFilesMutex);
        if (auto found = openFiles().find(FileKey{file.st_dev, file.st_ino}); found != openFiles().end()) {
            found->second.waitingToClose.push_back(fd_);
            return;
        }
    }
    ::close(fd_);
}

DeferredLogSync::DeferredLogSync() { logSyncDeferred = true; }
DeferredLogSync::~DeferredLogSync() { logSyncDeferred = false; }

const char* gatheringVfsName()
{
    static sqlite3_vfs vfs;
    static const char* const name = [] {
        platform = sqlite3_vfs_find(nullptr);
        vfs = makeVfs();
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return name;
}

} // namespace zorvane::server
