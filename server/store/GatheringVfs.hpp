#pragma once

#include <string>

namespace zorvane::server {

// The name of an SQLite VFS that is the platform's own but for one thing: a
// connection's writes to its write-ahead log are gathered in memory and
// reach the file as one write, just before the log is synced, read, resized,
// closed, its new end is shown to other connections, or the connection gives
// up the log's write lock (after which another connection may write there).
//
// SQLite writes each frame of a commit with two small writes (header, page),
// so a commit of thirty pages costs sixty system calls before its sync; the
// commit is what every durable answer waits for. What reaches the disk, in
// which order relative to each sync, and when a commit returns, is unchanged:
// a commit still returns only after its frames are written and synced.
//
// Registered with SQLite on the first call; safe to call from any thread.
const char* gatheringVfsName();

// While one of these lives on a thread, a sync of a write-ahead log asked for
// on that thread (a commit's) writes the log's gathered frames out, reporting
// any failure to SQLite as usual, but leaves the sync itself to the owner of
// the scope: it must sync the log before it counts the commit as durable.
// GroupCommitWriter does that from its second thread, so the writer goes on
// with the next group while the disk works.
class DeferredLogSync {
public:
    DeferredLogSync();
    ~DeferredLogSync();
    DeferredLogSync(const DeferredLogSync&) = delete;
    DeferredLogSync& operator=(const DeferredLogSync&) = delete;
};

// A descriptor of a database file of our own, beside SQLite's, for work that
// SQLite does not do (writing a checkpoint's pages back in pieces). Closing
// any descriptor of a file drops every POSIX lock this process holds on it,
// SQLite's too: another process could then take the file's exclusive lock
// while the server still has it open, think itself the last user, and delete
// the log under the server. So this one is closed only once no connection of
// this process (through gatheringVfsName) has the file open any more, as
// SQLite does with its own descriptors. -1 when the file cannot be opened.
class DatabaseFileDescriptor {
public:
    explicit DatabaseFileDescriptor(const std::string& path);
    ~DatabaseFileDescriptor();
    DatabaseFileDescriptor(const DatabaseFileDescriptor&) = delete;
    DatabaseFileDescriptor& operator=(const DatabaseFileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace zorvane::server
